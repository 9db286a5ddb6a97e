/*
 * Talks to a modem over an overlapped serial device in chunks. WriteCommand drains stale input,
 * records the command and its expected echo, and writes. Each read method waits for data, reads up
 * to kChunkBytes at a time and sends every byte either to the echo skipper or to a CAnswerText,
 * which passes unsolicited lines to the tap. Collect serves ReadUntil and ReadPrompt and ends on a
 * token, a quiet time-out, the read deadline or a final result line. ReadVerdict and
 * ReadFinalResult judge each line as it completes and return the bytes after the deciding line to
 * the tap. Each read stores LastResponse with the echo ahead of the answer, and device failures
 * throw CSMSException with the errno.
 */
#include "modem/CSMSSerialPort.h"

#include "modem/CSMSException.h"
#include "platform/TextCodec.h"
#include "platform/Trace.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>

namespace velmo::modem {

CSMSSerialPort::CSMSSerialPort(const platform::CSerialOpener *opener, const Pacing &pacing)
    : m_opener(opener), m_pacing(pacing)
{
}

CSMSSerialPort::~CSMSSerialPort()
{
    Close();
}

void CSMSSerialPort::Open(unsigned timeoutMs, unsigned port)
{
    // Returns before Close, so a port already open stays open.
    if (port == 0)
        return;
    Close();
    m_setup.Forget();
    if (!m_opener) {
        // Recorded for the port scan before throwing.
        m_lastOpenFailure = platform::SerialOpenFailure::Absent;
        throw CSMSException::SystemError(ENODEV);
    }
    platform::SerialOpenResult opened = m_opener->OpenPort(port, platform::SerialLineMode::Overlapped);
    // Recorded whether or not the open succeeded.
    m_lastOpenFailure = opened.failure;
    if (!opened.device)
        throw CSMSException::SystemError(opened.error ? opened.error : EIO);
    m_device = std::move(opened.device);
    m_port = port;
    m_tap.SetPort(port);
    // Kept only after a successful open; a failed open leaves the previous value.
    m_timeoutMs = timeoutMs;
}

bool CSMSSerialPort::Close()
{
    const bool wasOpen = m_device != nullptr;
    m_device.reset();
    m_setup.Forget();
    m_tap.Reset();
    return wasOpen;
}

long CSMSSerialPort::WriteCommand(const char *bytes, std::size_t length)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    DiscardUnread();
    const QByteArrayView view(bytes, qsizetype(length));
    // Only writes starting with AT or at replace m_command; other bytes, such as text sent after a
    // prompt, keep the previous command for answer matching.
    if (view.size() >= 2 && (view.startsWith("AT") || view.startsWith("at")))
        m_command = view.toByteArray();
    m_echo.Expect(view);
    const long written = m_device->Write(bytes, length, int(m_timeoutMs));
    // A negative result is a negated errno; a short count is returned to the caller unchanged.
    if (written < 0)
        throw CSMSException::SystemError(int(-written));
    return written;
}

bool CSMSSerialPort::WaitForData(int ms)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    const int ready = m_device->WaitReadable(ms);
    // Negative is a negated errno; 0 means the wait ran out with nothing readable.
    if (ready < 0)
        throw CSMSException::SystemError(-ready);
    return ready > 0;
}

long CSMSSerialPort::ReadChunk(char *buffer, std::size_t capacity)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    // Zeroed first, so bytes past the count read are 0.
    std::memset(buffer, 0, capacity);
    const long got = m_device->Read(buffer, capacity);
    if (got < 0)
        throw CSMSException::SystemError(int(-got));
    return got;
}

bool CSMSSerialPort::ReadUntil(const char *token)
{
    return Collect(token, FinalStop::Any);
}

bool CSMSSerialPort::ReadPrompt()
{
    return Collect(">", FinalStop::ErrorOnly);
}

bool CSMSSerialPort::Collect(const char *token, FinalStop stop)
{
    m_lastResponse.clear();
    m_overran = false;
    QByteArray echo;
    CAnswerText answer(m_command, &m_tap);
    const QByteArrayView tokenView = token ? QByteArrayView(token) : QByteArrayView();
    // After each chunk this moves to the start of the unfinished line, so complete lines are not
    // scanned twice and a line split across chunks is checked once it ends; qMin guards against
    // the bytes shrinking when an unsolicited line is taken out.
    qsizetype checkedTo = 0; // the final-result check goes on from here
    QElapsedTimer elapsed;
    elapsed.start();
    char buffer[kChunkBytes];
    bool found = false;
    for (;;) {
        const qint64 left = m_pacing.readDeadlineMs - elapsed.elapsed();
        if (left <= 0) {
            m_overran = true;
            break;
        }
        // With a time-out of 15000 and 4000 ms left, the wait is 4000 ms; if nothing comes, the
        // read counts as overran, because the deadline and not quiet ended it.
        if (!WaitForData(int(qMin<qint64>(m_timeoutMs, left)))) {
            m_overran = left < qint64(m_timeoutMs); // the deadline cut the wait short: never quiet
            break;
        }
        const long got = ReadChunk(buffer, sizeof buffer);
        // An empty read loops again, and the deadline still bounds it.
        if (got == 0)
            continue;
        for (long i = 0; i < got; ++i) {
            if (m_echo.Skip(buffer[i]))
                echo.append(buffer[i]);
            else
                answer.Append(buffer[i]);
        }
        // Searched in Searchable, so echo bytes, which never enter answer, cannot match.
        if (!tokenView.isEmpty() && answer.Searchable().indexOf(tokenView) >= 0) {
            found = true;
            break;
        }
        // A prompt read always checks, looking for errors only, because "OK" is never an answer to
        // AT+CMGS.
        if (m_pacing.endAtFinalResult || stop == FinalStop::ErrorOnly) {
            if (HasFinalResultCode(answer.Bytes(), qMin(checkedTo, answer.Bytes().size()), stop == FinalStop::ErrorOnly))
                break; // the modem has finished; waiting out the quiet time would change nothing
            checkedTo = answer.LineStart();
        }
    }
    m_echo.Reset();
    answer.HandBackPartial();
    // The echo is placed ahead of the answer, whatever order they arrived in.
    m_lastResponse = platform::FromAnsi(echo + answer.Bytes());
    if (!found)
        m_lastResponse = m_lastResponse.trimmed();
    return found;
}

SubmitVerdict CSMSSerialPort::ReadVerdict()
{
    m_overran = false;
    QByteArray echo;
    CAnswerText answer(m_command, &m_tap);
    SubmitVerdict verdict;
    qsizetype judgedTo = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    char buffer[kChunkBytes];
    bool decided = false;
    while (!decided) {
        qint64 left = m_pacing.verdictTimeoutMs - elapsed.elapsed();
        // Accepted with a reference: the final OK is a formality not worth a long wait.
        if (verdict.kind == SubmitVerdict::Accepted)
            left = qMin<qint64>(left, m_timeoutMs);
        // There is no quiet end: only the whole remaining verdict time passing with no data stops
        // the wait.
        if (left <= 0 || !WaitForData(int(left)))
            break;
        const long got = ReadChunk(buffer, sizeof buffer);
        long i = 0;
        for (; i < got && !decided; ++i) {
            if (m_echo.Skip(buffer[i])) {
                echo.append(buffer[i]);
                continue;
            }
            answer.Append(buffer[i]);
            // LineStart moves past a line once its end arrives; the slice from judgedTo to there
            // is exactly that one new line.
            if (answer.LineStart() > judgedTo) { // a whole line is complete
                decided = JudgeSubmitLine(QByteArrayView(answer.Bytes()).sliced(judgedTo, answer.LineStart() - judgedTo),
                                          verdict);
                judgedTo = answer.LineStart();
            } else if (answer.LineStart() < judgedTo) {
                judgedTo = answer.LineStart(); // an unsolicited line was taken out
            }
        }
        // When a line decides partway through a chunk, the loop stops there.
        if (decided && i < got) {
            answer.HandBackPartial();
            m_tap.Feed(QByteArrayView(buffer + i, got - i)); // what came after the verdict is no part of it
        }
    }
    // Only when nothing decided and the verdict is still NoAnswer, so an Accepted verdict waiting
    // for its OK is not judged again.
    if (!decided && verdict.kind == SubmitVerdict::NoAnswer)
        JudgeSubmitLine(QByteArrayView(answer.Bytes()).sliced(qMin(judgedTo, answer.Bytes().size())), verdict); // a last line without its end
    m_echo.Reset();
    answer.HandBackPartial();
    m_lastResponse = platform::FromAnsi(echo + answer.Bytes()).trimmed();
    return verdict;
}

FinalResult CSMSSerialPort::ReadFinalResult(int deadlineMs)
{
    m_overran = false;
    QByteArray echo;
    CAnswerText answer(m_command, &m_tap);
    FinalResult result = FinalResult::None;
    qsizetype judgedTo = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    char buffer[kChunkBytes];
    bool talked = false;
    while (result == FinalResult::None) {
        const qint64 left = deadlineMs - elapsed.elapsed();
        if (left <= 0 || !WaitForData(int(left)))
            break;
        const long got = ReadChunk(buffer, sizeof buffer);
        long i = 0;
        for (; i < got && result == FinalResult::None; ++i) {
            if (m_echo.Skip(buffer[i])) {
                echo.append(buffer[i]);
                continue;
            }
            // Echo bytes do not count, so a pure echo with no answer does not mark the read as
            // overran.
            talked = true;
            answer.Append(buffer[i]);
            if (answer.LineStart() > judgedTo) {
                // The first line that is a final result ends the loop; other lines give None and
                // reading goes on.
                result = FinalResultOf(
                    QByteArrayView(answer.Bytes()).sliced(judgedTo, answer.LineStart() - judgedTo));
                judgedTo = answer.LineStart();
            } else if (answer.LineStart() < judgedTo) {
                judgedTo = answer.LineStart(); // an unsolicited line was taken out
            }
        }
        if (result != FinalResult::None && i < got) {
            answer.HandBackPartial();
            m_tap.Feed(QByteArrayView(buffer + i, got - i)); // what came after the answer is no part of it
        }
    }
    m_overran = result == FinalResult::None && talked; // it said things, but never finished an answer
    m_echo.Reset();
    answer.HandBackPartial();
    m_lastResponse = platform::FromAnsi(echo + answer.Bytes()).trimmed();
    return result;
}

int CSMSSerialPort::DiscardUnread()
{
    if (!m_device)
        return 0;
    // Bounded, so a port that floods the line cannot hold the caller here.
    constexpr int kMaxChunks = 16;
    QByteArray dropped;
    char buffer[kChunkBytes];
    // WaitForData(0) does not wait; at most 16 chunks of 4096 bytes, 65536 in all, are read.
    for (int chunk = 0; chunk < kMaxChunks && WaitForData(0); ++chunk) {
        const long got = ReadChunk(buffer, sizeof buffer);
        if (got <= 0)
            break;
        dropped.append(buffer, got);
    }
    m_echo.Reset();
    // Dropped bytes still reach the tap, so an unsolicited line among them is heard.
    m_tap.Feed(dropped);
    if (!dropped.isEmpty())
        qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: dropped %2 unread bytes: %3")
                                          .arg(m_port)
                                          .arg(dropped.size())
                                          .arg(trace::OneLine(QString::fromLatin1(dropped)));
    return int(dropped.size());
}

bool CSMSSerialPort::DiscardUntilQuiet(int quietMs, int limitMs)
{
    QElapsedTimer elapsed;
    QElapsedTimer sinceAnswer; // unsolicited lines do not count as talk
    elapsed.start();
    sinceAnswer.start();
    CAnswerText heard({}, &m_tap);
    int dropped = 0;
    char buffer[kChunkBytes];
    bool quiet = false;
    for (;;) {
        const qint64 left = limitMs - elapsed.elapsed();
        const qint64 quietLeft = quietMs - sinceAnswer.elapsed();
        if (quietLeft <= 0) {
            quiet = true;
            break;
        }
        if (left <= 0)
            break;
        // Waits for whichever runs out first, the quiet time or the limit; an empty wait loops
        // back so the clocks are tested again.
        if (!WaitForData(int(qMin(quietLeft, left))))
            continue;
        const long got = ReadChunk(buffer, sizeof buffer);
        const qsizetype before = heard.Searchable().trimmed().size();
        for (long i = 0; i < got; ++i)
            heard.Append(buffer[i]);
        // Compares trimmed lengths, so line ends alone do not restart the quiet timer, while any
        // new visible text does.
        if (heard.Searchable().trimmed().size() > before) // line ends alone are framing
            sinceAnswer.restart();
        dropped += int(qMax(0L, got));
    }
    m_echo.Reset();
    heard.HandBackPartial();
    if (dropped > 0)
        qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: dropped %2 bytes while settling").arg(m_port).arg(dropped);
    return quiet;
}

// Scans only lines ending in '\n' from `from` on. For "AT\r\r\nOK\r\n", the first line trims to
// "AT", which is no result, and the second, "OK", is one unless errorsOnly is set.
bool HasFinalResultCode(const QByteArray &collected, qsizetype from, bool errorsOnly)
{
    qsizetype start = from;
    while (start < collected.size()) {
        const qsizetype end = collected.indexOf('\n', start);
        if (end < 0)
            return false; // an unfinished line: "+CMS ERROR: 3" may still become "304"
        const QByteArray line = collected.mid(start, end - start).trimmed();
        if ((line == "OK" && !errorsOnly) || line == "ERROR" || line.startsWith("+CMS ERROR:")
            || line.startsWith("+CME ERROR:"))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace velmo::modem
