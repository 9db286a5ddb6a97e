/*
 * Runs the templates window: a text-list model shown in a list view, eight command buttons, and
 * the bookkeeping that keeps the list and the template store in step. m_seen gathers every text
 * the window has held, which a rewrite uses to keep texts added elsewhere. m_changed marks edits
 * still to be written, and CloseWindow writes them. While worker jobs hold m_busy, every command
 * returns at once. ShowTemplates loads the store before the window is shown.
 */
#include "ui/CViewTemplates.h"

#include "messages/TemplateExport.h"
#include "messages/TemplateImport.h"
#include "messages/TemplateStore.h"
#include "messages/WorkbookImport.h"
#include "ui/CContactsFileImport.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CSelect_Excel_Sheet_Dlg.h"
#include "ui/CTextListModel.h"
#include "ui/CUpdateTemp.h"
#include "ui/CWaitWindow.h"
#include "ui/StoreExportTarget.h"
#include "ui/WindowWork.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace velmo::ui {
namespace {

QString TotalItemsText(int count)
{
    return QStringLiteral("Total Items : %1").arg(count);
}

// Message constants are decoded as UTF-8, unlike the Latin-1 button captions.
QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

CViewTemplates::CViewTemplates(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                               CLimitedTextEdit *composer, QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files), m_composer(composer)
{
    setObjectName(QStringLiteral("CViewTemplates"));
    setWindowTitle(QStringLiteral("Templates"));
    m_model = new CTextListModel(QStringLiteral("Template Message"), this);

    auto *layout = new QVBoxLayout(this);
    m_ui.list = new CListView(this);
    m_ui.list->setModel(m_model);
    m_ui.list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_ui.list, 1);
    m_ui.total = new QLabel(TotalItemsText(0), this);
    layout->addWidget(m_ui.total);

    auto *buttons = new QGridLayout;
    // Each button is made non-auto-default, so Enter presses none of them.
    auto button = [this](const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(false);
        return b;
    };
    m_ui.addNew = button("Add New");
    m_ui.update = button("Update");
    m_ui.clearSelected = button("Clear Selected");
    m_ui.clearAll = button("Clear All");
    m_ui.useTemplate = button("Use Template");
    m_ui.importTemplates = button("Import Templates");
    m_ui.exportTemplates = button("Export Templates");
    m_ui.close = button("Close");
    const QList<QPushButton *> row{m_ui.addNew, m_ui.update, m_ui.clearSelected, m_ui.clearAll,
                                   m_ui.useTemplate, m_ui.importTemplates, m_ui.exportTemplates, m_ui.close};
    // Four per row: i / 4 picks the row and i % 4 the column, e.g. "Import Templates" (i = 5) goes
    // to row 1, column 1.
    for (int i = 0; i < row.size(); ++i)
        buttons->addWidget(row[i], i / 4, i % 4);
    layout->addLayout(buttons);

    // The total follows the model's count, so inserts and removals need no extra update calls.
    connect(m_model, &CTextListModel::CountChanged, this, [this](int count) { m_ui.total->setText(TotalItemsText(count)); });
    connect(m_ui.addNew, &QPushButton::clicked, this, &CViewTemplates::AddNew);
    connect(m_ui.update, &QPushButton::clicked, this, &CViewTemplates::UpdateSelected);
    connect(m_ui.clearSelected, &QPushButton::clicked, this, &CViewTemplates::ClearSelected);
    // Delete in the list acts like "Clear Selected".
    connect(m_ui.list, &CListView::DeleteKeyPressed, this, &CViewTemplates::ClearSelected);
    connect(m_ui.clearAll, &QPushButton::clicked, this, &CViewTemplates::ClearAll);
    connect(m_ui.useTemplate, &QPushButton::clicked, this, &CViewTemplates::UseTemplate);
    connect(m_ui.importTemplates, &QPushButton::clicked, this, &CViewTemplates::ImportTemplates);
    connect(m_ui.exportTemplates, &QPushButton::clicked, this, &CViewTemplates::ExportTemplates);
    connect(m_ui.close, &QPushButton::clicked, this, &CViewTemplates::CloseWindow);
    resize(620, 460);
}

const QStringList &CViewTemplates::Templates() const
{
    // A reference into the model, so it changes as the list does.
    return m_model->Texts();
}

QString CViewTemplates::StorePath() const
{
    return m_state.Paths().TemplatesStore();
}

void CViewTemplates::LoadStore(QWidget *busyWindow)
{
    messages::TemplateLoad load;
    {
        // The block limits the work object's life to the worker run; `load` is read only after it.
        CWindowWork work(busyWindow, nullptr, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([this, &load] {
            // A store removed while the program runs is made again, empty.
            QString error;
            // On failure the list stays empty, and the error is shown below like any load error.
            if (!messages::EnsureTemplateStore(m_state.StoreLocks(), StorePath(), &error))
                load = {{}, false, error};
            else
                load = messages::LoadTemplates(m_state.StoreLocks(), StorePath());
        });
    }
    m_model->SetTexts(load.templates);
    // Everything just loaded counts as seen and nothing is pending, so closing without edits
    // writes nothing.
    m_seen = QSet<QString>(load.templates.cbegin(), load.templates.cend());
    m_changed = false;
    if (!load.ok)
        m_messages.Inform(load.error);
    // The first (newest) row is selected, so commands work without a click; an empty list selects
    // nothing.
    if (m_model->Count() > 0)
        m_ui.list->SelectRow(0);
}

// Returns true, after telling the user, only when the list is empty; callers then return at once.
bool CViewTemplates::RefuseEmpty()
{
    if (m_model->Count() > 0)
        return false;
    m_messages.Inform(Text(messages::kTemplateListEmptyText));
    return true;
}

void CViewTemplates::AddNew()
{
    // Each command returns at once while a worker job holds m_busy.
    if (m_busy)
        return;
    CUpdateTemp dialog(m_model->Texts(), -1, m_messages, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.Text();
    m_seen.insert(text);
    // New texts go to the top, which keeps the newest-first order.
    m_model->Insert(0, text);
    m_ui.list->SelectRow(0);
    QString error;
    // Only the new text is appended; the rest of the store is not rewritten.
    if (!messages::AppendTemplates(m_state.StoreLocks(), StorePath(), {text}, &error)) {
        m_changed = true; // written with the rest when the window closes
        m_messages.Inform(error);
    }
}

void CViewTemplates::UpdateSelected()
{
    if (m_busy)
        return;
    const std::vector<int> selected = m_ui.list->SelectedRows();
    if (selected.empty()) {
        m_messages.Inform(Text(messages::kSelectTemplateToUpdateText));
        return;
    }
    // Exactly one row may be updated: no selection and several rows are each refused with their
    // own message.
    if (selected.size() > 1) {
        m_messages.Inform(Text(messages::kSelectOneToUpdateText));
        return;
    }
    CUpdateTemp dialog(m_model->Texts(), selected.front(), m_messages, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An unchanged text marks nothing, so closing does not rewrite the store for it; a changed one
    // is written on close.
    if (dialog.Text() != m_model->Texts().at(selected.front())) {
        m_seen.insert(dialog.Text());
        m_model->Replace(selected.front(), dialog.Text());
        m_changed = true;
    }
}

void CViewTemplates::ClearSelected()
{
    if (m_busy || RefuseEmpty())
        return;
    const std::vector<int> selected = m_ui.list->SelectedRows();
    if (selected.empty()) {
        m_messages.Inform(Text(messages::kSelectAtLeastOneTemplateText));
        return;
    }
    // Removed from the list only; the store follows when the window closes.
    m_model->Remove(selected);
    m_changed = true;
}

void CViewTemplates::ClearAll()
{
    if (m_busy || RefuseEmpty())
        return;
    if (!m_messages.AskYesNoDefaultNo(Text(messages::kClearAllTemplatesText)))
        return;
    m_model->Clear();
    QString error;
    // Written at once, and a failed write leaves m_changed set so that closing tries again. A
    // successful write can put back texts kept by the rewrite, so the list may not end empty.
    m_changed = !WriteBack(&error);
    if (m_changed)
        m_messages.Inform(error);
}

void CViewTemplates::UseTemplate()
{
    if (m_busy || RefuseEmpty())
        return;
    const std::vector<int> selected = m_ui.list->SelectedRows();
    // Several rows are refused before an empty selection is.
    if (selected.size() > 1) {
        m_messages.Inform(Text(messages::kSelectOneToUseText));
        return;
    }
    if (selected.empty()) {
        m_messages.Inform(Text(messages::kSelectTemplateToUseText));
        return;
    }
    // Without a composer the command does nothing.
    if (!m_composer)
        return;
    const QString text = m_model->Texts().at(selected.front());
    const QTextCursor cursor = m_composer->textCursor();
    // Composes against the current selection's start and end; the original cursor is kept for
    // placing the caret afterwards.
    const QString result = messages::ComposeWithTemplate(m_composer->toPlainText(), cursor.selectionStart(),
                                                         cursor.selectionEnd(), text);
    // A result that is too long asks first, and No leaves the composer and this window as they
    // were.
    if (result.size() > messages::kTemplateMaxChars
        && !m_messages.AskYesNoDefaultNo(Text(messages::kComposerLimitText), app::MessageIcon::Warning))
        return;
    // Even after Yes, the result passes through CutMessage before it is set.
    m_composer->setPlainText(messages::CutMessage(result));
    QTextCursor caret = m_composer->textCursor();
    // The caret lands just after the inserted template, capped at the text length. For example, a
    // selection starting at 3 with a 10-character template puts it at 13, or at the end if the
    // text set is shorter.
    caret.setPosition(std::min(int(std::min(cursor.selectionStart(), cursor.selectionEnd()) + text.size()),
                               int(m_composer->toPlainText().size())));
    m_composer->setTextCursor(caret);
    // The composer is in the main window: this window gives way to it.
    CloseWindow();
    // Focus moves only after this window has closed and written any pending changes.
    m_composer->setFocus();
}

void CViewTemplates::ImportTemplates()
{
    if (m_busy)
        return;
    const QString path = m_files.OpenFileName(QStringLiteral("Open"), CContactsFileImport::StartFolder(),
                                              QStringLiteral("Excel Files(*.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        m_messages.Warn(Text(kFileNotFoundText));
        return;
    }
    // The suffix is compared in lower case, so "LIST.XLSX" is accepted.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx")) {
        m_messages.Inform(Text(kInvalidFileText));
        return;
    }
    int sheet = -1;
    QList<int> columns;
    // A false return from the sheet and column choice ends the import here.
    if (!ChooseSheetColumns(path, this, &m_busy, m_messages, &sheet, &columns))
        return;
    messages::TemplateImportResult result;
    {
        CWindowWork work(this, &m_busy, Text(messages::kImportingTemplatesText));
        // The worker gets a copy of the current texts by value instead of reading the model.
        const QStringList existing = m_model->Texts();
        RunOnWorker([&, sheet, columns, existing] {
            result = messages::ImportTemplates(path, sheet, columns, existing, m_state.StoreLocks(), StorePath());
        });
    }
    // Each one in front of the one before, as when added one by one.
    QStringList newestFirst;
    newestFirst.reserve(result.added.size());
    // Reversed: added A, B, C become C, B, A at the top, so C, the last added, comes first.
    std::copy(result.added.crbegin(), result.added.crend(), std::back_inserter(newestFirst));
    m_seen.unite(QSet<QString>(newestFirst.cbegin(), newestFirst.cend()));
    // Added texts are shown even when the result is not ok.
    m_model->InsertAll(0, newestFirst);
    if (!result.ok)
        m_messages.Inform(result.error);
    else if (result.added.isEmpty())
        m_messages.Inform(Text(messages::kNoTemplateImportedText));
    if (m_model->Count() > 0)
        m_ui.list->SelectRow(0);
}

void CViewTemplates::ExportTemplates()
{
    if (m_busy || RefuseEmpty())
        return;
    // Four formats are offered, and the texts are the model's current list, including edits not
    // yet written.
    RunStoreExport({this, &m_busy, m_files, m_messages},
                   {storage::StoreExportFormat::Xls, storage::StoreExportFormat::Xlsx, storage::StoreExportFormat::Txt,
                    storage::StoreExportFormat::Html},
                   m_model->Texts(), messages::ExportTemplates, Text(messages::kTemplatesExportedText));
}

void CViewTemplates::CloseWindow()
{
    if (m_busy)
        return;
    if (m_changed) {
        QString error;
        // A failed write is shown, yet the window still closes.
        if (WriteBack(&error))
            m_changed = false;
        else
            m_messages.Inform(error);
    }
    done(QDialog::Accepted);
}

bool CViewTemplates::WriteBack(QString *error)
{
    QStringList kept;
    // m_seen is passed with the list; `kept` returns the texts the rewrite kept besides the list.
    if (!messages::RewriteTemplatesKeepingOthers(m_state.StoreLocks(), StorePath(), m_model->Texts(), m_seen, error,
                                                 &kept))
        return false;
    // Sent messages kept as templates while this window was open.
    m_seen.unite(QSet<QString>(kept.cbegin(), kept.cend()));
    // They go to the top and join m_seen, so a later rewrite counts them as this window's.
    m_model->InsertAll(0, kept);
    return true;
}

void CViewTemplates::reject()
{
    // Esc is ignored while busy, because CloseWindow returns at once then.
    CloseWindow();
}

void ShowTemplates(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                   CLimitedTextEdit *composer, QWidget *mainWindow)
{
    // Loaded before exec, with the main window as the busy window, because this one is not shown
    // yet.
    CViewTemplates window(state, messages, files, composer, mainWindow);
    window.LoadStore(mainWindow);
    window.exec();
}

} // namespace velmo::ui
