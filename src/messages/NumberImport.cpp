/*
 * Reads candidate numbers from an ANSI text file or from pasted text and feeds them, batch by
 * batch, to a CNumberInserter that checks each one against a CRecipientList and inserts the
 * accepted ones. The file reader normalises and bounds each piece as it goes, and hands batches to
 * a sink that can stop it. The inserter calls the list's AcceptNewNumber, which counts a number
 * the moment it is accepted, then inserts the block with InsertAcceptedRows at a position that
 * moves down after each batch. A replace import snapshots the list on its first batch, and
 * Finish() puts the snapshot back if nothing was added. The text helpers turn the resulting
 * ImportCounts into the status line, the refusal heading and the exportable refused list.
 */
#include "messages/NumberImport.h"

#include "platform/TextCodec.h"

#include <QFile>

namespace velmo::messages {

namespace {

// The one reader of number files. With `lines` it also hands over the line
// of each piece and the refused pieces, shortened.
NumberFileResult ReadPieces(const QString &path,
                            const std::function<bool(const QStringList &, const QList<qint64> &)> &sink,
                            int batchSize, bool lines)
{
    // A failed open returns CannotOpen, carrying the system's error text for display.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {NumberFileStatus::CannotOpen, file.errorString()};
    // peek() leaves the read position at 0, so a file without a byte-order mark is read from its
    // first byte.
    const QByteArray head = file.peek(2);
    if (head.size() == 2) {
        // The first two bytes are read little-endian: bytes FF FE give 0xFEFF and FE FF give
        // 0xFFFE (the UTF-16 marks), and EF BB give 0xBBEF (the start of the UTF-8 mark). A
        // one-byte file skips this test.
        const quint16 mark = quint16(quint8(head[0])) | quint16(quint8(head[1])) << 8;
        if (mark == 0xFEFF || mark == 0xFFFE || mark == 0xBBEF)
            return {NumberFileStatus::ByteOrderMark, QString::fromLatin1(kAnsiFileOnlyText)};
    }
    // Tested after the mark, so an empty file reports Empty rather than CannotOpen or Read.
    if (file.size() == 0)
        return {NumberFileStatus::Empty, QString::fromLatin1(kFileEmptyText)};

    QStringList batch;
    QList<qint64> batchLines;
    batch.reserve(batchSize);
    // The piece as normalisation leaves it: digits and "+" only, since any
    // other surviving character (a byte above 0x7F included) is refused.
    char kept[kMaxNumberLength];
    // Never exceeds kMaxNumberLength: one more surviving character sets `refused` instead of
    // writing past `kept`.
    int keptCount = 0;
    bool refused = false;
    // A refused piece as it was written, for the list of refused lines.
    constexpr int kShown = 24;
    // Holds the first kShown bytes of the piece, separators excluded but blanks, dashes and
    // brackets included, so a refused piece is shown as it was written.
    char raw[kShown];
    int rawCount = 0;
    bool rawCut = false;
    qint64 line = 1;
    bool stopped = false;
    // Closes the current piece at a separator or at the end of the file, then resets the per-piece
    // state. A piece that kept nothing and was not refused (only blanks or dashes) is dropped
    // silently; a refused piece is dropped too unless `lines` is set.
    const auto endPiece = [&] {
        QString piece;
        if (!refused && keptCount > 0) {
            // e.g. "(02) 555-1234" arrives here as "025551234".
            piece = QString::fromLatin1(kept, keptCount);
        } else if (refused && lines) {
            // It holds the character that was refused, or is cut short with
            // "…": either way it stays no number.
            piece = platform::FromAnsi(QByteArrayView(raw, rawCount)).trimmed();
            if (rawCut)
                piece += QChar(0x2026);
        }
        if (!piece.isEmpty()) {
            batch << piece;
            if (lines)
                batchLines << line;
            // Full batches go to the sink at once, so memory holds at most one batch; a false
            // return sets `stopped`, which ends both read loops.
            if (batch.size() >= batchSize) {
                stopped = !sink(batch, batchLines);
                batch.clear();
                batchLines.clear();
            }
        }
        // Must run for every piece, kept or dropped, so that no state leaks into the next piece.
        keptCount = 0;
        refused = false;
        rawCount = 0;
        rawCut = false;
    };
    char buffer[16384];
    qint64 got = 0;
    // `got` keeps the last read's result: 0 at the end of the file, -1 on a read error, which is
    // checked after the loop.
    while (!stopped && (got = file.read(buffer, sizeof buffer)) > 0) {
        for (qint64 i = 0; i < got && !stopped; ++i) {
            const char byte = buffer[i];
            // Captured before the switch so the refused text keeps the dropped characters; the
            // characters after a refusal are captured too, up to kShown.
            if (byte != ',' && byte != ';' && byte != '\t' && byte != '\r' && byte != '\n') {
                if (rawCount < kShown)
                    raw[rawCount++] = byte;
                else
                    rawCut = true;
            }
            switch (byte) {
            case '\n':
                endPiece();
                // Incremented after endPiece so the piece that LF closes still gets its own line.
                ++line;
                break;
            case ',':
            case ';':
            case '\t':
            // In CR LF text the CR closes the piece, and the LF then closes an empty piece that is
            // dropped.
            case '\r':
                endPiece();
                break;
            case ' ':
            case '-':
            case '(':
            case ')':
                // The same four characters that NormalizeNumber removes, so a kept piece already
                // has its normalised form.
                break; // gone after normalisation
            default:
                // Once refused, the piece ignores the rest of its bytes until the next separator.
                if (refused)
                    break;
                // "+" is kept wherever it stands; AcceptNewNumber later refuses a "+" that is not
                // first.
                if (((byte >= '0' && byte <= '9') || byte == '+') && keptCount < kMaxNumberLength)
                    kept[keptCount++] = byte;
                else
                    refused = true;
                break;
            }
        }
    }
    // The last piece has no separator after it when the file does not end with one. `stopped` is
    // tested again because endPiece may itself fill a batch and stop.
    if (!stopped) {
        endPiece();
        if (!batch.isEmpty() && !stopped)
            stopped = !sink(batch, batchLines);
    }
    // A read error after some batches were already delivered still reports CannotOpen; the sink
    // keeps what it received.
    if (got < 0)
        return {NumberFileStatus::CannotOpen, file.errorString()};
    return {stopped ? NumberFileStatus::Stopped : NumberFileStatus::Read, QString()};
}

} // namespace

// With `lines` false, batchLines stays empty and is discarded by the wrapper.
NumberFileResult ReadNumberFile(const QString &path, const std::function<bool(const QStringList &)> &sink,
                                int batchSize)
{
    return ReadPieces(path, [&sink](const QStringList &batch, const QList<qint64> &) { return sink(batch); },
                      batchSize, false);
}

NumberFileResult ReadNumberFileLines(const QString &path,
                                     const std::function<bool(const QStringList &, const QList<qint64> &)> &sink,
                                     int batchSize)
{
    return ReadPieces(path, sink, batchSize, true);
}

// Unlike the file reader, pieces come back raw (blanks, dashes and empty pieces included);
// AcceptNewNumber normalises them. A blank line yields one empty piece, which AddChecked does not
// count as refused.
QStringList PastedNumberPieces(const QString &text, QList<qint64> *lines)
{
    QStringList pieces;
    QString normalised = text;
    // Only CR LF pairs are joined; a lone CR stays inside its line's text.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    qint64 lineNumber = 0;
    for (const QString &line : normalised.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // A line may hold several numbers: Tabs, commas and semicolons part them.
        QString separated = line;
        separated.replace(QLatin1Char(','), QLatin1Char('\t')).replace(QLatin1Char(';'), QLatin1Char('\t'));
        // e.g. "302, 303" becomes "302\t 303\t", which splits into "302", " 303" and "".
        const QStringList parts = (separated + QLatin1Char('\t')).split(QLatin1Char('\t'));
        // The appended Tab ends the last piece; the empty text after it is no piece.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            pieces << parts[i];
            if (lines)
                lines->append(lineNumber);
        }
    }
    return pieces;
}

// m_message is declared before m_composer, so it copies `message` before m_composer moves from it.
CNumberInserter::CNumberInserter(CRecipientList &list, QString message, int position)
    : m_list(list), m_message(message), m_composer(std::move(message)), m_position(position)
{
}

void CNumberInserter::Finish()
{
    // Only a replace import that added no row restores the old rows; any added row keeps the
    // replacement.
    if (!m_replaced || m_counts.added > 0)
        return;
    m_replaced = false;
    // InsertRows, not InsertAcceptedRows: ClearAll emptied the number counts, so each restored row
    // must be counted again.
    m_list.InsertRows(0, m_replacedRows);
    m_list.SetLastAppliedMessage(m_replacedLastApplied);
    m_replacedRows.clear();
}

namespace {

// None is counted as invalid, so Refused() still covers every refusal.
void CountRefusal(ImportCounts &counts, RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Duplicate: ++counts.duplicate; break;
    case RefusalReason::Excluded: ++counts.excluded; break;
    case RefusalReason::Invalid:
    case RefusalReason::None: ++counts.invalid; break;
    }
}

} // namespace

QString RefusalReasonText(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Duplicate: return QStringLiteral("duplicate");
    case RefusalReason::Excluded: return QStringLiteral("excluded");
    case RefusalReason::Invalid:
    case RefusalReason::None: break;
    }
    return QStringLiteral("invalid");
}

QString RefusedPlaceHeading(const ImportCounts &counts)
{
    return counts.byLine ? QStringLiteral("Line") : QStringLiteral("No.");
}

// e.g. 12000 refusals with 10000 kept give "12000 lines were refused. The first 10000 are listed."
QString RefusedHeadingText(const ImportCounts &counts)
{
    const int refused = counts.Refused();
    QString text = refused == 1 ? QStringLiteral("1 line was refused.")
                                : QStringLiteral("%1 lines were refused.").arg(refused);
    if (counts.refused.size() < refused)
        text += QStringLiteral(" The first %1 are listed.").arg(counts.refused.size());
    if (!counts.byLine)
        text += QStringLiteral(" \"No.\" is the number's place among the numbers read.");
    return text;
}

QString RefusedLinesText(const ImportCounts &counts)
{
    QString text = RefusedPlaceHeading(counts) + QStringLiteral("\tText\tReason\n");
    for (const RefusedLine &line : counts.refused)
        text += QString::number(line.line) + QLatin1Char('\t') + line.text + QLatin1Char('\t')
            + RefusalReasonText(line.reason) + QLatin1Char('\n');
    return text;
}

// e.g. 1 added with 1 duplicate and 2 excluded gives "Import: 1 row added, 3 refused (1 duplicate,
// 2 excluded)."
QString ImportStatusText(const ImportCounts &counts)
{
    QString text = counts.added == 1 ? QStringLiteral("Import: 1 row added")
                                     : QStringLiteral("Import: %1 rows added").arg(counts.added);
    if (counts.Refused() == 0)
        return text + QLatin1Char('.');
    QStringList reasons;
    if (counts.invalid > 0)
        reasons << QStringLiteral("%1 invalid").arg(counts.invalid);
    if (counts.duplicate > 0)
        reasons << QStringLiteral("%1 duplicate").arg(counts.duplicate);
    if (counts.excluded > 0)
        reasons << QStringLiteral("%1 excluded").arg(counts.excluded);
    return text + QStringLiteral(", %1 refused (%2).").arg(counts.Refused()).arg(reasons.join(QStringLiteral(", ")));
}

QString NothingAddedText(const ImportCounts &counts)
{
    if (counts.invalid > 0 || counts.Refused() == 0)
        return QString::fromLatin1(kNothingImportedText);
    QStringList reasons;
    if (counts.duplicate > 0)
        reasons << QStringLiteral("%1 duplicate").arg(counts.duplicate);
    if (counts.excluded > 0)
        reasons << QStringLiteral("%1 excluded").arg(counts.excluded);
    // e.g. 2 duplicate and 1 excluded give "No number was added: all 3 were already in the list or
    // on an exclusion list in force (2 duplicate, 1 excluded)."
    const QString where = counts.excluded == 0 ? QStringLiteral("already in the list")
                          : counts.duplicate == 0 ? QStringLiteral("on an exclusion list in force")
                                                  : QStringLiteral("already in the list or on an exclusion list in force");
    const QString all = counts.Refused() == 1 ? QStringLiteral("the only number was")
                                              : QStringLiteral("all %1 were").arg(counts.Refused());
    return QStringLiteral("No number was added: %1 %2 (%3).").arg(all, where, reasons.join(QStringLiteral(", ")));
}

template <typename Candidates, typename NumberOf, typename MessageOf>
int CNumberInserter::AddChecked(const Candidates &candidates, NumberOf numberOf, MessageOf messageOf,
                                const QList<qint64> *lines)
{
    // Runs once per import, on the first batch, so a file refused before any candidate leaves the
    // list untouched.
    if (m_replace && !m_replaced) {
        // Before the check: the old rows are no duplicates of the new ones.
        m_replaced = true;
        m_replacedRows = m_list.Snapshot();
        m_replacedLastApplied = m_list.LastAppliedMessage();
        m_list.ClearAll();
        // The replacement block then starts at the top of the now empty list.
        m_position = 0;
    }
    QList<RecipientRow> rows;
    rows.reserve(candidates.size());
    // Reserves room for the whole batch, so the per-candidate registrations below do not rehash
    // repeatedly.
    m_list.ExpectNewNumbers(candidates.size());
    qsizetype index = 0;
    for (const auto &candidate : candidates) {
        // Accepted numbers count at once, so a number twice in one batch is a duplicate too.
        const QString number = numberOf(candidate);
        ++m_seen;
        const qsizetype at = index++;
        // On acceptance the list has already counted the number, so the row must be inserted
        // below.
        const NumberCheck check = m_list.AcceptNewNumber(number);
        if (check.ok()) {
            rows.append({check.number, messageOf(candidate)});
        } else if (!number.trimmed().isEmpty()) { // an empty piece (a blank line) is no refused number
            const RefusalReason reason = check.refusal;
            CountRefusal(m_counts, reason);
            // Past kRefusedLinesKept the refusals are still counted but no longer listed.
            if (m_counts.refused.size() < kRefusedLinesKept)
                m_counts.refused.append(
                    {lines ? lines->value(at, m_seen) : m_lines.value(m_seen - 1, m_seen), number, reason});
        }
    }
    // A batch with nothing accepted leaves the list, the position and the composer untouched.
    if (rows.isEmpty())
        return 0;
    // Accepted rows skip recounting because AcceptNewNumber counted them already.
    m_list.InsertAcceptedRows(m_position, rows);
    m_list.RowsAddedWith(m_composer);
    // Moving the position down keeps later batches below earlier ones, in input order.
    m_position += int(rows.size());
    m_counts.added += int(rows.size());
    return int(rows.size());
}

int CNumberInserter::Add(const QStringList &candidates)
{
    return AddChecked(candidates, [](const QString &number) { return number; },
                      [this](const QString &) { return m_message; });
}

// Sets byLine so the refused list is headed "Line".
int CNumberInserter::Add(const QStringList &candidates, const QList<qint64> &lines)
{
    m_counts.byLine = true;
    return AddChecked(candidates, [](const QString &number) { return number; },
                      [this](const QString &) { return m_message; }, &lines);
}

// No line list is passed, so refusals take their place from SetLineNumbers or the running count.
int CNumberInserter::AddRows(const QList<RecipientRow> &candidates)
{
    return AddChecked(candidates, [](const RecipientRow &row) { return row.Number; },
                      [](const RecipientRow &row) { return row.Message; });
}

} // namespace velmo::messages
