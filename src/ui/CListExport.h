#pragma once
// "Export": writes the recipient-message list to an .xls or .xlsx workbook.
//
// The writing itself (the table of the list, the extension rule) needs no
// window; it is kept inline in this header so that the command line and the
// benchmarks, which do not link the windows, write exactly what the command
// writes.

#include "messages/RecipientList.h"
#include "ui/ListContext.h"
#include "workbook/WorkbookWriter.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmo::ui {

inline const char *const kListExportedText = "Phone Number and Message List has been exported successfully.";
inline const char *const kXlsCapacityText =
    "Number of rows in table is greater than the capacity of MS Excel worksheet so remaining rows convert in new "
    "worksheet of same MS Excel File.\n\nAre you sure you want to continue?";
inline const char *const kXlsFilter = "Excel(97-2003) Files(*.xls)";
inline const char *const kXlsxFilter = "Excel Files(*.xlsx)";

enum class ExportFormat { Xls, Xlsx };

inline QString ExtensionOf(ExportFormat format)
{
    return format == ExportFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls");
}

// The format a file name asks for by its extension (any case); nothing for other names.
inline std::optional<ExportFormat> ExportFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Xls;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Xlsx;
    return std::nullopt;
}

// `path` with the extension of `format` appended, unless its extension
// already is that one (compared without regard to case).
inline QString WithExportExtension(const QString &path, ExportFormat format)
{
    if (ExportFormatOf(path) == format)
        return path;
    return path + QLatin1Char('.') + ExtensionOf(format);
}

// Writes `rows` as the list's table: a header row "Number", "Message", then
// the rows in order. The file takes its name only once it is complete, so a
// failed write leaves an older file of that name as it was.
inline workbook::WriteResult WriteRecipientRows(const QString &path, ExportFormat format,
                                                const QList<messages::RecipientRow> &rows)
{
    qsizetype next = 0;
    const workbook::RowSource source = [&rows, &next](QStringList &row) {
        if (next >= rows.size())
            return false;
        const messages::RecipientRow &from = rows.at(next++);
        row << from.Number << from.Message;
        return true;
    };
    const QString number = QStringLiteral("Number");
    const QString message = QStringLiteral("Message");
    if (format == ExportFormat::Xls)
        return workbook::WriteXlsTable(path, {{number, workbook::ColumnType::Text}, {message, workbook::ColumnType::Memo}},
                                       source);
    return workbook::WriteXlsxTable(path, {number, message}, source, messages::CRecipientList::kNumberColumn);
}

// Checks shared by every export after the save dialog.
// A name that got its extension only after the dialog may hit another
// existing file, which must not be replaced unasked: true to go on.
bool ConfirmReplaceExtended(const QString &chosen, const QString &path, app::CMessageService &messages);
// An existing target must open for writing; otherwise the system's text for
// the error is shown and false returned. Nothing in the file changes.
bool ExportTargetWritable(const QString &path, app::CMessageService &messages);

// The command, on the list of the context.
class CListExport {
public:
    explicit CListExport(const CListContext &ctx);
    CListExport(const CListExport &) = delete;
    CListExport &operator=(const CListExport &) = delete;

    // Asks for the file, checks it, writes on a worker while the window is
    // disabled and ends with the completion dialog. Returns whether a file
    // was written.
    bool Run();

    // What follows a written file: ShowExportDone over the context's window.
    std::function<void(const QString &text, const QString &path)> showDone;

private:
    // The path to write, or empty when the user cancelled or refused.
    QString ChooseTarget(ExportFormat &format);

    CListContext m_ctx;
};

// The main window's "Export".
void ExportRecipientList(const CListContext &ctx);

} // namespace velmo::ui
