/*
 * Reads a store line by line whatever its encoding, and appends Unicode records to it.
 * ReadStoreLines peeks at the head: a mark, or enough zero high bytes, sends the file to
 * ReadUtf16Lines, which decodes chunks itself; anything else goes to CStdioFileEx. AppendStoreText
 * first lets EndWithWholeLine mend the tail.
 */
#include "storage/StoreText.h"

#include "storage/CStdioFileEx.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::storage {
namespace {

constexpr qint64 kChunk = 64 * 1024;

bool HasMark(const QByteArray &head)
{
    return head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE;
}

// Text without the mark whose odd bytes are mostly zero is UTF-16LE: ANSI
// and UTF-8 text never hold a zero byte.
bool LooksLikeUtf16(const QByteArray &head)
{
    qsizetype zeros = 0;
    const qsizetype pairs = head.size() / 2;
    for (qsizetype i = 1; i < head.size(); i += 2)
        zeros += head[i] == '\0';
    // At least a quarter of the pairs need a zero high byte: a full 4096-byte head has 2048 pairs
    // and needs 512. pairs > 0 keeps a head under two bytes out.
    return pairs > 0 && zeros * 4 >= pairs;
}

// Collects one line of UTF-16 text, leaving out what is beyond the limit.
class CLineCollector {
public:
    void Append(const char16_t *units, qsizetype count)
    {
        // Once a line passes kMaxStoreLine, its text is freed and further pieces are ignored until
        // Finish.
        if (m_overflow || count == 0)
            return;
        if (m_line.size() + count > kMaxStoreLine) {
            m_overflow = true;
            m_line = QString();
            return;
        }
        m_line.append(QStringView(units, count));
    }
    bool Empty() const { return m_line.isEmpty() && !m_overflow; }
    // Hands the line on; false when `take` asked to stop.
    bool Finish(const std::function<bool(const QString &)> &take, StoreReadStats &stats)
    {
        const bool overflow = m_overflow;
        m_overflow = false;
        if (overflow) {
            ++stats.droppedLines;
            return true;
        }
        if (m_line.endsWith(QLatin1Char('\r')))
            m_line.chop(1);
        ++stats.lines;
        const bool go = take(m_line);
        m_line.clear();
        return go;
    }

private:
    QString m_line;
    bool m_overflow = false;
};

bool ReadUtf16Lines(QFile &file, qint64 start, const std::function<bool(const QString &)> &take, QString *error,
                    StoreReadStats &stats)
{
    // start is 2 to skip the mark, or 0 for a file judged UTF-16 without one.
    if (!file.seek(start)) {
        *error = QStringLiteral("Cannot read \"%1\": %2").arg(file.fileName(), file.errorString());
        return false;
    }
    CLineCollector line;
    QByteArray chunk;
    QByteArray carry; // an odd byte left from the previous chunk
    QString units;
    for (;;) {
        chunk = file.read(kChunk);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                *error = QStringLiteral("Cannot read \"%1\": %2").arg(file.fileName(), file.errorString());
                return false;
            }
            break;
        }
        // A carried odd byte goes first, keeping units aligned: 65536 bytes plus the carried one
        // make 65537, and the new last byte is carried on.
        if (!carry.isEmpty()) {
            chunk.prepend(carry);
            carry.clear();
        }
        if (chunk.size() % 2) {
            carry = chunk.right(1);
            chunk.chop(1);
        }
        const qsizetype count = chunk.size() / 2;
        units.resize(count);
        qFromLittleEndian<char16_t>(chunk.constData(), count, units.data());
        const char16_t *u = reinterpret_cast<const char16_t *>(units.constData());
        qsizetype run = 0;
        for (qsizetype i = 0; i < count; ++i) {
            // U+FEFF splits the run without ending the line, so each such unit is left out of the
            // text.
            if (u[i] != u'\n' && u[i] != 0xFEFF)
                continue;
            line.Append(u + run, i - run);
            run = i + 1;
            // take returning false stops the read, which still counts as success.
            if (u[i] == u'\n' && !line.Finish(take, stats))
                return true;
        }
        // The tail of the chunk belongs to a line that goes on in the next chunk.
        line.Append(u + run, count - run);
    }
    stats.oddLastByte = !carry.isEmpty();
    // A last line without LF is still handed on; a file ending in LF yields no extra empty line.
    if (!line.Empty())
        line.Finish(take, stats);
    return true;
}

// CStdioFileEx returns lines over 4096 bytes in pieces, each counted as a line. ReadString is
// false both at the end and on an error; Open cleared ErrorString, so a non-empty one tells the
// two apart.
bool ReadAnsiLines(const QString &path, const std::function<bool(const QString &)> &take, QString *error,
                   StoreReadStats &stats)
{
    CStdioFileEx file;
    if (!file.Open(path, CStdioFileEx::modeRead)) {
        *error = file.ErrorString();
        return false;
    }
    QString line;
    while (file.ReadString(line)) {
        ++stats.lines;
        if (!take(line))
            return true;
    }
    if (!file.ErrorString().isEmpty()) {
        *error = file.ErrorString();
        return false;
    }
    return true;
}

bool WriteAllBytes(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t r = ::write(fd, data, size);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        data += r;
        size -= size_t(r);
    }
    return true;
}

// Makes a Unicode store end at a whole line before a record is added.
bool EndWithWholeLine(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // CStdioFileEx makes a missing store
    auto fail = [&](const QString &what) {
        *error = QStringLiteral("%1 \"%2\": %3").arg(what, path, platform::SystemErrorText(errno));
        ::close(fd);
        return false;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(QStringLiteral("Cannot read"));
    qint64 size = info.st_size;
    if (size < 2) {
        ::close(fd);
        return true; // empty, or too short to be a store: CStdioFileEx judges it
    }
    unsigned char head[2] = {};
    if (::pread(fd, head, 2, 0) != 2)
        return fail(QStringLiteral("Cannot read"));
    if (head[0] != 0xFF || head[1] != 0xFE) {
        ::close(fd);
        return true; // not Unicode: CStdioFileEx refuses it with its own text
    }
    // E.g. size 7 (the mark, two units and a byte) gets one zero byte, making 8.
    if (size % 2) {
        // The stray byte becomes the low half of a code unit.
        if (!WriteAllBytes(fd, "\0", 1))
            return fail(QStringLiteral("Cannot write"));
        ++size;
    }
    unsigned char last[2] = {};
    if (size > 2) {
        if (::pread(fd, last, 2, off_t(size - 2)) != 2)
            return fail(QStringLiteral("Cannot read"));
        // When the last unit is not 0A 00, CR LF is appended as 0D 00 0A 00, so the next record
        // starts a new line. A file holding the mark alone needs nothing.
        if (!(last[0] == '\n' && last[1] == 0) && !WriteAllBytes(fd, "\r\0\n\0", 4))
            return fail(QStringLiteral("Cannot write"));
    }
    ::close(fd);
    return true;
}

} // namespace

bool ReadStoreLines(const QString &path, const std::function<bool(const QString &line)> &take, QString *error,
                    StoreReadStats *stats)
{
    StoreReadStats local;
    StoreReadStats &counts = stats ? *stats : local;
    counts = StoreReadStats();
    error->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // The head is only peeked: ReadUtf16Lines seeks back to offset 2 or 0.
    const QByteArray head = file.read(4096);
    if (HasMark(head))
        return ReadUtf16Lines(file, 2, take, error, counts);
    if (LooksLikeUtf16(head))
        return ReadUtf16Lines(file, 0, take, error, counts);
    file.close();
    return ReadAnsiLines(path, take, error, counts);
}

bool AppendStoreText(const QString &path, const QString &text, QString *error)
{
    error->clear();
    if (!EndWithWholeLine(path, error))
        return false;
    CStdioFileEx file;
    // No truncation and Unicode writing: Open refuses an existing ANSI store, and a new or empty
    // one gets the mark; a new one is created with mode 0600.
    if (!file.Open(path, CStdioFileEx::modeCreate | CStdioFileEx::modeNoTruncate | CStdioFileEx::modeWrite
                             | CStdioFileEx::typeUnicode | CStdioFileEx::modePrivate)) {
        *error = file.ErrorString();
        return false;
    }
    // text is written as given, each LF as CR LF; Close flushes it and reports a failed write.
    if (!file.WriteString(text) || !file.Close()) {
        *error = file.ErrorString();
        return false;
    }
    return true;
}

} // namespace velmo::storage
