/*
 * Maps file extensions to the two workbook formats and writes a recipient list as a two-column
 * table, feeding rows to the workbook writer one at a time through a callback.
 */
#include "records/ListExport.h"

#include <QFileInfo>
#include <QStringList>

namespace velmo::records {

QString ExtensionOf(ExportFormat format)
{
    return format == ExportFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls");
}

std::optional<ExportFormat> ExportFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Xls;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Xlsx;
    return std::nullopt;
}

QString WithExportExtension(const QString &path, ExportFormat format)
{
    // For example, list.XLSX with Xlsx is returned as it is, while list.xls with Xlsx becomes
    // list.xls.xlsx.
    if (ExportFormatOf(path) == format)
        return path;
    return path + QLatin1Char('.') + ExtensionOf(format);
}

workbook::WriteResult WriteRecipientRows(const QString &path, ExportFormat format,
                                         const QList<messages::RecipientRow> &rows)
{
    qsizetype next = 0;
    // Each call appends one row's Number and Message and advances next; returning false once the
    // rows run out ends the table.
    const workbook::RowSource source = [&rows, &next](QStringList &row) {
        if (next >= rows.size())
            return false;
        const messages::RecipientRow &from = rows.at(next++);
        row << from.Number << from.Message;
        return true;
    };
    const QString number = QStringLiteral("Number");
    const QString message = QStringLiteral("Message");
    // Xls gets typed columns: Number as text and Message as memo.
    if (format == ExportFormat::Xls)
        return workbook::WriteXlsTable(path, {{number, workbook::ColumnType::Text}, {message, workbook::ColumnType::Memo}},
                                       source);
    return workbook::WriteXlsxTable(path, {number, message}, source, messages::CRecipientList::kNumberColumn);
}

} // namespace velmo::records
