// The main window's commands on the recipient-message list: add, edit,
// delete, clear, and copying a message into many rows.

#include "ui/CApply_Message_Dlg.h"
#include "ui/CKAVRI_VelmoDlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CUpdate_Dlg.h"
#include "ui/CUpdate_Selected_Messages_Dlg.h"
#include "ui/CWaitWindow.h"

#include <QApplication>
#include <QLineEdit>

namespace velmo::ui {

using messages::ApplyScope;

namespace {

// The message constants are plain byte strings, read as Latin-1.
QString Text(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

void CKAVRI_VelmoDlg::InformAndFocus(const QString &text, QWidget *focus)
{
    m_messages.Inform(text);
    if (focus)
        focus->setFocus();
}

// Returns true, after telling the user, when the list has no rows; callers stop on true. With
// focusNumber the number field takes the focus, so the user can type a first number straight away.
bool CKAVRI_VelmoDlg::RefuseEmptyList(bool focusNumber)
{
    if (m_list->RowCount() > 0)
        return false;
    InformAndFocus(Text(messages::kListEmptyText), focusNumber ? m_ui.number : nullptr);
    return true;
}

void CKAVRI_VelmoDlg::AddRow()
{
    // The new row takes the composer's text as its message, so a row added with an empty composer
    // has an empty message.
    const QString composer = m_ui.composer->toPlainText();
    const messages::NumberCheck check = m_list->CheckNewNumber(m_ui.number->text());
    if (!check.ok()) {
        // The typed text stays, so the user can correct it.
        InformAndFocus(check.Error(), m_ui.number);
        return;
    }
    m_list->AddRow(check.number, composer);
    m_list->RowsAddedWith(composer);
    m_ui.list->scrollToTop();
    // The field is emptied only after a successful add, and it keeps the focus for the next
    // number.
    m_ui.number->clear();
    m_ui.number->setFocus();
}

void CKAVRI_VelmoDlg::EditRow(int row)
{
    // A row outside 0..RowCount()-1, such as -1, does nothing.
    if (row < 0 || row >= m_list->RowCount())
        return;
    CUpdate_Dlg dialog(*m_list, row, m_messages, this);
    dialog.exec();
    // The dialog works on the list itself, so the total is read again after it closes.
    RefreshTotal();
}

void CKAVRI_VelmoDlg::DeleteSelectedRows()
{
    // While a list operation runs, this command does nothing and shows no message.
    if (IsListBusy())
        return;
    if (RefuseEmptyList(true))
        return;
    std::vector<int> rows = m_ui.list->SelectedRows();
    if (rows.empty()) {
        m_messages.Inform(Text(messages::kSelectRecordText));
        return;
    }
    // The model removes any set of rows in one pass, so this stays on the
    // window thread; the busy handle still guards the other commands.
    SetListBusy(true);
    m_list->DeleteRows(std::move(rows));
    RefreshTotal();
    // Brings the window back to the front once the rows are gone.
    raise();
    activateWindow();
    SetListBusy(false);
}

void CKAVRI_VelmoDlg::ClearAll()
{
    if (IsListBusy())
        return;
    if (RefuseEmptyList(true))
        return;
    // Only a Yes answer goes on to clear the list.
    if (!m_messages.AskYesNoDefaultNo(QStringLiteral("This option will clear the entire list contents. Are you "
                                                     "sure you want to continue clearing the entire list?"),
                                      app::MessageIcon::Warning))
        return;
    // The wait cursor covers only the clear itself. RefreshTotal runs after the cursor is
    // restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_list->ClearAll();
    QApplication::restoreOverrideCursor();
    RefreshTotal();
}

void CKAVRI_VelmoDlg::ApplyMessageToListItems()
{
    if (RefuseEmptyList(true))
        return;
    // With nothing to copy, the focus goes to the composer instead of opening the dialog.
    if (m_ui.composer->toPlainText().isEmpty()) {
        InformAndFocus(Text(messages::kEnterMessageText), m_ui.composer);
        return;
    }
    // The dialog picks the scope; each choice calls ApplyComposerToRows, and the lambda hands the
    // bool result back to it.
    CApply_Message_Dlg dialog([this](ApplyScope scope) { return ApplyComposerToRows(scope); }, this);
    dialog.exec();
}

// Asks to confirm the copy for the chosen scope, then copies the composer text into the rows. It
// returns false when no rows are selected, when no row is blank, or when the user says No.
// Selected rows are gathered only for the Selected scope, so ApplyMessage gets an empty vector for
// All and Blank.
bool CKAVRI_VelmoDlg::ApplyComposerToRows(ApplyScope scope)
{
    const QString composer = m_ui.composer->toPlainText();
    std::vector<int> selected;
    QString question;
    switch (scope) {
    case ApplyScope::All:
        question = QStringLiteral("This action will copy the message of composer box to all numbers in the list."
                                  "\n\nAre you sure you want to continue?");
        break;
    case ApplyScope::Selected:
        selected = m_ui.list->SelectedRows();
        if (selected.empty()) {
            m_messages.Inform(Text(messages::kSelectRecordText));
            return false;
        }
        question = QStringLiteral("This action will copy the message of composer box to the selected numbers in "
                                  "the list. The messages of rest of the numbers remain unchanged.\n\nAre you "
                                  "sure you want to continue?");
        break;
    case ApplyScope::Blank:
        if (!m_list->HasBlankRows()) {
            m_messages.Inform(Text(messages::kNoBlankMessageText));
            return false;
        }
        question = QStringLiteral("This action will copy the message of composer box to the blank list items. The "
                                  "messages of rest of the numbers remain unchanged.\n\nAre you sure you want to "
                                  "continue?");
        break;
    }
    if (!m_messages.AskYesNoDefaultNo(question, app::MessageIcon::Warning))
        return false;
    // The copy runs on this thread; the wait window is shown before it and hidden right after.
    m_wait->ShowWith(Text(kPleaseWaitText));
    m_list->ApplyMessage(composer, scope, selected);
    m_wait->hide();
    // The message is remembered only after a confirmed copy.
    m_list->SetLastAppliedMessage(composer);
    return true;
}

void CKAVRI_VelmoDlg::UpdateSelectedMessages()
{
    if (IsListBusy())
        return;
    // Unlike deleting or clearing, an empty list here leaves the focus where it is.
    if (RefuseEmptyList(false))
        return;
    std::vector<int> rows = m_ui.list->SelectedRows();
    if (rows.empty()) {
        m_messages.Inform(Text(messages::kSelectRecordText));
        return;
    }
    // The selected row indices are moved into the dialog, which edits those rows in the list.
    CUpdate_Selected_Messages_Dlg dialog(*m_list, std::move(rows), m_messages, this);
    dialog.exec();
}

} // namespace velmo::ui
