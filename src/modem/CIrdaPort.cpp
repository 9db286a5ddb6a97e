/*
 * Drives a serial device one byte at a time: writes go out whole under a per-call time-out, and
 * reads poll single bytes with a short sleep between empty polls. SendLine drops unread input,
 * records the command bytes and tells the echo skipper what to expect before writing them.
 * ReadLine then filters out that echo, blank framing, unsolicited lines (handed to the tap) and a
 * repeat of the command, and returns the first real answer line. The tap, echo skipper and channel
 * setup are shared state, reset on Open and Close, and both discard methods hand the bytes they
 * drop to the tap.
 */
#include "modem/CIrdaPort.h"

#include "modem/CSMSException.h"
#include "platform/SystemError.h"
#include "platform/TextCodec.h"
#include "platform/Trace.h"

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <utility>

namespace velmo::modem {

namespace {
// Keeps only 0x20 (space) through 0x7E (tilde), so ReadLine leaves tabs, control bytes and every
// byte above 0x7E out of a line.
bool IsPrintable(int byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}
} // namespace

CIrdaPort::CIrdaPort(const platform::CSerialOpener *opener, const Pacing &pacing)
    : m_opener(opener), m_pacing(pacing)
{
}

CIrdaPort::~CIrdaPort()
{
    Close();
}

bool CIrdaPort::Open(int port)
{
    Close();
    m_setup.Forget();
    // A null opener or a port of 0 or below fails quietly with false; unlike CSMSSerialPort::Open,
    // this never throws.
    if (!m_opener || port <= 0)
        return false;
    platform::SerialOpenResult opened = m_opener->OpenPort(unsigned(port), platform::SerialLineMode::Direct);
    if (!opened.device)
        return false;
    m_device = std::move(opened.device);
    m_port = port;
    m_tap.SetPort(unsigned(port));
    // Back to 0 on each successful open, so the direct sender probes a freshly opened port with
    // "AT" again.
    UseCounter = 0;
    // Drops whatever the device buffered before this open.
    m_device->Purge();
    return true;
}

void CIrdaPort::Close()
{
    m_tap.Reset();
    m_setup.Forget();
    if (!m_device)
        return;
    m_device->Purge();
    m_device.reset();
}

int CIrdaPort::ReadByte(unsigned char &byte)
{
    if (!m_device)
        return 0;
    // A closed device, an empty poll and a read error all give 0.
    return m_device->Read(&byte, 1) == 1 ? 1 : 0;
}

void CIrdaPort::WriteByte(unsigned char byte)
{
    // A closed device is treated as -EBADF so it throws like any other failed write.
    const long written = m_device ? m_device->Write(&byte, 1, m_pacing.directWriteTimeoutMs) : -EBADF;
    if (written == 1)
        return;
    // A negative result is a negated errno; 0 (nothing written in time) is reported as ETIMEDOUT.
    const int error = written < 0 ? int(-written) : ETIMEDOUT;
    throw CSMSException::SystemError(error); // the line, not the modem
}

bool CIrdaPort::WriteAll(const char *bytes, std::size_t count)
{
    if (!m_device)
        return false;
    // Registered before the first byte goes out, so ReadLine can skip the echo however it
    // interleaves.
    m_echo.Expect(QByteArrayView(bytes, qsizetype(count)));
    std::size_t done = 0;
    while (done < count) {
        // The device waits up to the limit for progress; every partial write restarts it.
        const long written = m_device->Write(bytes + done, count - done, m_pacing.directWriteTimeoutMs);
        // Any bytes already written stay written; the caller only learns the line stalled.
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

bool CIrdaPort::ReadLine(QString &line)
{
    return ReadLine(line, m_pacing.directLineTimeoutMs, m_pacing.readDeadlineMs);
}

bool CIrdaPort::ReadLine(QString &line, int quietMs, int deadlineMs)
{
    line.clear();
    QByteArray current = m_tap.TakePartial(); // a line the drain before it cut short
    QElapsedTimer sinceLastByte;
    QElapsedTimer elapsed;
    sinceLastByte.start();
    elapsed.start();
    // Two bounds: with quietMs 500 and deadlineMs 5000, a modem sending a byte every 100 ms
    // without a line end keeps the quiet timer fresh and is cut off only at 5000 ms.
    while (sinceLastByte.elapsed() < quietMs && elapsed.elapsed() < deadlineMs) {
        unsigned char byte = 0;
        if (ReadByte(byte) == 0) {
            // Checked only when no byte is waiting, so "> " counts as the prompt only once the
            // line pauses after it.
            if (current.trimmed() == ">") {
                line = QStringLiteral(">"); // the prompt waits for us: no line end will come
                m_echo.Reset();
                return true;
            }
            QThread::msleep(ulong(m_pacing.directPollMs));
            continue;
        }
        // Restarted before the echo test, so echo bytes also count as activity.
        sinceLastByte.restart();
        if (m_echo.Skip(char(byte)))
            continue;
        if (byte == '\r' || byte == '\n') {
            // Takes the collected line and leaves current empty for the next one.
            const QByteArray text = std::exchange(current, {}).trimmed();
            if (text.isEmpty())
                continue; // framing
            if (m_tap.WantsBody() && m_tap.Body(text))
                continue; // the body of an unsolicited head
            if (IsUnsolicited(text, m_command)) {
                m_tap.Line(text);
                continue;
            }
            // The stored command ends in CR, hence the trim before comparing.
            if (text == m_command.trimmed())
                continue; // an echo the modem gave in its own way
            line = platform::FromAnsi(text);
            m_echo.Reset();
            return true;
        }
        if (IsPrintable(byte))
            current.append(char(byte));
    }
    // Cleared so a later read does not skip bytes meant for an echo that never came.
    m_echo.Reset();
    return false;
}

bool CIrdaPort::SendLine(const QString &text, int appendCr)
{
    if (!m_device)
        return false;
    DiscardUnread();
    QByteArray bytes = platform::ToAnsi(text);
    // Only exactly 1 appends CR; any other value sends the text unchanged.
    if (appendCr == 1)
        bytes.append('\r');
    // Kept for ReadLine's echo comparison and its unsolicited-line test.
    m_command = bytes;
    return WriteAll(bytes.constData(), std::size_t(bytes.size()));
}

int CIrdaPort::DiscardUnread()
{
    if (!m_device)
        return 0;
    constexpr int kMaxBytes = 65536; // a port that floods the line cannot hold the caller here
    QByteArray dropped;
    unsigned char byte = 0;
    while (dropped.size() < kMaxBytes && ReadByte(byte) == 1)
        dropped.append(char(byte));
    // Purged after the byte loop, so anything arriving between the last read and the purge goes
    // untraced.
    m_device->Purge();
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

bool CIrdaPort::DiscardUntilQuiet(int quietMs, int limitMs)
{
    if (!m_device)
        return false;
    QElapsedTimer sinceAnswer; // unsolicited lines do not count as talk
    QElapsedTimer elapsed;
    sinceAnswer.start();
    elapsed.start();
    CAnswerText heard({}, &m_tap);
    int dropped = 0;
    bool quiet = false;
    for (;;) {
        // Quiet is tested before the limit, so when both are due the result is true.
        if (sinceAnswer.elapsed() >= quietMs) {
            quiet = true;
            break;
        }
        if (elapsed.elapsed() >= limitMs)
            break;
        unsigned char byte = 0;
        if (ReadByte(byte) == 1) {
            ++dropped;
            // Compares trimmed lengths: a bare "\r\n" adds nothing and leaves the quiet timer
            // running, while "OK" grows it by 2 and restarts the timer.
            const qsizetype before = heard.Searchable().trimmed().size();
            heard.Append(char(byte));
            if (heard.Searchable().trimmed().size() > before) // line ends alone are framing
                sinceAnswer.restart();
        } else {
            QThread::msleep(ulong(m_pacing.directPollMs));
        }
    }
    m_echo.Reset();
    // The unfinished line goes to the tap, where the next ReadLine picks it up through
    // TakePartial.
    heard.HandBackPartial();
    if (dropped > 0)
        qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: dropped %2 bytes while settling").arg(m_port).arg(dropped);
    return quiet;
}

} // namespace velmo::modem
