/*
 * A test serial device whose state lives in one Shared block behind a mutex, so a test can script
 * replies and inspect what was written. Each Write records its bytes and queues the pieces of the
 * next scripted reply. Reads then drain those pieces in order.
 */
#include "support/ScriptedDevice.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace velmo::test {

// Polls every millisecond, with the lock released while sleeping. Returns 1 once anything is
// pending, or 0 at the deadline.
int CScriptedDevice::WaitReadable(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard guard(m_shared->lock);
            if (!m_shared->pending.isEmpty())
                return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

long CScriptedDevice::Read(void *buffer, std::size_t capacity)
{
    std::lock_guard guard(m_shared->lock);
    if (m_shared->pending.isEmpty())
        return 0;
    QByteArray &piece = m_shared->pending.first();
    // A read never crosses into the next piece, so pieces arrive as separate chunks. A piece
    // larger than capacity is handed out over several reads.
    const std::size_t n = std::min<std::size_t>(capacity, std::size_t(piece.size()));
    std::memcpy(buffer, piece.constData(), n);
    piece.remove(0, qsizetype(n));
    if (piece.isEmpty())
        m_shared->pending.removeFirst();
    return long(n);
}

long CScriptedDevice::Write(const void *bytes, std::size_t count, int)
{
    std::lock_guard guard(m_shared->lock);
    m_shared->written.append(static_cast<const char *>(bytes), qsizetype(count));
    if (!m_shared->replies.isEmpty())
        for (const QByteArray &piece : m_shared->replies.takeFirst())
            if (!piece.isEmpty())
                m_shared->pending.append(piece);
    return long(count);
}

void CScriptedDevice::Purge()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->pending.clear();
}

} // namespace velmo::test
