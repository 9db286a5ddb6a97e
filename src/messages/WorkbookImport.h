#pragma once
// Rows of recipients from workbooks: numbers from chosen columns, numbers
// with their own messages, and personalised messages built from a template
// with column placeholders "<COL-n>".
//
// These readers run on a worker and only produce candidate rows; checking
// and inserting happen where the list lives (CCandidateInserter).

#include "messages/NumberImport.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::messages {

inline const char *const kOpenWorkbookFailedText = "Failed to open Excel file!";
inline const char *const kSheetFailedText = "Failed to get Excel Worksheet!";
inline const char *const kRangeFailedText = "Failed to get header cell range!";
inline const char *const kSheetEmptyText = "Excel sheet is empty.";
inline const char *const kReadingSheetText = "Reading contents of Excel sheet, Please wait...";
inline const char *const kReadDiscardedText = "Excel Error : File reading process is discarded.";

constexpr int kWizardMaxRows = 50000;
constexpr int kWizardMaxColumns = 10;
constexpr int kMaxMessageChars = 1600;

// Column names from the header row: the cell text, or "Untitled Column n"
// counted over the untitled columns only.
QStringList ColumnNamesFromHeader(const QStringList &headerCells);
// "<COL-3>" for column 3 (1-based).
QString PlaceholderOf(int column);
// Replaces "<COL-1>" ... "<COL-10>" in ascending order by the row's cell
// texts (empty beyond the row); later columns see what earlier ones put in.
QString PersonaliseMessage(const QString &messageTemplate, const QStringList &rowCells);
// The first 1600 characters, never ending in half a surrogate pair.
QString CutMessage(const QString &message);

// Rows read from a workbook: the number cell's raw text and its message
// (numbers-only reads leave the message empty; those rows take the composer
// text through CNumberInserter::Add).
using CandidateSink = std::function<bool(const QList<RecipientRow> &batch)>;

// Progress of a read: row (1-based), total, and the current number and message.
using ReadProgress = std::function<void(qint64 row, qint64 total, const QString &number, const QString &message)>;

enum class WorkbookReadStatus { Read, OpenFailed, SheetFailed, RangeFailed, Empty, ReadFailed, Stopped };

struct WorkbookReadResult {
    WorkbookReadStatus status = WorkbookReadStatus::Read;
    QString error;        // the message to show
    qint64 total = 0;     // records the read set out to take
    QString detail{};     // the reader's own sentence about a failure, for the command line
};

// Sheet names, and the column names of a sheet's header row (all columns).
struct SheetOutline {
    QStringList sheets;
    QString error;
    QString detail{}; // as in WorkbookReadResult
};
SheetOutline ReadSheetNames(const QString &path);
// A sheet that cannot be read is reported as such, never as an empty one.
// With `firstRows`, also the cell texts of up to `rowsWanted` rows below the
// header, for proposing columns.
QStringList ReadSheetColumns(const QString &path, int sheet, QString *error, QList<QStringList> *firstRows = nullptr,
                             int rowsWanted = 0);

// The wizard's proposal for a sheet (0-based, -1 for none): the number column
// is the first whose header names a phone number (phone, mobile, cell, tel,
// number, in any case), else the first whose cells mostly pass the number
// rule, else the first; the message column is one other than it whose header
// names a message, else the first other column whose cells are mostly text.
struct ColumnProposal {
    int number = -1;
    int message = -1;
};
ColumnProposal ProposeColumns(const QStringList &names, const QList<QStringList> &rows);

// "Load Contacts From File" with a workbook: every row of each chosen column
// (0-based within the used range), column by column, left to right. With
// `headerRow` a first row whose cell fails the number rule names the column
// and is neither a candidate nor a refused number (lists of numbers); without,
// every cell is a candidate (templates).
WorkbookReadResult ReadWorkbookNumbers(const QString &path, int sheet, QList<int> columns, const CandidateSink &sink,
                                       bool headerRow = false);
// The wizard's first mode: rows 1..50,000, number and message columns (0-based);
// empty number cells skipped; messages cut to 1600 characters.
WorkbookReadResult ReadNumbersAndMessages(const QString &path, int sheet, int numberColumn, int messageColumn,
                                          const CandidateSink &sink, const ReadProgress &progress = {});
// The wizard's second mode: for each chosen number column (0-based), rows
// 1..50,000, the template personalised with the row's first 10 cells.
WorkbookReadResult ReadPersonalisedMessages(const QString &path, int sheet, QList<int> numberColumns,
                                            const QString &messageTemplate, const CandidateSink &sink,
                                            const ReadProgress &progress = {});

} // namespace velmo::messages
