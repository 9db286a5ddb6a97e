/*
 * Reads, appends and rewrites the sent items store, a UTF-16LE text of one record per line, under
 * a per-store mutex taken from CStoreLocks. LoadSentItems takes the file's size under the lock,
 * then ScanLines cuts the bytes into lines that LoadSink turns into records through
 * CSentItemReader, and the load ends with a StoreMark of device, inode and bytes read.
 * AppendSentItem formats one line with FormatSentItemLine, ends an unfinished last line first,
 * then writes and syncs. RewriteSentItems uses the mark to collect, through AppendedSince, the
 * records appended after the load, writes the rows and then those records, and returns a fresh
 * mark.
 */
#include "records/SentItems.h"

#include "platform/SystemError.h"
#include "platform/TextCodec.h"
#include "storage/CStdioFileEx.h"
#include "storage/LineBreakEscape.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::records {
using storage::CStdioFileEx;
using storage::CStoreLocks;
using storage::EscapeLineBreaks;
using storage::RewriteTextFile;
using storage::UnescapeLineBreaks;
using storage::ReadFileAt;
using storage::kLineBreakEscape;

namespace {

// BEL opens the number and the date; VT ends the number and the date.
constexpr char16_t kBel = u'\a';
constexpr char16_t kVt = u'\v';
// Bytes read per call while scanning, and the size of the one buffer ScanLines holds.
constexpr char16_t kUs = u'\x1f'; // between the status and what a newer record adds
constexpr qint64 kChunk = 4 * 1024 * 1024;

// A file descriptor closed on every way out.
struct Fd {
    Fd() = default;
    explicit Fd(int descriptor) : fd(descriptor) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // -1 means no descriptor, so a default Fd closes nothing.
    int fd = -1;
};

// Retries an open cut short by a signal; on failure returns -1 with errno left for the caller,
// which LoadSentItems checks for ENOENT.
int OpenRead(const QString &path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}


// For UTF-16 the text is size / 2 units read little-endian, so an odd last byte is ignored.
QString DecodeLine(const char *bytes, qsizetype size, bool unicode)
{
    if (!unicode)
        return platform::FromAnsi(QByteArrayView(bytes, size));
    QString text(size / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes, size / 2, text.data());
    return text;
}

// Calls `line` for every line of the bytes [begin, end) of `fd`, UTF-16LE or
// ANSI, without its LF. A line longer than kMaxSentItemLine is skipped
// without being held whole and counted in *overlong. An unfinished last line
// counts as a line.
bool ScanLines(int fd, qint64 begin, qint64 end, bool unicode, const std::function<void(const QString &)> &line,
               int *overlong, QString *error, const QString &path)
{
    const int unit = unicode ? 2 : 1;
    // The limit in bytes: 256 * 1024 units are 524288 bytes in UTF-16.
    const qsizetype capBytes = kMaxSentItemLine * unit;
    QByteArray buffer(qsizetype(kChunk), Qt::Uninitialized);
    QByteArray carry; // the start of a line that runs past the chunk
    // True from the moment a line passes the limit until its LF; nothing of it is kept meanwhile.
    bool skipping = false;
    qint64 offset = begin;
    while (offset < end) {
        qint64 want = std::min<qint64>(kChunk, end - offset);
        want -= want % unit; // an odd last byte is half a character
        if (want == 0)
            break;
        // Reads at an explicit offset, so the descriptor's own position is never used.
        const qint64 got = ReadFileAt(fd, buffer.data(), want, offset);
        if (got < 0) {
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, platform::SystemErrorText(errno));
            return false;
        }
        // The file is shorter than `end` now; what was read so far stands.
        if (got == 0)
            break;
        // An odd byte count leaves out the half unit, and `offset` moves only past whole units, so
        // the next read starts again at that byte.
        const qint64 usable = got - got % unit;
        offset += usable;
        const char *data = buffer.constData();
        qsizetype pos = 0;
        while (pos < usable) {
            qsizetype at = -1;
            // In UTF-16 a 0x0A byte is an LF only at an even distance from the line start and
            // followed by 0x00; the high byte of another character, such as the 0x0A in U+0A41
            // (bytes 41 0A), is passed over.
            for (qsizetype from = pos; from < usable;) {
                const void *hit = std::memchr(data + from, '\n', size_t(usable - from));
                if (!hit)
                    break;
                const qsizetype i = static_cast<const char *>(hit) - data;
                if (!unicode || ((i - pos) % 2 == 0 && i + 1 < usable && data[i + 1] == '\0')) {
                    at = i;
                    break;
                }
                from = i + 1;
            }
            const qsizetype stop = at < 0 ? usable : at;
            // The limit counts the carried start too: with 500000 bytes carried and a 30000-byte
            // piece, the line is dropped and counted once.
            if (!skipping && carry.size() + (stop - pos) > capBytes) {
                skipping = true;
                carry.clear();
                ++*overlong;
            }
            // No LF in the rest of the chunk: the piece waits in `carry` for the next chunk.
            if (at < 0) {
                if (!skipping)
                    carry.append(data + pos, stop - pos);
                break;
            }
            // The LF that ends a skipped line only ends the skipping; the next line is read
            // normally.
            if (skipping) {
                skipping = false;
            } else if (carry.isEmpty()) {
                line(DecodeLine(data + pos, stop - pos, unicode));
            } else {
                carry.append(data + pos, stop - pos);
                line(DecodeLine(carry.constData(), carry.size(), unicode));
                carry.clear();
            }
            // Steps past the LF, two bytes in UTF-16.
            pos = at + unit;
        }
    }
    // An unfinished last line is delivered, unless it was being skipped.
    if (!skipping && !carry.isEmpty())
        line(DecodeLine(carry.constData(), carry.size(), unicode));
    return true;
}

// A UTF-16LE text without its mark: most high bytes of the first characters
// are zero.
bool LooksLikeUtf16(int fd, qint64 size)
{
    char sample[4096];
    const qint64 got = ReadFileAt(fd, sample, std::min<qint64>(size, sizeof sample), 0);
    if (got < 4)
        return false;
    int oddZeros = 0;
    int evenZeros = 0;
    for (qint64 i = 0; i + 1 < got; i += 2) {
        evenZeros += sample[i] == 0;
        oddZeros += sample[i + 1] == 0;
    }
    // With a full 4096-byte sample (2048 units), more than 1024 high bytes must be zero and fewer
    // than 256 low bytes.
    return oddZeros * 2 > got / 2 && evenZeros * 8 < got / 2;
}

// A handful of recent texts, found again by comparison, so that dates,
// statuses and repeated messages share one text each: a million records of
// one job cost a million small records, not four million texts.
class CRecentTexts {
public:
    // A linear search over the 16 kept texts; on a miss the oldest slot is overwritten by the new
    // text, which is then shared by the records that repeat it.
    QString Take(QStringView text)
    {
        for (const QString &known : m_recent)
            if (known.size() == text.size() && QStringView(known) == text)
                return known;
        QString made = text.toString();
        m_recent[m_next] = made;
        m_next = (m_next + 1) % kKept;
        return made;
    }

private:
    static constexpr int kKept = 16;
    QString m_recent[kKept];
    int m_next = 0;
};

// Drops every BEL and VT wherever they stand; a text without any comes back as it is.
QString WithoutMarks(QStringView text)
{
    if (!text.contains(QChar(kBel)) && !text.contains(QChar(kVt)))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != QChar(kBel) && c != QChar(kVt))
            out += c;
    return out;
}

// Unknown, and any value not listed, writes 'U'.
char OutcomeCodeOf(SentItemOutcome outcome)
{
    switch (outcome) {
    case SentItemOutcome::Sent: return 'S';
    case SentItemOutcome::Failed: return 'F';
    case SentItemOutcome::Unknown: break;
    }
    return 'U';
}

// "HH:mm:ss" taken apart by hand: a load reads a million of these.
QTime ParseTime(QStringView text)
{
    // Only the exact "HH:mm:ss" form is read, e.g. "14:05:09" gives 14, 5 and 9; any other length
    // or a non-digit gives an invalid time.
    if (text.size() != 8 || text[2] != u':' || text[5] != u':')
        return {};
    int value[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part)
        for (int i = 0; i < 2; ++i) {
            const char16_t c = text[part * 3 + i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            value[part] = value[part] * 10 + (c - u'0');
        }
    return QTime(value[0], value[1], value[2]); // invalid for 25:00:00 and the like
}

// The end a newer record puts after its status: time US port US code. False
// (and nothing set) unless all three read back, so a status that happens to
// hold a US stays words.
bool ParseRecordEnd(QStringView end, SentItemRecord &record)
{
    // `end` is what follows the first US of the status. For "14:05:09" US "3" US "S" the US stand
    // at 8 and 10 and the size is 12, one code unit after the second US.
    const qsizetype first = end.indexOf(QChar(kUs));
    const qsizetype second = first < 0 ? -1 : end.indexOf(QChar(kUs), first + 1);
    if (second < 0 || second + 2 != end.size())
        return false;
    const QTime time = ParseTime(end.first(first));
    bool ok = false;
    const int port = end.sliced(first + 1, second - first - 1).toInt(&ok);
    // A port that is not a number, or is negative, makes the whole end fail.
    if (!time.isValid() || !ok || port < 0)
        return false;
    const char16_t code = end.back().unicode();
    if (code == u'S')
        record.Outcome = SentItemOutcome::Sent;
    else if (code == u'F')
        record.Outcome = SentItemOutcome::Failed;
    else if (code == u'U')
        record.Outcome = SentItemOutcome::Unknown;
    else
        return false;
    record.Time = time;
    record.Port = port;
    return true;
}

// The reading rules of one line, on views of it; only the fields that are
// kept are made into texts.
class CSentItemReader {
public:
    // The line is taken by value so that unescaping can replace it.
    bool Parse(QString line, SentItemRecord &record, bool *damaged)
    {
        if (damaged)
            *damaged = false;
        if (line.contains(kLineBreakEscape))
            line = UnescapeLineBreaks(line);
        // Trimming also removes the CR that ScanLines leaves before each LF.
        const QStringView text = QStringView(line).trimmed();
        if (text.isEmpty())
            return false;
        const qsizetype vt = text.indexOf(QChar(kVt));
        // Neither mark anywhere: text that is no record, told apart from blank lines through
        // *damaged.
        if (vt < 0 && !text.contains(QChar(kBel))) {
            if (damaged)
                *damaged = true;
            return false;
        }
        // The number is all before the first VT, or the whole line when no VT, with one leading
        // BEL dropped.
        QStringView number = (vt < 0 ? text : text.first(vt)).trimmed();
        if (number.startsWith(QChar(kBel)))
            number = number.sliced(1);
        record.Number = WithoutMarks(number.trimmed());
        // A line without a number is dropped without counting as damaged.
        if (record.Number.isEmpty())
            return false;
        const QStringView rest = vt < 0 ? QStringView() : text.sliced(vt + 1);
        // The last BEL opens the date: the tail is BEL, the ten characters of "dd/MM/yyyy" and VT,
        // 12 units, with the status after them; the marks held in `date` are stripped below.
        const qsizetype bel = rest.lastIndexOf(QChar(kBel));
        QStringView message = rest;
        QStringView date;
        QStringView status;
        if (bel >= 0) {
            const QStringView tail = rest.sliced(bel);
            date = tail.first(std::min<qsizetype>(12, tail.size()));
            status = tail.size() > 12 ? tail.sliced(12) : QStringView();
            message = rest.first(bel);
        }
        // The ring is searched with the raw text, so a repeated message finds its shared copy
        // before any marks inside it are removed.
        record.Message = m_messages.Take(message);
        if (record.Message.contains(QChar(kBel)) || record.Message.contains(QChar(kVt)))
            record.Message = WithoutMarks(record.Message);
        record.Date = m_dates.Take(date);
        if (record.Date.contains(QChar(kBel)) || record.Date.contains(QChar(kVt)))
            record.Date = m_dates.Take(WithoutMarks(record.Date));
        // Cleared first, so an old line leaves no time and no port in the caller's record.
        record.Time = QTime();
        record.Port = 0;
        const qsizetype us = status.indexOf(QChar(kUs));
        // Only an end that reads back whole cuts the status short; otherwise the whole status
        // stays words and the outcome comes from them.
        if (us >= 0 && ParseRecordEnd(status.sliced(us + 1), record)) {
            status = status.first(us);
        } else {
            record.Outcome = OutcomeOfOldStatus(status);
        }
        record.Status = m_statuses.Take(status);
        return true;
    }

private:
    // One ring per field, so repeats of one field do not push out those of another.
    CRecentTexts m_messages;
    CRecentTexts m_dates;
    CRecentTexts m_statuses;
};

// Keeps each record that parses; only lines that Parse flags add to the damaged count, and blank
// or number-less lines just vanish.
struct LoadSink {
    LoadSink(QList<SentItemRecord> &into, int &damagedLines) : rows(into), damaged(damagedLines) {}
    QList<SentItemRecord> &rows;
    int &damaged;
    CSentItemReader reader;

    void operator()(const QString &text)
    {
        SentItemRecord record;
        bool bad = false;
        if (!reader.Parse(text, record, &bad)) {
            damaged += bad;
            return;
        }
        rows.append(std::move(record));
    }
};

QString NotWritten(const QString &path, int code)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(path, platform::SystemErrorText(code));
}

// Under the store's lock: the records appended since the load of `mark`.
QList<SentItemRecord> AppendedSince(const QString &store, const StoreMark &mark)
{
    // Nothing is merged without a valid mark, when the store cannot be opened, belongs to another
    // file (device or inode differ), or has not grown.
    QList<SentItemRecord> rows;
    if (!mark.valid)
        return rows;
    Fd file{OpenRead(store)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0)
        return rows;
    // Another writer replaced the file: what it holds is not ours to merge.
    if (quint64(info.st_dev) != mark.device || quint64(info.st_ino) != mark.inode || info.st_size <= mark.size)
        return rows;
    int damaged = 0;
    int overlong = 0;
    QString error;
    LoadSink sink{rows, damaged};
    // An odd mark was half a character; the append that followed completed it.
    ScanLines(file.fd, mark.size + mark.size % 2, info.st_size, true, std::ref(sink), &overlong, &error, store);
    return rows;
}

} // namespace

QString SentItemDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// Digits are checked one by one; a non-digit sends the text to the general reader below.
QDate ParseSentItemDate(const QString &text)
{
    // The export reads a million of these; the usual form is taken apart
    // by hand, anything else goes through the general reader.
    if (text.size() == 10 && text[2] == QLatin1Char('/') && text[5] == QLatin1Char('/')) {
        int value[3] = {0, 0, 0};
        bool digits = true;
        const int from[3] = {0, 3, 6};
        const int length[3] = {2, 2, 4};
        for (int part = 0; part < 3 && digits; ++part)
            for (int i = 0; i < length[part]; ++i) {
                const char16_t c = text[from[part] + i].unicode();
                if (c < u'0' || c > u'9') {
                    digits = false;
                    break;
                }
                value[part] = value[part] * 10 + (c - u'0');
            }
        if (digits)
            return QDate(value[2], value[1], value[0]); // invalid for 31/02 and the like
    }
    // The general reader takes the same form with blanks around it; anything else gives an invalid
    // date.
    return QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
}

SentItemOutcome OutcomeOfOldStatus(QStringView status)
{
    // Only this exact text, case and full stop included, counts as sent.
    if (status == QLatin1String(kSentSuccessfullyText))
        return SentItemOutcome::Sent;
    if (status.contains(QLatin1String("Error")) || status.startsWith(QLatin1String("Not sent")))
        return SentItemOutcome::Failed;
    return SentItemOutcome::Unknown;
}

// A negative port is stored as 0 and the milliseconds of `when` are dropped.
SentItemRecord NewSentItem(const QString &number, const QString &message, const QString &status,
                           SentItemOutcome outcome, int port, const QDateTime &when)
{
    const QTime time = when.time();
    // Whole seconds: what the store keeps is what the window shows.
    return {number, message, SentItemDate(when.date()), status, outcome,
            QTime(time.hour(), time.minute(), time.second()), std::max(port, 0)};
}

QString SentItemTimeText(const SentItemRecord &record)
{
    return record.Time.isValid() ? record.Time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString SentItemDeviceText(const SentItemRecord &record)
{
    // Port 3 gives "COM3"; 0 or less gives an empty text.
    return record.Port > 0 ? QStringLiteral("COM%1").arg(record.Port) : QString();
}

QString FormatSentItemLine(const SentItemRecord &record)
{
    // A record read from an old line has no time and is written back as it was.
    const bool withEnd = record.Time.isValid();
    // The 20 spare units cover the four marks and the end of time, port and code.
    QString line;
    line.reserve(record.Number.size() + record.Message.size() + record.Date.size() + record.Status.size() + 20);
    line += QChar(kBel);
    line += record.Number;
    line += QChar(kVt);
    line += record.Message;
    line += QChar(kBel);
    line += record.Date;
    line += QChar(kVt);
    // The status goes out untouched and with no end, so the line reads back as an old record
    // again.
    if (!withEnd) {
        line += record.Status;
        return EscapeLineBreaks(line);
    }
    QString status = record.Status;
    // A US left in the status would be the first US read back and spoil the end, so it becomes a
    // blank.
    status.replace(QChar(kUs), QLatin1Char(' '));
    line += status;
    line += QChar(kUs);
    line += SentItemTimeText(record);
    line += QChar(kUs);
    line += QString::number(std::max(record.Port, 0));
    line += QChar(kUs);
    line += QLatin1Char(OutcomeCodeOf(record.Outcome));
    // Line breaks are escaped over the whole line, so no field can end the line early.
    return EscapeLineBreaks(line);
}

// A fresh reader per call: nothing is shared with texts of earlier calls.
bool ParseSentItemLine(QString line, SentItemRecord &record, bool *damaged)
{
    return CSentItemReader().Parse(std::move(line), record, damaged);
}

QString DamageReport(const SentItemsLoad &load, const QString &store)
{
    // Only the file's name appears in the message, not its folder.
    const QString name = QFileInfo(store).fileName();
    QString text = QStringLiteral("The sent items file \"%1\" is damaged; it is shown as far as it could be read.")
                       .arg(name);
    // Overlong lines arrive here inside damagedLines, as LoadSentItems adds them.
    if (load.damagedLines > 0)
        text += QStringLiteral("\n\n%1 line(s) of it are not records and are not shown.").arg(load.damagedLines);
    if (load.notUnicode)
        text += QStringLiteral("\n\nIt is not a Unicode text file, so no sent item can be added to it.");
    if (load.oddLength)
        text += QStringLiteral("\n\nIts last byte is half a character and is not shown.");
    text += QStringLiteral("\n\nThe file is left as it is unless you change the list; then the old file is kept "
                           "as \"%1.damaged\".")
                .arg(name);
    return text;
}

bool AppendSentItem(CStoreLocks &locks, const QString &store, const SentItemRecord &record, QString *error)
{
    // Formatted before the lock, so the lock is held only for the file work.
    const QString line = FormatSentItemLine(record);
    QMutexLocker lock(&locks.For(store));
    CStdioFileEx file;
    if (!file.Open(store, CStdioFileEx::modeCreate | CStdioFileEx::modeNoTruncate | CStdioFileEx::modeWrite
                              | CStdioFileEx::typeUnicode | CStdioFileEx::modePrivate)) {
        if (error)
            *error = file.ErrorString();
        return false;
    }
    // A store cut short by a crash or another program ends inside a line; the
    // new record must not be glued to it.
    bool endLine = false;
    {
        // A second descriptor reads the current end, whatever the open above did.
        Fd tail{OpenRead(store)};
        struct stat info {};
        // A store of at most 2 bytes has no line to end.
        if (tail.fd >= 0 && ::fstat(tail.fd, &info) == 0 && info.st_size > 2) {
            // An odd length gets one zero byte to complete the half character, e.g. 101 bytes
            // become 102, then a fresh LF is written before the record.
            if (info.st_size % 2 != 0) {
                const int raw = ::open(QFile::encodeName(store).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                const char zero = 0;
                const bool padded = raw >= 0 && ::write(raw, &zero, 1) == 1;
                const int code = errno;
                if (raw >= 0)
                    ::close(raw);
                if (!padded) {
                    if (error)
                        *error = NotWritten(store, code);
                    return false;
                }
                endLine = true;
            } else {
                char last[2] = {};
                // An even store ends its last line only when its last unit is LF (bytes 0A 00); a
                // failed read also counts as unfinished.
                endLine = ReadFileAt(tail.fd, last, 2, info.st_size - 2) != 2 || last[0] != '\n' || last[1] != '\0';
            }
        }
    }
    // The line end and the record go out in one write.
    const bool written = file.WriteString(endLine ? QLatin1Char('\n') + line + QLatin1Char('\n')
                                                  : line + QLatin1Char('\n'));
    // On the disk before the row counts as recorded: a power cut after this
    // cannot take the record back.
    const bool synced = written && file.SyncToDisk();
    // Closed even after a failed write, so the descriptor never stays open.
    const bool closed = file.Close();
    if (!(written && synced && closed)) {
        if (error)
            *error = file.ErrorString();
        return false;
    }
    return true;
}

QString SentItemsWriteProblem(CStoreLocks &locks, const QString &store)
{
    QMutexLocker lock(&locks.For(store));
    struct stat info {};
    // Notes whether the store existed before the open, which may create it.
    const bool existed = ::lstat(QFile::encodeName(store).constData(), &info) == 0;
    CStdioFileEx file;
    if (!file.Open(store, CStdioFileEx::modeCreate | CStdioFileEx::modeNoTruncate | CStdioFileEx::modeWrite
                              | CStdioFileEx::typeUnicode | CStdioFileEx::modePrivate))
        return file.ErrorString();
    file.Close();
    // Removes only a file this check itself created.
    if (!existed)
        QFile::remove(store);
    return QString();
}

QString SentItemsUnsavedText(const QString &problem)
{
    return QStringLiteral("Sent items cannot be saved: %1").arg(problem);
}

SentItemsLoad LoadSentItems(CStoreLocks &locks, const QString &store)
{
    SentItemsLoad load;
    Fd file;
    struct stat info {};
    {
        // Appends finish under this lock, so the size seen here ends a line.
        QMutexLocker lock(&locks.For(store));
        // Only the open and the size are under the lock; the scan below runs without it and reads
        // no further than that size.
        file.fd = OpenRead(store);
        if (file.fd < 0) {
            if (errno == ENOENT)
                load.missing = true;
            else
                load.error = QStringLiteral("Cannot open \"%1\": %2").arg(store, platform::SystemErrorText(errno));
            return load;
        }
        // A folder is reported with the text of EISDIR, whatever fstat left in errno.
        if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            load.error = QStringLiteral("Cannot read \"%1\": %2")
                             .arg(store, platform::SystemErrorText(S_ISDIR(info.st_mode) ? EISDIR : errno));
            return load;
        }
    }
    const qint64 size = info.st_size;
    char head[2] = {};
    // The mark is the bytes FF FE.
    const bool marked = size >= 2 && ReadFileAt(file.fd, head, 2, 0) == 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE;
    bool unicode = marked;
    // No mark in a non-empty store: flagged, and read as UTF-16 only when the sample looks like
    // it, else as ANSI; an empty store is not flagged.
    if (!marked && size > 0) {
        load.notUnicode = true;
        unicode = LooksLikeUtf16(file.fd, size);
    }
    // An odd length counts as damage only when read as UTF-16.
    load.oddLength = unicode && size % 2 != 0;
    int overlong = 0;
    LoadSink sink{load.rows, load.damagedLines};
    // Reading starts after the mark when there is one.
    if (!ScanLines(file.fd, marked ? 2 : 0, size, unicode, std::ref(sink), &overlong, &load.error, store)) {
        // A read failure gives no rows, only the error.
        load.rows.clear();
        return load;
    }
    load.damagedLines += overlong;
    // The mark covers the whole size read, so a later rewrite merges only what came after it.
    load.mark = {true, quint64(info.st_dev), quint64(info.st_ino), size};
    return load;
}

bool RewriteSentItems(CStoreLocks &locks, const QString &store, const QList<SentItemRecord> &rows,
                      StoreMark *mark, QString *error, bool keepDamagedCopy)
{
    QMutexLocker lock(&locks.For(store));
    // Collected before the rewrite replaces the file, while its device, inode and size still match
    // the mark.
    const QList<SentItemRecord> appended = AppendedSince(store, mark ? *mark : StoreMark());
    if (keepDamagedCopy && QFile::exists(store)) {
        const QString copy = store + QStringLiteral(".damaged");
        // The old copy is removed first, since a hard link cannot replace an existing file;
        // copying is the fallback where linking fails.
        QFile::remove(copy);
        if (::link(QFile::encodeName(store).constData(), QFile::encodeName(copy).constData()) != 0
            && !QFile::copy(store, copy)) {
            *error = QStringLiteral("Cannot keep a copy of the damaged file \"%1\"; it was left as it is.").arg(store);
            return false;
        }
    }
    // Counts the bytes of the new file up to the end of `rows`, starting with the 2-byte mark.
    qint64 rowsEnd = 2; // the mark
    const bool written = RewriteTextFile(
        store, true,
        [&rows, &appended, &rowsEnd](CStdioFileEx &file) {
            // The caller's rows first, then the records appended since the load.
            for (const QList<SentItemRecord> *list : {&rows, &appended}) {
                for (const SentItemRecord &row : *list) {
                    const QString line = FormatSentItemLine(row);
                    if (!file.WriteString(line + QLatin1Char('\n')))
                        return false;
                    // "\n" goes out as CR LF, or as LF after a CR of its own.
                    if (list == &rows)
                        rowsEnd += 2 * (line.size() + (line.endsWith(QLatin1Char('\r')) ? 1 : 2));
                }
            }
            return true;
        },
        error, platform::NewFileAccess::OwnerOnly);
    if (written && mark) {
        struct stat info {};
        *mark = StoreMark();
        if (::stat(QFile::encodeName(store).constData(), &info) == 0)
            *mark = {true, quint64(info.st_dev), quint64(info.st_ino), rowsEnd};
    }
    return written;
}

} // namespace velmo::records
