#pragma once
// The recipient list written to an .xls or .xlsx workbook: the format a name
// asks for, the extension rule and the table itself. The main window's
// "Export" and velmo-cli both write through these.

#include "messages/RecipientList.h"
#include "workbook/WorkbookWriter.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmo::records {

enum class ExportFormat { Xls, Xlsx };

QString ExtensionOf(ExportFormat format);

// The format a file name asks for by its extension (any case); nothing for other names.
std::optional<ExportFormat> ExportFormatOf(const QString &path);

// `path` with the extension of `format` appended, unless its extension
// already is that one (compared without regard to case).
QString WithExportExtension(const QString &path, ExportFormat format);

// Writes `rows` as the list's table: a header row "Number", "Message", then
// the rows in order, split over sheets of 65535 rows in .xls. The file takes
// its name only once it is complete, so a failed write leaves an older file
// of that name as it was.
workbook::WriteResult WriteRecipientRows(const QString &path, ExportFormat format,
                                         const QList<messages::RecipientRow> &rows);

} // namespace velmo::records
