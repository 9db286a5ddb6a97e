/*
 * Turns the template list into one of four export files: a one-column .xls or .xlsx table, a CRLF
 * text report or an HTML page. ExportTemplates picks the writer by format. The two text layouts
 * are built whole in memory by TemplatesTextReport or TemplatesHtmlPage and handed to
 * RewriteTextFile as one string.
 */
#include "messages/TemplateExport.h"

#include "storage/CStdioFileEx.h"
#include "storage/StoreFile.h"

namespace velmo::messages {

QString TemplatesTextReport(const QStringList &rows)
{
    QString text = storage::RuleLine() + QStringLiteral("\r\n\t\t\t\t[ KAVRI Velmo - Template Messages ]\r\n\r\n")
        + storage::RuleLine() + QStringLiteral("\r\n\r\n");
    // Rows are numbered from 1 in list order, so rows ["Hi", "Bye"] give a block "S.No : 1" with
    // Hi, then "S.No : 2" with Bye.
    for (int i = 0; i < rows.size(); ++i)
        text += QStringLiteral("\r\nS.No : %1\r\n---------\r\nMessage  : ").arg(i + 1) + rows.at(i)
            + QStringLiteral("\r\n");
    return text + QStringLiteral("\r\n");
}

QString TemplatesHtmlPage(const QStringList &rows)
{
    QString page = QStringLiteral(
        "<html><head><title>Velmo - Phone Messages</title><style type=text/css>Body,Td,Th{font-family:Verdana, "
        "Arial, Helvetica, sans-serif; font-size:11px}.style1 {font-size: 16px;\tfont-weight: bold;\tcolor: "
        "#FFFFFF;}.style2 {font-size: 13px;\tfont-weight: bold;\tcolor: #000000;}</style></head>"
        "<body bgcolor =#f1f4fa><table width=900 border=1 align=center cellpadding=0 cellspacing=0 "
        "bordercolor=#647dbe><tr><td><table width=900 border=0 align=center cellpadding=0 cellspacing=0><tr><td "
        "height=26 colspan=2 bgcolor=#647dbe><div align=center class=style1>KAVRI Velmo - Template "
        "Messages</div></td></tr><tr><td height=21 colspan=2></td></tr><tr><td width=98>&nbsp;</td><td "
        "width=802><br>");
    // Each template passes through HtmlText before it goes into the page; the text report writes
    // rows as they are.
    for (int i = 0; i < rows.size(); ++i)
        page += QStringLiteral("<br>S.No. : %1<br>---------<br>Message&nbsp;&nbsp;&nbsp;:&nbsp;&nbsp;").arg(i + 1)
            + storage::HtmlText(rows.at(i)) + QStringLiteral("<br>");
    return page + QStringLiteral("<br>");
}

bool ExportTemplates(const QString &path, storage::StoreExportFormat format, const QStringList &rows,
                     QString *error)
{
    error->clear();
    bool ok = false;
    // A format outside these four cases leaves ok false and so ends with the write-failed text.
    switch (format) {
    case storage::StoreExportFormat::Xls:
    case storage::StoreExportFormat::Xlsx:
        ok = storage::WriteOneColumnTable(path, format, QStringLiteral("Template Message"), rows, false).ok;
        break;
    case storage::StoreExportFormat::Txt:
    case storage::StoreExportFormat::Html: {
        const QString text =
            format == storage::StoreExportFormat::Txt ? TemplatesTextReport(rows) : TemplatesHtmlPage(rows);
        QString why;
        ok = storage::RewriteTextFile(path, true, [&text](storage::CStdioFileEx &file) { return file.WriteString(text); },
                                      &why);
        break;
    }
    }
    // Any failure, of the table writer or of the text rewrite, gives the user the same fixed
    // message rather than the writer's own detail.
    if (!ok)
        *error = QString::fromLatin1(storage::kExportWriteFailedText);
    return ok;
}

} // namespace velmo::messages
