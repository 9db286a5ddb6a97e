/*
 * Writes the status table's rows that pass an export filter to a workbook. MatchesExportChoice is
 * the single filter: CountExportRows uses it to count matches, and the row source that
 * ExportStatusRows hands to the writer uses it too. The writer pulls rows one at a time until the
 * source returns false.
 */
#include "sending/StatusExport.h"

#include "sending/RowRules.h"

namespace velmo::sending {

bool MatchesExportChoice(const StatusRow &row, StatusExportChoice choice)
{
    switch (choice) {
    case StatusExportChoice::All: return true;
    case StatusExportChoice::Successful: return row.Outcome == SendOutcome::Sent;
    case StatusExportChoice::Failed: return IsFailure(row.Outcome);
    case StatusExportChoice::Unknown: return row.Outcome == SendOutcome::Unknown;
    }
    // Reached only for a value outside the enum's named choices, which then matches nothing.
    return false;
}

int CountExportRows(const StatusList &list, StatusExportChoice choice)
{
    int count = 0;
    list.ReadAll([&](int, const StatusRow &row) {
        // A bool added to an int counts 1 for a match and 0 otherwise; returning true keeps
        // ReadAll going to the last row.
        count += MatchesExportChoice(row, choice);
        return true;
    });
    return count;
}

workbook::WriteResult ExportStatusRows(const QString &path, const StatusList &list, StatusExportChoice choice,
                                       bool withRetry, bool withDelivery)
{
    QStringList headers = {"Number", "Message", "Current Status", "Status"};
    if (withRetry)
        headers << QStringLiteral("Retry");
    if (withDelivery)
        headers << QStringLiteral("Delivery");
    // A copy, so the writer never holds the table's lock.
    const std::vector<StatusRow> rows = list.Rows();
    // next is captured by reference and survives between calls, so each call resumes just after
    // the row it last returned. The source must not be used after this function returns.
    std::size_t next = 0;
    const workbook::RowSource source = [&](QStringList &cells) {
        while (next < rows.size() && !MatchesExportChoice(rows[next], choice))
            ++next;
        if (next >= rows.size())
            return false;
        const StatusRow &row = rows[next++];
        cells << row.Number << row.Message << row.Cell(kCurrentStatusColumn) << row.Status;
        if (withRetry)
            cells << row.Cell(kRetryColumn);
        if (withDelivery)
            cells << row.Cell(kDeliveryColumn);
        return true;
    };
    // An .xlsx ending, in any case, goes to the xlsx writer with plain header names. Every other
    // ending, including none, gets the typed .xls table, whose columns are built in the same order
    // as the cells.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return workbook::WriteXlsxTable(path, headers, source, 0);
    std::vector<workbook::Column> columns = {{"Number", workbook::ColumnType::Text},
                                             {"Message", workbook::ColumnType::Memo},
                                             {"Current Status", workbook::ColumnType::Memo},
                                             {"Status", workbook::ColumnType::Memo}};
    if (withRetry)
        columns.push_back({"Retry", workbook::ColumnType::Text});
    if (withDelivery)
        columns.push_back({"Delivery", workbook::ColumnType::Text});
    return workbook::WriteXlsTable(path, columns, source);
}

} // namespace velmo::sending
