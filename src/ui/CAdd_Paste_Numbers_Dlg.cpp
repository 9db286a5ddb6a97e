/*
 * Dialog for typed or pasted numbers that recounts its rows whenever the text changes. On OK it
 * splits the text into pieces with their source line numbers and hands them to a number inserter,
 * which is bound to the list and the composer's current text. After accepting, the dialog passes
 * the inserter's counts to the context's importDone callback. AddOrPasteNumbers opens the dialog
 * modally and does nothing while the list is busy.
 */
#include "ui/CAdd_Paste_Numbers_Dlg.h"

#include "ui/EnterKey.h"
#include "ui/DialogButtons.h"
#include "messages/NumberImport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace velmo::ui {

CAdd_Paste_Numbers_Dlg::CAdd_Paste_Numbers_Dlg(const CListContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CAdd_Paste_Numbers_Dlg"));
    setWindowTitle(QStringLiteral("Add or Paste numbers Manually"));
    EnterPressesFocusedButton(this);
    auto *layout = new QVBoxLayout(this);

    auto *help = new QLabel(QStringLiteral("You can Type or simply Paste the Contact numbers here. Enter or Tab are "
                                           "used as separators to separate the contacts entered in this form."),
                            this);
    help->setWordWrap(true);
    layout->addWidget(help);

    m_numbers = new QPlainTextEdit(this);
    // Without this, Tab would move the focus out of the field instead of entering a separator.
    m_numbers->setTabChangesFocus(false); // Tab separates numbers here
    m_numbers->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_numbers, 1);

    m_totalRows = new QLabel(this);
    layout->addWidget(m_totalRows);
    connect(m_numbers, &QPlainTextEdit::textChanged, this, &CAdd_Paste_Numbers_Dlg::RefreshTotalRows);
    // Runs once so the label shows a count before any typing; an empty field gives 0.
    RefreshTotalRows();

    // Enter belongs to the field: it starts a new line there.
    const CDialogButtons buttons = MakeOkCancelRow(this, false);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    layout->addLayout(buttons.row);
    connect(m_ok, &QPushButton::clicked, this, &CAdd_Paste_Numbers_Dlg::OnOk);

    m_numbers->setFocus();
    resize(420, 360);
}

void CAdd_Paste_Numbers_Dlg::RefreshTotalRows()
{
    // One block per line; an empty field has no row, and the empty line
    // after a final line break (pasted text usually ends in one) is no row.
    int rows = m_numbers->document()->blockCount();
    // Worked example: "123\n456\n" has three blocks, the last one empty, so 2 rows; "123\n456" has
    // two blocks, also 2 rows. An empty document is a single empty block, so 0 rows.
    if (m_numbers->document()->lastBlock().text().isEmpty())
        --rows;
    m_totalRows->setText(QStringLiteral("Total Rows : %1").arg(rows));
}

void CAdd_Paste_Numbers_Dlg::OnOk()
{
    const QString text = m_numbers->toPlainText();
    // Only a completely empty text is refused. Text holding just line breaks or spaces goes on to
    // the inserter.
    if (text.isEmpty()) {
        m_ctx.messages.Inform(QString::fromLatin1(kNoItemToInsertText));
        m_numbers->setFocus();
        return;
    }
    // Without a composerText callback the numbers get an empty message.
    const QString message = m_ctx.composerText ? m_ctx.composerText() : QString();
    messages::CNumberInserter inserter(m_ctx.list, message, 0);
    QList<qint64> lines;
    // PastedNumberPieces fills `lines` alongside the pieces. They are moved into the inserter
    // before Add reads the pieces.
    const QStringList pieces = messages::PastedNumberPieces(text, &lines);
    inserter.SetLineNumbers(std::move(lines));
    m_added = inserter.Add(pieces);
    // accept hides the dialog, and exec returns once control is back in the event loop. The
    // importDone callback runs after accept, with the counts of this insert.
    accept();
    if (m_ctx.importDone)
        m_ctx.importDone(inserter.Counts());
}

void AddOrPasteNumbers(const CListContext &ctx)
{
    // A busy list gets neither the dialog nor a message.
    if (ctx.list.ListBusy)
        return;
    CAdd_Paste_Numbers_Dlg dialog(ctx, ctx.window);
    dialog.exec();
}

} // namespace velmo::ui
