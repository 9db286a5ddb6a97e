/*
 * Reads recipient numbers, messages or template texts out of a workbook sheet for the importers
 * and the import wizard. Each public reader opens the sheet through Open, which turns every
 * failure into a WorkbookReadResult with the user's text. It then walks the rows with ReadRows,
 * once per chosen column, and a CBatcher passes the rows to the caller's sink in blocks of
 * kBatchRows. A sink that returns false stops the walk, and the result becomes Stopped.
 * ProposeColumns guesses the wizard's number and message columns from header names and cell
 * contents.
 */
#include "messages/WorkbookImport.h"

#include "messages/RecipientList.h"
#include "workbook/WorkbookReader.h"

namespace velmo::messages {

namespace {

constexpr int kBatchRows = 5000;

// Opens a workbook and a sheet's used range, with the texts users see.
struct OpenSheet {
    std::unique_ptr<workbook::CWorkbookReader> reader;
    workbook::UsedRange range;
    WorkbookReadResult failure; // status Read when it worked
};

OpenSheet Open(const QString &path, int sheet)
{
    OpenSheet open;
    QString error;
    open.reader = workbook::CWorkbookReader::Open(path, &error);
    if (!open.reader) {
        open.failure = {WorkbookReadStatus::OpenFailed, QString::fromLatin1(kOpenWorkbookFailedText), 0, error};
        return open;
    }
    if (sheet < 0 || sheet >= open.reader->SheetNames().size()) {
        open.failure = {WorkbookReadStatus::SheetFailed, QString::fromLatin1(kSheetFailedText)};
        return open;
    }
    // A sheet whose cells cannot be walked is damaged, not empty.
    if (!open.reader->FindRange(sheet, &open.range, &error)) {
        open.failure = {WorkbookReadStatus::RangeFailed, QString::fromLatin1(kRangeFailedText), 0, error};
        return open;
    }
    // An empty range still returns the opened reader, but the non-Read status makes every caller
    // return before reading.
    if (open.range.IsEmpty())
        open.failure = {WorkbookReadStatus::Empty, QString::fromLatin1(kSheetEmptyText)};
    return open;
}

// Collects rows into batches for the sink; remembers a stop.
class CBatcher {
public:
    explicit CBatcher(const CandidateSink &sink) : m_sink(sink) {}
    bool Add(RecipientRow row)
    {
        m_batch.append(std::move(row));
        // Reaching kBatchRows rows sends the block at once; the return value tells the walk
        // whether the sink wants more.
        if (m_batch.size() >= kBatchRows)
            return Flush();
        return true;
    }
    bool Flush()
    {
        // After a stop the sink is never called again: remaining rows are dropped and Flush keeps
        // returning false.
        if (!m_batch.isEmpty() && !m_stopped)
            m_stopped = !m_sink(m_batch);
        m_batch.clear();
        return !m_stopped;
    }
    bool Stopped() const { return m_stopped; }

private:
    const CandidateSink &m_sink;
    QList<RecipientRow> m_batch;
    bool m_stopped = false;
};

QString CellAt(const QStringList &cells, int column)
{
    // A column past the end of a short row reads as empty text, and so does a negative column.
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

// Reads rows of the sheet (up to `maxRows`, 0 = all) through `perRow`.
WorkbookReadResult ReadRows(OpenSheet &open, int sheet, qint64 maxRows, qint64 total, CBatcher &batcher,
                            const std::function<bool(qint64 row, const QStringList &cells)> &perRow)
{
    QString error;
    qint64 row = 0;
    // Rows are counted from 1 for each walk, so row 1 is the first row the reader yields in this
    // pass.
    const bool ok = open.reader->ReadRows(sheet, [&](int, const QStringList &cells) {
        ++row;
        if (maxRows > 0 && row > maxRows)
            return false;
        return perRow(row, cells) && !batcher.Stopped();
    }, &error);
    // The last partial block is sent after the walk, whether the walk ended by itself, at maxRows
    // or by a stop.
    batcher.Flush();
    // A reader failure is checked before a stop, so rows already delivered still end as
    // ReadFailed.
    if (!ok)
        return {WorkbookReadStatus::ReadFailed, QString::fromLatin1(kReadDiscardedText), total, error};
    if (batcher.Stopped())
        return {WorkbookReadStatus::Stopped, QString(), total};
    return {WorkbookReadStatus::Read, QString(), total};
}

qint64 RowsOf(const workbook::UsedRange &range)
{
    // Both ends count, so a used range from row 2 to row 11 holds 10 rows; the qint64 cast keeps
    // large ranges from overflowing int.
    return qint64(range.lastRow) - range.firstRow + 1;
}

// The first row of the used range names the columns: when its number cell
// fails the number rule it is the header, neither a row nor a refused
// number. A header that happens to be a valid number is still a row.
bool IsHeaderCell(qint64 row, const QString &number)
{
    return row == 1 && !IsValidNumber(NormalizeNumber(number));
}

} // namespace

QStringList ColumnNamesFromHeader(const QStringList &headerCells)
{
    QStringList names;
    int untitled = 0;
    for (const QString &cell : headerCells)
        names << (cell.isEmpty() ? QStringLiteral("Untitled Column %1").arg(++untitled) : cell);
    return names;
}

QString PlaceholderOf(int column)
{
    return QStringLiteral("<COL-%1>").arg(column);
}

QString PersonaliseMessage(const QString &messageTemplate, const QStringList &rowCells)
{
    QString message = messageTemplate;
    // Placeholders are 1-based while cells are 0-based, so <COL-2> takes cells[1]. The closing >
    // keeps <COL-1> from matching inside <COL-12>, and a placeholder past the row's end becomes
    // empty.
    for (int n = 1; n <= kWizardMaxColumns; ++n)
        message.replace(PlaceholderOf(n), CellAt(rowCells, n - 1));
    return message;
}

QString CutMessage(const QString &message)
{
    if (message.size() <= kMaxMessageChars)
        return message;
    int cut = kMaxMessageChars;
    // A cut between the two halves of a surrogate pair would leave half a character, so the cut
    // moves back one and the message ends one unit shorter.
    if (message.at(cut - 1).isHighSurrogate())
        --cut;
    return message.left(cut);
}

SheetOutline ReadSheetNames(const QString &path)
{
    SheetOutline outline;
    QString error;
    const auto reader = workbook::CWorkbookReader::Open(path, &error);
    if (!reader) {
        outline.error = QString::fromLatin1(kOpenWorkbookFailedText);
        outline.detail = error;
    } else {
        outline.sheets = reader->SheetNames();
    }
    return outline;
}

QStringList ReadSheetColumns(const QString &path, int sheet, QString *error, QList<QStringList> *firstRows,
                             int rowsWanted)
{
    OpenSheet open = Open(path, sheet);
    if (open.failure.status != WorkbookReadStatus::Read) {
        if (error)
            *error = open.failure.error;
        return {};
    }
    QStringList header;
    QString readError;
    bool first = true;
    const bool ok = open.reader->ReadRows(sheet, [&](int, const QStringList &cells) {
        if (first) {
            header = cells;
            first = false;
        } else if (firstRows) {
            firstRows->append(cells);
        }
        // Returns true while more rows are wanted. With rowsWanted 5 the walk yields the header
        // and five rows; with no firstRows it stops after the header.
        return firstRows && firstRows->size() < rowsWanted; // the header row, and the rows asked for
    }, &readError);
    if (!ok) {
        if (error)
            *error = QString::fromLatin1(kReadDiscardedText);
        return {};
    }
    return ColumnNamesFromHeader(header);
}

WorkbookReadResult ReadWorkbookNumbers(const QString &path, int sheet, QList<int> columns, const CandidateSink &sink,
                                       bool headerRow)
{
    OpenSheet open = Open(path, sheet);
    if (open.failure.status != WorkbookReadStatus::Read)
        return open.failure;
    const qint64 rows = RowsOf(open.range);
    CBatcher batcher(sink);
    // total counts each cell once per column walked: 100 rows and 3 columns give 300.
    WorkbookReadResult result{WorkbookReadStatus::Read, QString(), rows * columns.size()};
    for (const int column : columns) {
        // Each column is a separate walk of the whole sheet, so rows arrive column by column and
        // the header test applies to row 1 of every pass.
        result = ReadRows(open, sheet, 0, rows * columns.size(), batcher, [&](qint64 row, const QStringList &cells) {
            const QString number = CellAt(cells, column);
            if (headerRow && IsHeaderCell(row, number))
                return true;
            return batcher.Add({number, QString()});
        });
        if (result.status != WorkbookReadStatus::Read)
            break;
    }
    return result;
}

WorkbookReadResult ReadNumbersAndMessages(const QString &path, int sheet, int numberColumn, int messageColumn,
                                          const CandidateSink &sink, const ReadProgress &progress)
{
    OpenSheet open = Open(path, sheet);
    if (open.failure.status != WorkbookReadStatus::Read)
        return open.failure;
    // At most kWizardMaxRows rows are read; the cap is both the walk's limit and the progress
    // total.
    const qint64 total = qMin<qint64>(RowsOf(open.range), kWizardMaxRows);
    CBatcher batcher(sink);
    return ReadRows(open, sheet, total, total, batcher, [&](qint64 row, const QStringList &cells) {
        const QString number = CellAt(cells, numberColumn);
        const QString message = CutMessage(CellAt(cells, messageColumn));
        // Progress is reported for every row walked, including header and empty-number rows,
        // before those rows are skipped.
        if (progress)
            progress(row, total, number, message);
        if (number.isEmpty() || IsHeaderCell(row, number))
            return true;
        return batcher.Add({number, message});
    });
}

WorkbookReadResult ReadPersonalisedMessages(const QString &path, int sheet, QList<int> numberColumns,
                                            const QString &messageTemplate, const CandidateSink &sink,
                                            const ReadProgress &progress)
{
    OpenSheet open = Open(path, sheet);
    if (open.failure.status != WorkbookReadStatus::Read)
        return open.failure;
    const qint64 rows = qMin<qint64>(RowsOf(open.range), kWizardMaxRows);
    const qint64 total = rows * numberColumns.size();
    CBatcher batcher(sink);
    WorkbookReadResult result{WorkbookReadStatus::Read, QString(), total};
    // counter runs on across column passes, so progress climbs from 1 to total while row restarts
    // at 1 on each pass.
    qint64 counter = 0;
    for (const int column : numberColumns) {
        result = ReadRows(open, sheet, rows, total, batcher, [&](qint64 row, const QStringList &cells) {
            ++counter;
            const QString message = CutMessage(PersonaliseMessage(messageTemplate, cells));
            const QString number = CellAt(cells, column);
            if (progress)
                progress(counter, total, number, message);
            // Only the header is skipped here; an empty number cell is passed to the sink.
            if (IsHeaderCell(row, number))
                return true;
            return batcher.Add({number, message});
        });
        if (result.status != WorkbookReadStatus::Read)
            break;
    }
    return result;
}

} // namespace velmo::messages

namespace velmo::messages {

namespace {

bool NamesAny(const QString &header, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (header.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// Of the non-empty cells of `column`, the share that passes the number rule; -1 with none.
double NumberShare(const QList<QStringList> &rows, int column)
{
    int filled = 0;
    int numbers = 0;
    for (const QStringList &row : rows) {
        const QString cell = column < row.size() ? row.at(column).trimmed() : QString();
        if (cell.isEmpty())
            continue;
        ++filled;
        if (IsValidNumber(NormalizeNumber(cell), false))
            ++numbers;
    }
    return filled == 0 ? -1.0 : double(numbers) / filled;
}

} // namespace

ColumnProposal ProposeColumns(const QStringList &names, const QList<QStringList> &rows)
{
    ColumnProposal proposal;
    const int count = int(names.size());
    if (count == 0)
        return proposal;
    // Names are tried before contents: the first column whose name contains a phone word, in any
    // case, wins, e.g. "Mobile No".
    for (int c = 0; c < count && proposal.number < 0; ++c)
        if (NamesAny(names.at(c), {"phone", "mobile", "cell", "tel", "number"}))
            proposal.number = c;
    for (int c = 0; c < count && proposal.number < 0; ++c)
        if (NumberShare(rows, c) > 0.5)
            proposal.number = c;
    if (proposal.number < 0)
        proposal.number = 0;
    for (int c = 0; c < count && proposal.message < 0; ++c)
        if (c != proposal.number && NamesAny(names.at(c), {"message", "text", "sms", "msg"}))
            proposal.message = c;
    // A column with no filled cells has a share of -1 and so counts as a message column here.
    for (int c = 0; c < count && proposal.message < 0; ++c)
        if (c != proposal.number && NumberShare(rows, c) <= 0.5)
            proposal.message = c;
    // Last resort: any column other than the number column. With a single column, no loop assigns
    // the message.
    for (int c = 0; c < count && proposal.message < 0; ++c)
        if (c != proposal.number)
            proposal.message = c;
    return proposal;
}

} // namespace velmo::messages
