/*
 * Exports the recipient-message list to a workbook file. Run refuses a busy or empty list, then
 * ChooseTarget asks for the path and format, ExportTargetWritable checks that the file opens, and
 * a long .xls list needs the user's consent. The rows are then written on a worker while the
 * window waits, and showDone reports the success. ConfirmReplaceExtended covers a name whose
 * extension was added only after the save dialog.
 */
#include "ui/CListExport.h"

#include "platform/FileLock.h"
#include "platform/SystemError.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QWidget>

namespace velmo::ui {
CListExport::CListExport(const CListContext &ctx) : m_ctx(ctx)
{
    // By default this shows the completion dialog over the context's window; being a public
    // std::function it can be replaced or cleared, and Run skips it when empty.
    showDone = [this](const QString &text, const QString &path) {
        ShowExportDone(text, path, m_ctx.messages, m_ctx.window);
    };
}

QString CListExport::ChooseTarget(ExportFormat &format)
{
    const QString xls = QString::fromLatin1(kXlsFilter);
    const QString xlsx = QString::fromLatin1(kXlsxFilter);
    // This starts as the .xls filter and receives whichever filter the user left selected.
    QString filter = xls;
    const QString chosen = m_ctx.files.SaveFileName(QStringLiteral("Save As"), QString(),
                                                    xls + QStringLiteral(";;") + xlsx, &filter);
    if (chosen.isEmpty())
        return {};
    // A typed ".xls" or ".xlsx" ending says what the user wants, whatever
    // filter stands in the dialog; the filter decides only for other names.
    if (const std::optional<ExportFormat> typed = ExportFormatOf(chosen))
        format = *typed;
    else
        format = filter == xlsx ? ExportFormat::Xlsx : ExportFormat::Xls;
    // The path can differ from the chosen name once the extension is added, which is why the
    // replace question is asked again for it.
    const QString path = WithExportExtension(chosen, format);
    if (!ConfirmReplaceExtended(chosen, path, m_ctx.messages))
        return {};
    return path;
}

bool ConfirmReplaceExtended(const QString &chosen, const QString &path, app::CMessageService &messages)
{
    // The dialog asked about the name as typed only.
    return path == chosen || !QFileInfo::exists(path)
        || messages.AskYesNoDefaultNo(
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
            app::MessageIcon::Warning);
}

bool ExportTargetWritable(const QString &path, app::CMessageService &messages)
{
    // 0 means the file opens for writing; any other value is a system error code whose text is
    // shown, with a fallback when the system gives none.
    const int error = platform::OpenForWritingError(path);
    if (error == 0)
        return true;
    QString text = platform::SystemErrorText(error);
    if (text.isEmpty())
        text = QStringLiteral("The file cannot be opened for writing.");
    messages.Inform(text);
    return false;
}

bool CListExport::Run()
{
    if (m_ctx.list.ListBusy)
        return false;
    if (m_ctx.list.RowCount() == 0) {
        m_ctx.messages.Inform(QString::fromLatin1(messages::kListEmptyText));
        return false;
    }
    ExportFormat format = ExportFormat::Xls;
    const QString path = ChooseTarget(format);
    if (path.isEmpty() || !ExportTargetWritable(path, m_ctx.messages))
        return false;
    // Only .xls is checked against a per-sheet row limit; above it the user must agree to the rows
    // spilling into further sheets.
    if (format == ExportFormat::Xls && m_ctx.list.RowCount() > workbook::kXlsRowsPerSheet
        && !m_ctx.messages.AskYesNo(QString::fromLatin1(kXlsCapacityText)))
        return false;

    // The worker reads a copy that shares the rows, so the list itself is
    // never touched off the window thread.
    const QList<messages::RecipientRow> rows = m_ctx.list.Snapshot();
    workbook::WriteResult result;
    {
        // The work object lives only for this block, so the window leaves its wait state before
        // any following message appears.
        CWindowWork work(m_ctx, QString::fromLatin1(kPleaseWaitText), true);
        RunOnWorker([&result, &path, format, &rows] { result = WriteRecipientRows(path, format, rows); });
    }
    // A failed write shows the writer's own error text and skips the completion step.
    if (!result.ok) {
        m_ctx.messages.Inform(result.error);
        return false;
    }
    if (showDone)
        showDone(QString::fromLatin1(kListExportedText), path);
    return true;
}

void ExportRecipientList(const CListContext &ctx)
{
    CListExport(ctx).Run();
}

} // namespace velmo::ui
