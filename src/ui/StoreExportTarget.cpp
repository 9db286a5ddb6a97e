/*
 * Runs the save step of a store export. It offers the allowed formats as filters, settles the
 * format and extension of the chosen name, and asks before replacing a file or writing too many
 * rows to .xls. It then writes on a worker behind the wait window and reports the error or the
 * completion.
 */
#include "ui/StoreExportTarget.h"

#include "ui/CExport_Done_Dlg.h"
#include "ui/CListExport.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QFileInfo>
#include <QStringList>

namespace velmo::ui {
namespace {

// An unknown value gives an empty filter.
QString FilterOf(storage::StoreExportFormat format)
{
    switch (format) {
    case storage::StoreExportFormat::Xls:
        return QString::fromLatin1(kXlsFilter);
    case storage::StoreExportFormat::Xlsx:
        return QString::fromLatin1(kXlsxFilter);
    case storage::StoreExportFormat::Txt:
        return QStringLiteral("Text Files(*.txt)");
    case storage::StoreExportFormat::Html:
        return QStringLiteral("Html Files(*.html)");
    }
    return {};
}

} // namespace

QString ChooseStoreExportTarget(app::CFileDialogService &files, app::CMessageService &messages,
                                const QList<storage::StoreExportFormat> &formats, qsizetype rows,
                                storage::StoreExportFormat *format)
{
    QStringList filters;
    for (storage::StoreExportFormat offered : formats)
        filters << FilterOf(offered);
    // Precondition: `formats` is not empty. The first filter is preselected, and the filters stay
    // in the same order as the formats, so their indexes match.
    QString chosenFilter = filters.first();
    const QString chosen = files.SaveFileName(QStringLiteral("Save As"), QString(), filters.join(QStringLiteral(";;")),
                                              &chosenFilter);
    if (chosen.isEmpty())
        return {};
    // A typed ending of an offered format decides; the filter only for other names.
    const std::optional<storage::StoreExportFormat> typed = storage::StoreExportFormatOf(chosen);
    // For example, with {Xls, Xlsx} offered and "list.xlsx" typed under the Xls filter, the typed
    // ending wins and gives Xlsx. With "list" typed, there is no typed format, so filter index 0
    // gives Xls.
    const qsizetype index = filters.indexOf(chosenFilter);
    if (typed && formats.contains(*typed))
        *format = *typed;
    else
        *format = index >= 0 ? formats.at(index) : formats.first();
    const QString path = storage::WithStoreExtension(chosen, *format);
    // The dialog asked about the name as typed; a name that only now got its
    // extension may hit another existing file.
    if (path != chosen && QFileInfo::exists(path)
        && !messages.AskYesNoDefaultNo(
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
            app::MessageIcon::Warning))
        return {};
    // Only .xls is limited: more rows than one sheet holds asks first, and No cancels the export.
    if (*format == storage::StoreExportFormat::Xls && rows > workbook::kXlsRowsPerSheet
        && !messages.AskYesNo(QString::fromLatin1(kXlsCapacityText)))
        return {};
    return path;
}

void RunStoreExport(const CStoreExportWindow &from, const QList<storage::StoreExportFormat> &formats,
                    const QStringList &rows, const StoreExportWriter &write, const QString &doneText)
{
    // This is only an initial value; the chosen format overwrites it once a path is returned.
    storage::StoreExportFormat format = formats.first();
    const QString path = ChooseStoreExportTarget(from.files, from.messages, formats, rows.size(), &format);
    if (path.isEmpty())
        return;
    bool ok = false;
    QString error;
    {
        CWindowWork work(from.window, from.busy, QString::fromLatin1(kPleaseWaitText), true);
        // The writer runs on a worker, so it must not touch widgets; it reports failure through
        // `error`.
        RunOnWorker([&] { ok = write(path, format, rows, &error); });
    }
    if (!ok) {
        from.messages.Inform(error);
        return;
    }
    ShowExportDone(doneText, path, from.messages, from.window);
}

} // namespace velmo::ui
