/*
 * Maps the export formats to their file extensions and back, and builds the shared pieces of
 * exports: the 132-character rule line, HTML-escaped message text, and a one-column .xls or .xlsx
 * table fed row by row from a string list.
 */
#include "storage/StoreExport.h"

#include <QFileInfo>

namespace velmo::storage {

QString ExtensionOf(StoreExportFormat format)
{
    switch (format) {
    case StoreExportFormat::Xls:
        return QStringLiteral("xls");
    case StoreExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case StoreExportFormat::Txt:
        return QStringLiteral("txt");
    case StoreExportFormat::Html:
        return QStringLiteral("html");
    }
    return {};
}

std::optional<StoreExportFormat> StoreExportFormatOf(const QString &path)
{
    // suffix is the part after the last dot: report.tar.xlsx gives xlsx, and a name with no dot
    // gives an empty suffix and no format.
    const QString suffix = QFileInfo(path).suffix();
    for (StoreExportFormat format :
         {StoreExportFormat::Xls, StoreExportFormat::Xlsx, StoreExportFormat::Txt, StoreExportFormat::Html})
        if (suffix.compare(ExtensionOf(format), Qt::CaseInsensitive) == 0)
            return format;
    return std::nullopt;
}

QString WithStoreExtension(const QString &path, StoreExportFormat format)
{
    // E.g. report.XLSX for Xlsx is kept; report.txt for Xlsx becomes report.txt.xlsx.
    if (StoreExportFormatOf(path) == format)
        return path;
    return path + QLatin1Char('.') + ExtensionOf(format);
}

QString RuleLine()
{
    return QString(132, QLatin1Char('='));
}

QString HtmlText(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Blanks are replaced after escaping, so the ampersand of each &nbsp; is not escaped again.
    out.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return out;
}

workbook::WriteResult WriteOneColumnTable(const QString &path, StoreExportFormat format, const QString &header,
                                          const QStringList &rows, bool numbers)
{
    qsizetype next = 0;
    // Each call yields the next row and false after the last one; rows and next are captured by
    // reference for the length of the write call.
    const workbook::RowSource source = [&rows, &next](QStringList &row) {
        if (next >= rows.size())
            return false;
        row << rows.at(next++);
        return true;
    };
    if (format == StoreExportFormat::Xls)
        return workbook::WriteXlsTable(path, {{header, workbook::ColumnType::Memo}}, source);
    return workbook::WriteXlsxTable(path, {header}, source, numbers ? 0 : -1);
}

} // namespace velmo::storage
