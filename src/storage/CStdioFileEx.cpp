/*
 * Reads and writes line-based text files through a raw POSIX descriptor, as UTF-16LE with the FF
 * FE mark or as ANSI. Open fixes the access, reads the first two bytes to learn the file's
 * encoding, and refuses an append that would mix the two. WriteString turns text into bytes in
 * m_writeBuffer, each LF becoming CR LF, and Flush writes them out. Reads use pread at m_readPos
 * into a fixed buffer, so they never move the appending write offset. The first ReadString picks
 * the decoder from the mark.
 */
#include "storage/CStdioFileEx.h"

#include "platform/SystemError.h"
#include "platform/TextCodec.h"
#include "storage/StoreFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::storage {
namespace {

// Size of the read buffer, and the fill level at which WriteString flushes.
constexpr qsizetype kBufferSize = 64 * 1024;
// An ANSI line longer than this comes back in pieces (the old line buffer).
constexpr qsizetype kMaxAnsiLine = 4096;

bool StartsWithMark(const char *bytes)
{
    return static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}


// units counts UTF-16 code units, so bytes must hold 2 × units bytes; the conversion gives the
// same text on any host byte order.
QString FromUtf16Le(const char *bytes, qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes, units, text.data());
    return text;
}

} // namespace

CStdioFileEx::CStdioFileEx() = default;

CStdioFileEx::~CStdioFileEx()
{
    Close();
}

void CStdioFileEx::Fail(const QString &what, int error)
{
    // Keeps the reason for ErrorString, e.g. Cannot open "/x/y": followed by the system's text for
    // the error.
    m_error = QStringLiteral("%1 \"%2\": %3").arg(what, m_path, platform::SystemErrorText(error));
}

bool CStdioFileEx::Open(const QString &path, unsigned flags)
{
    // Closing first flushes and releases any file this object still had, before the state below is
    // reset for the new one.
    Close();
    m_path = path;
    m_error.clear();
    m_canWrite = flags & modeWrite;
    m_canRead = (flags & modeRead) || !m_canWrite;
    m_writeUnicode = flags & typeUnicode;
    m_unicodeFile = m_needMark = m_lastWasCR = false;
    m_readStarted = m_readUnicode = m_readAtEnd = false;
    m_readPos = 0;
    m_bufBegin = m_bufEnd = 0;
    m_writeBuffer.clear();

    const bool create = flags & modeCreate;
    // Only a create for writing empties the file: modeCreate with modeRead alone, or with
    // modeNoTruncate, keeps the contents.
    const bool truncate = create && m_canWrite && !(flags & modeNoTruncate);
    // Writing needs read access too: the first bytes tell whether appending
    // would mix Unicode and ANSI text. Writes always go to the end.
    int openFlags = O_CLOEXEC | (m_canWrite ? O_RDWR | O_APPEND : O_RDONLY);
    if (create)
        openFlags |= O_CREAT;
    if (truncate)
        openFlags |= O_TRUNC;

    const QByteArray encoded = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(encoded.constData(), openFlags, (flags & modePrivate) ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(QStringLiteral("Cannot open"), errno);
        return false;
    }

    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        Fail(QStringLiteral("Cannot open"), error);
        return false;
    }
    char head[2] = {};
    // A file under two bytes cannot hold the mark and is not read.
    const qint64 headSize = info.st_size >= 2 ? ReadFileAt(fd, head, 2, 0) : 0;
    if (headSize < 0) {
        const int error = errno;
        ::close(fd);
        Fail(QStringLiteral("Cannot read"), error);
        return false;
    }
    m_unicodeFile = headSize == 2 && StartsWithMark(head);

    // The mixing check is made for non-empty files only; an empty one takes whichever encoding is
    // written. On refusal the descriptor is closed before any byte is written.
    if (m_canWrite && info.st_size > 0) {
        if (m_writeUnicode && !m_unicodeFile) {
            ::close(fd);
            m_error = QStringLiteral("Cannot add Unicode text to \"%1\": it is not a Unicode text file; it was left unchanged.")
                          .arg(path);
            return false;
        }
        if (!m_writeUnicode && m_unicodeFile) {
            ::close(fd);
            m_error = QStringLiteral("Cannot add ANSI text to \"%1\": it is a Unicode text file; it was left unchanged.")
                          .arg(path);
            return false;
        }
    }
    // st_size is taken after O_TRUNC, so a truncated file also gets the mark on its first Unicode
    // write.
    m_needMark = m_canWrite && m_writeUnicode && info.st_size == 0;
    m_fd = fd;
    return true;
}

bool CStdioFileEx::Close()
{
    if (m_fd < 0)
        return true;
    // The descriptor is closed even when the flush failed; a close error is reported only when the
    // flush succeeded, so the first error stays in m_error.
    bool ok = Flush();
    if (::close(m_fd) != 0 && ok) {
        Fail(QStringLiteral("Cannot write"), errno);
        ok = false;
    }
    m_fd = -1;
    m_readBuffer = QByteArray();
    m_writeBuffer = QByteArray();
    return ok;
}

// Writes the whole buffer, going on after short writes and EINTR; a write of zero bytes counts as
// EIO. On failure the buffered bytes are dropped, so they are not written again later.
bool CStdioFileEx::Flush()
{
    const char *data = m_writeBuffer.constData();
    qsizetype left = m_writeBuffer.size();
    while (left > 0) {
        const ssize_t r = ::write(m_fd, data, size_t(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            Fail(QStringLiteral("Cannot write"), r < 0 ? errno : EIO);
            m_writeBuffer.clear();
            return false;
        }
        data += r;
        left -= r;
    }
    m_writeBuffer.truncate(0); // keeps the allocation for the next batch
    m_readAtEnd = false; // a reader of the same file may now find more
    return true;
}

bool CStdioFileEx::SyncToDisk()
{
    if (m_fd < 0)
        return false;
    if (!Flush())
        return false;
    if (::fdatasync(m_fd) != 0) {
        Fail(QStringLiteral("Cannot write"), errno);
        return false;
    }
    return true;
}

bool CStdioFileEx::WriteString(const QString &text)
{
    if (m_fd < 0 || !m_canWrite) {
        m_error = QStringLiteral("Cannot write \"%1\": the file is not open for writing").arg(m_path);
        return false;
    }
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    // Writing into an empty Unicode file starts it with the mark, even for an
    // empty text: that is how an empty store is made.
    if (m_writeUnicode && m_needMark) {
        m_writeBuffer.append("\xFF\xFE", 2);
        m_needMark = false;
        m_unicodeFile = true;
    }
    if (n == 0)
        return true;

    if (m_writeUnicode) {
        const qsizetype start = m_writeBuffer.size();
        m_writeBuffer.resize(start + n * 4); // worst case: every character is a lone LF
        char *out = m_writeBuffer.data() + start;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = src[i];
            // E.g. a, LF, b gives 61 00 0D 00 0A 00 62 00; CR then LF gives 0D 00 0A 00 with no
            // second CR, also when the CR ended the previous call.
            if (c == u'\n' && !m_lastWasCR) {
                *out++ = '\r';
                *out++ = '\0';
            }
            *out++ = char(c & 0xFF);
            *out++ = char(c >> 8);
            m_lastWasCR = c == u'\r';
        }
        m_writeBuffer.truncate(out - m_writeBuffer.constData());
    } else {
        // Encode the runs between line breaks straight into the buffer.
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (src[i] != u'\n')
                continue;
            // Each LF sends the run before it through AppendAnsi and adds CR LF, or only LF when a
            // CR came just before, taken from the run or, at the start of the text, from the
            // previous call.
            platform::AppendAnsi(m_writeBuffer, QStringView(src + run, i - run));
            // E.g. x CR LF y: the run x CR is encoded, then the LF alone, giving x CR LF y
            // unchanged.
            const bool afterCR = i > run ? src[i - 1] == u'\r' : m_lastWasCR;
            m_writeBuffer.append(afterCR ? "\n" : "\r\n");
            m_lastWasCR = false;
            run = i + 1;
        }
        if (run < n) {
            platform::AppendAnsi(m_writeBuffer, QStringView(src + run, n - run));
            m_lastWasCR = src[n - 1] == u'\r';
        }
    }

    // Smaller writes stay buffered until a later batch reaches 64 KiB, or until Close, SyncToDisk
    // or ReadString flushes.
    if (m_writeBuffer.size() >= kBufferSize)
        return Flush();
    return true;
}

// Returns true without reading when enough bytes are buffered or the end was seen. Otherwise it
// moves unread bytes to the front and fills the rest from m_readPos. True does not promise wanted
// bytes: callers check what is available.
bool CStdioFileEx::FillReadBuffer(qsizetype wanted)
{
    if (m_bufEnd - m_bufBegin >= wanted || m_readAtEnd)
        return true;
    if (m_readBuffer.size() != kBufferSize)
        m_readBuffer.resize(kBufferSize);
    char *data = m_readBuffer.data();
    const qsizetype kept = m_bufEnd - m_bufBegin;
    if (kept > 0 && m_bufBegin > 0)
        std::memmove(data, data + m_bufBegin, size_t(kept));
    m_bufBegin = 0;
    m_bufEnd = kept;
    const qint64 got = ReadFileAt(m_fd, data + m_bufEnd, kBufferSize - m_bufEnd, m_readPos);
    if (got < 0) {
        Fail(QStringLiteral("Cannot read"), errno);
        return false;
    }
    m_bufEnd += got;
    m_readPos += got;
    // A short read marks the end until Flush clears it after writing more.
    if (m_bufEnd < kBufferSize)
        m_readAtEnd = true;
    return true;
}

// Checks the mark on the file as it is now, since writes through this object may have added it
// after Open; reading starts past the mark's two bytes.
void CStdioFileEx::StartReading()
{
    m_readStarted = true;
    char head[2] = {};
    m_readUnicode = ReadFileAt(m_fd, head, 2, 0) == 2 && StartsWithMark(head);
    m_readPos = m_readUnicode ? 2 : 0;
    if (m_readUnicode)
        m_unicodeFile = true;
}

bool CStdioFileEx::ReadString(QString &line)
{
    if (m_fd < 0 || !m_canRead) {
        m_error = QStringLiteral("Cannot read \"%1\": the file is not open for reading").arg(m_path);
        return false;
    }
    if (!m_writeBuffer.isEmpty() && !Flush())
        return false;
    if (!m_readStarted)
        StartReading();
    return m_readUnicode ? ReadUnicodeLine(line) : ReadAnsiLine(line);
}

// E.g. a 5000-byte line with CR LF: there is no LF in the first 4098 bytes, so 4096 bytes come
// back, then the remaining 904. A 4096-byte line with CR LF fits the window whole.
bool CStdioFileEx::ReadAnsiLine(QString &line)
{
    // Room for a longest line plus its CR LF, so the line end is seen with it.
    if (!FillReadBuffer(kMaxAnsiLine + 2))
        return false;
    const qsizetype available = m_bufEnd - m_bufBegin;
    // Nothing left after the fill is the end, with no error set; a failed fill has set one.
    if (available == 0)
        return false;
    const char *p = m_readBuffer.constData() + m_bufBegin;
    const qsizetype window = std::min(available, kMaxAnsiLine + 2);
    if (const void *lf = std::memchr(p, '\n', size_t(window))) {
        const qsizetype length = static_cast<const char *>(lf) - p;
        qsizetype content = length;
        if (content > 0 && p[content - 1] == '\r')
            --content;
        if (content <= kMaxAnsiLine) {
            line = platform::FromAnsi(QByteArrayView(p, content));
            m_bufBegin += length + 1;
            return true;
        }
    }
    // A last line without LF also comes back this way, up to 4096 bytes at a time.
    const qsizetype piece = std::min(available, kMaxAnsiLine);
    line = platform::FromAnsi(QByteArrayView(p, piece));
    m_bufBegin += piece;
    return true;
}

// Scans the buffer for an LF code unit. Lines longer than the buffer gather in collected, so
// Unicode lines have no length limit. FillReadBuffer(2) refills only when less than one unit
// remains.
bool CStdioFileEx::ReadUnicodeLine(QString &line)
{
    QString collected; // only for lines longer than what one buffer holds
    bool any = false;
    for (;;) {
        if (!FillReadBuffer(2))
            return false;
        const char *p = m_readBuffer.constData() + m_bufBegin;
        const qsizetype units = (m_bufEnd - m_bufBegin) / 2;
        if (units == 0) {
            m_bufBegin = m_bufEnd; // an odd last byte is no character
            if (!any)
                return false;
            line = collected;
            return true;
        }
        const qsizetype bytes = units * 2;
        qsizetype from = 0;
        qsizetype found = -1;
        while (from < bytes) {
            const void *hit = std::memchr(p + from, '\n', size_t(bytes - from));
            if (!hit)
                break;
            const qsizetype at = static_cast<const char *>(hit) - p;
            // Only 0A 00 at an even offset is an LF: in U+010A, bytes 0A 01, the byte 0A is
            // skipped, and so is a 0A at an odd offset.
            if (at % 2 == 0 && p[at + 1] == '\0') {
                found = at / 2;
                break;
            }
            from = at + 1;
        }
        any = true;
        if (found >= 0) {
            if (collected.isEmpty())
                line = FromUtf16Le(p, found);
            else
                line = collected + FromUtf16Le(p, found);
            // A CR that ended one buffer's collected text still goes when the LF comes in the next
            // buffer, since the check is made on the joined line.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            m_bufBegin += (found + 1) * 2;
            return true;
        }
        collected += FromUtf16Le(p, units);
        m_bufBegin += bytes;
    }
}

TextFileKind DetectTextFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return TextFileKind::Missing;
    if (info.size() == 0)
        return TextFileKind::Empty;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TextFileKind::Ansi; // there is something; do not claim it is empty
    const QByteArray head = file.read(2);
    return head.size() == 2 && StartsWithMark(head.constData()) ? TextFileKind::Unicode : TextFileKind::Ansi;
}

} // namespace velmo::storage
