#pragma once
// Writing the sent items out: the outcome choice, the date range, and the
// four layouts (text, HTML, .xls, .xlsx). The window and velmo-cli both come
// here, so a file exported from either is the same.

#include "records/SentItems.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace velmo::records {

inline const char *const kSentItemsEmptyText = "Sent items list is empty.";
inline const char *const kNoItemForOptionText = "There is no item for selected Export Option.";
inline const char *const kEndBeforeStartText = "End date should be greater than or equal to Start date.";
inline const char *const kSentItemsExportedText = "Sent Items have been exported successfully.";
inline const char *const kNoRecordForDurationText = "There is no record for selected duration.";
inline const char *const kExportWriteErrorText = "Error in file.\n\nOR\n\nThere is not enough space on the disk.";

// "All Items", "Only Successfully sent items", "Only Failed items", "Only
// items whose sending is unknown".
enum class ExportOutcome { All, Successful, Failed, Unknown };

// "All Items", "Only Successfully sent items", "Only Failed items", "Only
// items whose sending is unknown": the words every window offers them in.
QString OutcomeChoiceText(ExportOutcome outcome);
// "ALL", "SUC", "FAL", "UNK".
QString OutcomeCode(ExportOutcome outcome);
std::optional<ExportOutcome> OutcomeFromCode(const QString &code);
// Decided on the record's typed outcome, never on its status words.
bool MatchesOutcome(const SentItemRecord &record, ExportOutcome outcome);
bool AnyMatchesOutcome(const QList<SentItemRecord> &rows, ExportOutcome outcome);

enum class SentItemsFormat { Text, Html, Xls, Xlsx };

// "txt", "html", "xls", "xlsx".
QString ExtensionOf(SentItemsFormat format);
// The format a name asks for by its extension (any case).
std::optional<SentItemsFormat> SentItemsFormatOf(const QString &path);
// `path`, with the format's extension appended unless it already has it.
QString WithExtension(const QString &path, SentItemsFormat format);

struct SentItemsRange {
    QDate start;
    QDate end;
};

// The first and the last row's dates (today where a date cannot be read).
SentItemsRange DefaultRange(const QList<SentItemRecord> &rows, const QDate &today = QDate::currentDate());

// What the sent items window shows: an outcome, and a date range when one
// is chosen (both ends included; a record whose date cannot be read is then
// left out).
struct SentItemsFilter {
    ExportOutcome outcome = ExportOutcome::All;
    std::optional<SentItemsRange> dates;
    bool Matches(const SentItemRecord &record) const;
    bool ShowsAll() const { return outcome == ExportOutcome::All && !dates; }
};

// The rows exported for this choice: in range (both ends included) and of
// the outcome, in list order.
qint64 CountExported(const QList<SentItemRecord> &rows, ExportOutcome outcome, const SentItemsRange &range);

// "[ Duration - 01/02/2026 to 03/02/2026 ]".
QString DurationText(const SentItemsRange &range);

// The texts that make up the two page layouts, for tests and writers.
QString TextHeader(const SentItemsRange &range);
QString TextRow(qint64 serial, const SentItemRecord &row);
QString HtmlHeader(const SentItemsRange &range);
QString HtmlRow(qint64 serial, const SentItemRecord &row);
// &, <, > and " as entities, so a message never becomes markup.
QString HtmlEscaped(const QString &text);

struct SentItemsExportResult {
    enum Outcome { Written, NoRecords, Failed } outcome = Failed;
    qint64 rows = 0;
    int sheets = 0;
    QString error; // with Failed: why, for the log; the user sees kExportWriteErrorText
};

// Writes the matching rows to `path` in `format`. The file is written under
// a temporary name and takes its real name once complete. With no matching
// row nothing is written and any file at `path` is removed.
SentItemsExportResult ExportSentItems(const QString &path, SentItemsFormat format, const QList<SentItemRecord> &rows,
                                      ExportOutcome outcome, const SentItemsRange &range);

} // namespace velmo::records
