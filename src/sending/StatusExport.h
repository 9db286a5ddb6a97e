#pragma once
// The finished job's per-row statuses written to a workbook: all rows, only
// the sent ones, only the failed ones (refused, not sent, partly sent), or
// only those whose sending is unknown.

#include "sending/StatusList.h"
#include "workbook/WorkbookWriter.h"

namespace velmo::sending {

enum class StatusExportChoice { All, Successful, Failed, Unknown };

bool MatchesExportChoice(const StatusRow &row, StatusExportChoice choice);
int CountExportRows(const StatusList &list, StatusExportChoice choice);

inline const char *const kNoExportItemText = "There is no item for selected Export Option.";
// Names what was exported: the job's statuses, not the sent items store.
inline const char *const kStatusExportedText = "The sending statuses have been exported successfully.";

// .xls or .xlsx by the file's ending. Columns Number, Message, Current Status,
// Status, Retry when retries were on, and Delivery when the job asked for
// delivery reports.
workbook::WriteResult ExportStatusRows(const QString &path, const StatusList &list, StatusExportChoice choice,
                                       bool withRetry, bool withDelivery = false);

} // namespace velmo::sending
