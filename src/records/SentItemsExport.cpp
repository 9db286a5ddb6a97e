/*
 * Writes sent-item records to a file as plain text, HTML, .xls or .xlsx, keeping only rows that
 * match an outcome choice and fall inside an inclusive date range. ExportSentItems first counts
 * the matching rows; if there are none, it deletes the target file and returns. Otherwise a single
 * CExportedRows cursor walks the list, hands back each matching row in order and numbers it. The
 * numbered rows go either to WritePages, which builds the text or HTML layout through
 * RewriteTextFile, or to a workbook RowSource. Small helpers convert outcomes and formats to
 * display words, short codes and file extensions, and back again.
 */
#include "records/SentItemsExport.h"

#include "storage/CStdioFileEx.h"
#include "storage/StoreFile.h"
#include "workbook/WorkbookWriter.h"

#include <QFile>
#include <QFileInfo>

namespace velmo::records {
using storage::CStdioFileEx;
using storage::RewriteTextFile;

namespace {

// This is a separator line of 132 '=' characters. It is written before and after the text header's
// title block and after every text row.
const QString kRule = QString(132, QLatin1Char('='));

bool InRange(const SentItemRecord &row, const SentItemsRange &range)
{
    // A row whose date cannot be parsed is never in range. Both ends are inclusive, so a range of
    // 01/02 to 03/02 keeps a row dated 03/02.
    const QDate date = ParseSentItemDate(row.Date);
    return date.isValid() && date >= range.start && date <= range.end;
}

bool Exported(const SentItemRecord &row, ExportOutcome outcome, const SentItemsRange &range)
{
    // A row is exported only when both tests pass. CountExported and the cursor use this same
    // rule, so their counts always agree.
    return MatchesOutcome(row, outcome) && InRange(row, range);
}

// Pulls the exported rows in order, each with its serial number.
class CExportedRows {
public:
    // Only a reference to the list is kept, so the list must outlive the cursor. The range is
    // copied.
    CExportedRows(const QList<SentItemRecord> &rows, ExportOutcome outcome, const SentItemsRange &range)
        : m_rows(rows), m_outcome(outcome), m_range(range)
    {
    }
    // The scan resumes at m_next and skips rows that do not match. The serial counts only the rows
    // returned. Example: with rows Failed, Sent, Sent and the Successful choice, calls return the
    // second row (serial 1), the third row (serial 2), then nullptr. The cursor cannot rewind, so
    // each export uses a fresh one.
    const SentItemRecord *Next()
    {
        while (m_next < m_rows.size()) {
            const SentItemRecord &row = m_rows.at(m_next++);
            if (Exported(row, m_outcome, m_range)) {
                ++m_serial;
                return &row;
            }
        }
        return nullptr;
    }
    // Once Next has returned nullptr, this equals the number of rows exported.
    qint64 Serial() const { return m_serial; }

private:
    const QList<SentItemRecord> &m_rows;
    ExportOutcome m_outcome;
    SentItemsRange m_range;
    qsizetype m_next = 0;
    qint64 m_serial = 0;
};

// Text and HTML: a UTF-16 file with its mark, the header, one piece per row.
bool WritePages(const QString &path, SentItemsFormat format, CExportedRows &rows, const SentItemsRange &range,
                QString *error)
{
    const bool html = format == SentItemsFormat::Html;
    // Passing true asks for a Unicode file. Writing stops at the first failed WriteString, and the
    // lambda's false makes the whole rewrite fail.
    return RewriteTextFile(
        path, true,
        [&](CStdioFileEx &file) {
            if (!file.WriteString(html ? HtmlHeader(range) : TextHeader(range)))
                return false;
            // Serial is read after Next, so each row is printed with its own number.
            while (const SentItemRecord *row = rows.Next())
                if (!file.WriteString(html ? HtmlRow(rows.Serial(), *row) : TextRow(rows.Serial(), *row)))
                    return false;
            return true;
        },
        error);
}

} // namespace

QString OutcomeChoiceText(ExportOutcome outcome)
{
    switch (outcome) {
    case ExportOutcome::Successful:
        return QStringLiteral("Only Successfully sent items");
    case ExportOutcome::Failed:
        return QStringLiteral("Only Failed items");
    case ExportOutcome::Unknown:
        return QStringLiteral("Only items whose sending is unknown");
    case ExportOutcome::All:
        break;
    }
    // All, and any value not listed in the switch, falls through to this default. OutcomeCode and
    // ExtensionOf behave the same way.
    return QStringLiteral("All Items");
}

QString OutcomeCode(ExportOutcome outcome)
{
    switch (outcome) {
    case ExportOutcome::Successful:
        return QStringLiteral("SUC");
    case ExportOutcome::Failed:
        return QStringLiteral("FAL");
    case ExportOutcome::Unknown:
        return QStringLiteral("UNK");
    case ExportOutcome::All:
        break;
    }
    return QStringLiteral("ALL");
}

std::optional<ExportOutcome> OutcomeFromCode(const QString &code)
{
    // The match ignores case, so "suc" yields Successful. An unrecognised or empty code gives
    // nullopt.
    for (ExportOutcome outcome :
         {ExportOutcome::All, ExportOutcome::Successful, ExportOutcome::Failed, ExportOutcome::Unknown})
        if (code.compare(OutcomeCode(outcome), Qt::CaseInsensitive) == 0)
            return outcome;
    return std::nullopt;
}

bool MatchesOutcome(const SentItemRecord &record, ExportOutcome outcome)
{
    switch (outcome) {
    case ExportOutcome::Successful:
        return record.Outcome == SentItemOutcome::Sent;
    case ExportOutcome::Failed:
        return record.Outcome == SentItemOutcome::Failed;
    case ExportOutcome::Unknown:
        return record.Outcome == SentItemOutcome::Unknown;
    case ExportOutcome::All:
        break;
    }
    // The All choice lets every record through, whatever its outcome.
    return true;
}

bool AnyMatchesOutcome(const QList<SentItemRecord> &rows, ExportOutcome outcome)
{
    // Dates are ignored here. An empty list gives false.
    for (const SentItemRecord &row : rows)
        if (MatchesOutcome(row, outcome))
            return true;
    return false;
}

bool SentItemsFilter::Matches(const SentItemRecord &record) const
{
    // With no date range, only the outcome matters, so rows with unreadable dates are still shown.
    // With a range, those rows are excluded.
    return MatchesOutcome(record, outcome) && (!dates || InRange(record, *dates));
}

QString ExtensionOf(SentItemsFormat format)
{
    switch (format) {
    case SentItemsFormat::Html:
        return QStringLiteral("html");
    case SentItemsFormat::Xls:
        return QStringLiteral("xls");
    case SentItemsFormat::Xlsx:
        return QStringLiteral("xlsx");
    case SentItemsFormat::Text:
        break;
    }
    return QStringLiteral("txt");
}

std::optional<SentItemsFormat> SentItemsFormatOf(const QString &path)
{
    // suffix() is the text after the last dot. So "a.b.XLSX" matches Xlsx, and a name with no dot
    // matches nothing.
    const QString suffix = QFileInfo(path).suffix();
    for (SentItemsFormat format :
         {SentItemsFormat::Text, SentItemsFormat::Html, SentItemsFormat::Xls, SentItemsFormat::Xlsx})
        if (suffix.compare(ExtensionOf(format), Qt::CaseInsensitive) == 0)
            return format;
    return std::nullopt;
}

QString WithExtension(const QString &path, SentItemsFormat format)
{
    // Example: "report.HTML" stays as it is for Html, while "report.txt" becomes
    // "report.txt.html".
    if (SentItemsFormatOf(path) == format)
        return path;
    return path + QLatin1Char('.') + ExtensionOf(format);
}

SentItemsRange DefaultRange(const QList<SentItemRecord> &rows, const QDate &today)
{
    // An empty list gives today to today.
    SentItemsRange range{today, today};
    if (rows.isEmpty())
        return range;
    // The range ends come from the first and last positions in the list, not from a search for the
    // earliest and latest dates. Each end falls back to today on its own.
    const QDate first = ParseSentItemDate(rows.first().Date);
    const QDate last = ParseSentItemDate(rows.last().Date);
    if (first.isValid())
        range.start = first;
    if (last.isValid())
        range.end = last;
    return range;
}

qint64 CountExported(const QList<SentItemRecord> &rows, ExportOutcome outcome, const SentItemsRange &range)
{
    qint64 count = 0;
    for (const SentItemRecord &row : rows)
        count += Exported(row, outcome, range);
    return count;
}

QString DurationText(const SentItemsRange &range)
{
    return QStringLiteral("[ Duration - ") + SentItemDate(range.start) + QStringLiteral(" to ")
        + SentItemDate(range.end) + QStringLiteral(" ]");
}

QString TextHeader(const SentItemsRange &range)
{
    // Each "\n" goes out as CR LF.
    return kRule + QStringLiteral("\n\n\t\t\t\t\t\t[ Velmo - Sent Items ]\n\n\t\t\t\t\t    ") + DurationText(range)
        + QStringLiteral("\n\n") + kRule + QLatin1Char('\n');
}

QString TextRow(qint64 serial, const SentItemRecord &row)
{
    // Each row block ends with the 132-character rule, as the header does, so blocks are visually
    // separated.
    return QStringLiteral("S.No.\t: ") + QString::number(serial) + QStringLiteral("\nDate\t: ") + row.Date
        + QStringLiteral("\nStatus\t: ") + row.Status + QStringLiteral("\nNumber\t: ") + row.Number
        + QStringLiteral("\nMessage\t: ") + row.Message + QLatin1Char('\n') + kRule + QLatin1Char('\n');
}

QString HtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString HtmlHeader(const SentItemsRange &range)
{
    return QStringLiteral(
               "<html><head><title>[ Velmo - Sent Items ]</title><style type=text/css>Body,Td,Th{font-family:Verdana, "
               "Arial, Helvetica, sans-serif; font-size:11px}.style1 {font-size: 16px;font-weight: bold; color: "
               "#000000;}"
               ".style2 {font-size: 11px;font-weight: normal; color: #000000;}.style3 {font-size: 16px;font-weight: "
               "bold;\tcolor: #ffffff;\t}style4 {font-size: 12px;font-weight: bold;\tcolor: #000000;\t}.</style></head>"
               "<body bgcolor =#f1f4fa><table width=1100 border=0 align=center cellpadding=0 cellspacing=0 "
               "bordercolor=#000000><tr><td align = center class= style1>[ Velmo - Sent Items ]</td></tr></table>"
               "<br><table width=1100 border=0 align=center cellpadding=0 cellspacing=0 bordercolor=#000000><tr><td "
               "align = center class= style4>")
        + HtmlEscaped(DurationText(range))
        + QStringLiteral("</td></tr></table><br><br><table width=1100 border=1 align=center cellpadding=0 "
                         "cellspacing=0 bordercolor=#000000><tr><th height = 30 bgcolor = #647dbe align = Left class "
                         "=style3>Sent Items:</th></tr>");
}

QString HtmlRow(qint64 serial, const SentItemRecord &row)
{
    // Escaped first, so the markup added below is the only markup.
    QString message = HtmlEscaped(row.Message);
    // These replacements run after escaping, so the added <br> and &nbsp; are not escaped again.
    // Runs of spaces also survive the browser's whitespace collapsing.
    message.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    message.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    const QString separator = QStringLiteral("</td><td>:&nbsp;&nbsp;</td><td>");
    return QStringLiteral("<tr><td  height = 50 class = style2><table><tr><td width=60>S.No.") + separator
        + QString::number(serial) + QStringLiteral("</td><tr><td width=60>Date") + separator + HtmlEscaped(row.Date)
        + QStringLiteral("</td><tr><td width=60>Status") + separator + HtmlEscaped(row.Status)
        + QStringLiteral("</td><tr><td width=60>Number") + separator + HtmlEscaped(row.Number)
        + QStringLiteral("</td><tr><td width=60>Message") + separator + message
        + QStringLiteral("</td></table></td></tr>");
}

SentItemsExportResult ExportSentItems(const QString &path, SentItemsFormat format, const QList<SentItemRecord> &rows,
                                      ExportOutcome outcome, const SentItemsRange &range)
{
    SentItemsExportResult result;
    // Counting first means no file is opened when nothing matches. A written export scans the list
    // twice: once here and once through the cursor.
    if (CountExported(rows, outcome, range) == 0) {
        // The user chose to replace this file; with nothing to put in it,
        // no file is left rather than an empty page.
        QFile::remove(path);
        result.outcome = SentItemsExportResult::NoRecords;
        return result;
    }
    CExportedRows exported(rows, outcome, range);
    if (format == SentItemsFormat::Text || format == SentItemsFormat::Html) {
        // On failure, outcome keeps its default Failed and WritePages has filled in error.
        if (!WritePages(path, format, exported, range, &result.error))
            return result;
        // The cursor's final serial is the number of rows written.
        result.rows = exported.Serial();
        result.sheets = 1;
        result.outcome = SentItemsExportResult::Written;
        return result;
    }
    // The writer calls this repeatedly until it returns false. It captures the cursor by
    // reference. The cells are pushed in the same order as the column names given below.
    const workbook::RowSource source = [&exported](QStringList &cells) {
        const SentItemRecord *row = exported.Next();
        if (!row)
            return false;
        cells << row->Number << row->Message << row->Date << row->Status;
        return true;
    };
    const QString number = QStringLiteral("Number");
    const QString message = QStringLiteral("Message");
    const QString date = QStringLiteral("Date");
    const QString status = QStringLiteral("Status");
    using workbook::ColumnType;
    // .xls receives each column with a type, while .xlsx receives only the names plus an extra
    // argument.
    const workbook::WriteResult written =
        format == SentItemsFormat::Xls
            ? workbook::WriteXlsTable(path,
                                      {{number, ColumnType::Text},
                                       {message, ColumnType::Memo},
                                       {date, ColumnType::Text},
                                       {status, ColumnType::Memo}},
                                      source)
            : workbook::WriteXlsxTable(path, {number, message, date, status}, source, 0);
    // outcome stays Failed, and the writer's message is passed on for the log.
    if (!written.ok) {
        result.error = written.error;
        return result;
    }
    // The row and sheet counts come from the workbook writer rather than from the cursor.
    result.rows = written.rowsWritten;
    result.sheets = written.sheets;
    result.outcome = SentItemsExportResult::Written;
    return result;
}

} // namespace velmo::records
