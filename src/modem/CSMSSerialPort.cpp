#include "modem/CSMSSerialPort.h"

#include "modem/CSMSException.h"
#include "platform/TextCodec.h"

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
    if (port == 0)
        return;
    Close();
    if (!m_opener) {
        m_lastOpenFailure = platform::SerialOpenFailure::Absent;
        throw CSMSException::SystemError(ENODEV);
    }
    platform::SerialOpenResult opened = m_opener->OpenPort(port, platform::SerialLineMode::Overlapped);
    m_lastOpenFailure = opened.failure;
    if (!opened.device)
        throw CSMSException::SystemError(opened.error ? opened.error : EIO);
    m_device = std::move(opened.device);
    m_port = port;
    m_timeoutMs = timeoutMs;
}

bool CSMSSerialPort::Close()
{
    const bool wasOpen = m_device != nullptr;
    m_device.reset();
    return wasOpen;
}

long CSMSSerialPort::WriteCommand(const char *bytes, std::size_t length)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    const long written = m_device->Write(bytes, length, int(m_timeoutMs));
    if (written < 0)
        throw CSMSException::SystemError(int(-written));
    return written;
}

bool CSMSSerialPort::WaitForData(int ms)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    const int ready = m_device->WaitReadable(ms);
    if (ready < 0)
        throw CSMSException::SystemError(-ready);
    return ready > 0;
}

long CSMSSerialPort::ReadChunk(char *buffer, std::size_t capacity)
{
    if (!m_device)
        throw CSMSException::SystemError(EBADF);
    std::memset(buffer, 0, capacity);
    const long got = m_device->Read(buffer, capacity);
    if (got < 0)
        throw CSMSException::SystemError(int(-got));
    return got;
}

bool CSMSSerialPort::ReadUntil(const char *token)
{
    m_lastResponse.clear();
    QByteArray collected;
    const qsizetype tokenLength = token ? qsizetype(std::strlen(token)) : 0;
    qsizetype lineStart = 0; // where the final-result check goes on from
    char buffer[kChunkBytes];
    for (;;) {
        if (!WaitForData(int(m_timeoutMs)))
            break;
        const long got = ReadChunk(buffer, sizeof buffer);
        if (got == 0)
            continue;
        const qsizetype before = collected.size();
        for (long i = 0; i < got; ++i)
            collected.append(buffer[i] == '\0' ? ' ' : buffer[i]);
        if (tokenLength > 0) {
            // Only the new bytes (and a token's length before them) can hold a new match.
            const qsizetype from = qMax<qsizetype>(0, before - tokenLength + 1);
            if (collected.indexOf(QByteArrayView(token, tokenLength), from) >= 0) {
                m_lastResponse = platform::FromAnsi(collected);
                return true;
            }
        }
        if (m_pacing.endAtFinalResult) {
            if (HasFinalResultCode(collected, lineStart))
                break; // the modem has finished; waiting out the quiet time would change nothing
            const qsizetype lastBreak = collected.lastIndexOf('\n');
            if (lastBreak >= 0)
                lineStart = lastBreak + 1;
        }
    }
    m_lastResponse = platform::FromAnsi(collected).trimmed();
    return false;
}

bool HasFinalResultCode(const QByteArray &collected, qsizetype from)
{
    qsizetype start = from;
    while (start < collected.size()) {
        const qsizetype end = collected.indexOf('\n', start);
        if (end < 0)
            return false; // an unfinished line: "+CMS ERROR: 3" may still become "304"
        const QByteArray line = collected.mid(start, end - start).trimmed();
        if (line == "OK" || line == "ERROR" || line.startsWith("+CMS ERROR:") || line.startsWith("+CME ERROR:"))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace velmo::modem
