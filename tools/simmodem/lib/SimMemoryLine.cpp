/*
 * Implements both ends of the in-memory line over one shared state, all under its one mutex: the
 * simulator's link drains toSimulator and fills toProgram, and the program's serial device does
 * the reverse. Each change a waiter may need is followed by notify_all on the shared condition
 * variable, made after the lock is released. Once closed is set, writes from either end are
 * dropped or fail, while the program's end still reads what is left and only then gets -EIO.
 */
#include "SimMemoryLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace velmo::sim {

CSimMemoryLink::CSimMemoryLink(std::shared_ptr<SimMemoryLineState> state)
    : m_state(std::move(state))
{
}

CSimMemoryLink::~CSimMemoryLink()
{
    // Closing here releases a program thread blocked in WaitReadable; it then drains toProgram and
    // gets -EIO.
    Stop();
}

QByteArray CSimMemoryLink::WaitRead()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] {
        return !m_state->toSimulator.isEmpty() || m_state->woken || m_state->closed;
    });
    // Clearing woken makes one Wake() release one WaitRead(). closed stays set, so after Stop()
    // every call returns at once, usually with nothing.
    m_state->woken = false;
    return std::exchange(m_state->toSimulator, {});
}

void CSimMemoryLink::DropPending()
{
    std::lock_guard lock(m_state->mutex);
    m_state->toSimulator.clear();
}

void CSimMemoryLink::Write(const QByteArray &bytes)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return;
        m_state->toProgram.append(bytes.constData(), bytes.size()); // a copy: no buffer shared across threads
    }
    m_state->changed.notify_all();
}

void CSimMemoryLink::Wake()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->woken = true;
    }
    m_state->changed.notify_all();
}

void CSimMemoryLink::Stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
    }
    m_state->changed.notify_all();
}

// Stop() already closes the line; what was sent stays readable, as on a pty.
void CSimMemoryLink::Hangup()
{
    Stop();
}

CSimMemorySerial::CSimMemorySerial(std::shared_ptr<SimMemoryLineState> state)
    : m_state(std::move(state))
{
}

int CSimMemorySerial::WaitReadable(int ms)
{
    std::unique_lock lock(m_state->mutex);
    const auto ready = [this] { return !m_state->toProgram.isEmpty() || m_state->closed; };
    if (ms < 0)
        m_state->changed.wait(lock, ready);
    else if (!m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return 0;
    // Ready with nothing queued can only mean the line is closed, so this reports -EIO rather than
    // a timeout.
    return m_state->toProgram.isEmpty() ? -EIO : 1;
}

long CSimMemorySerial::Read(void *buffer, std::size_t capacity)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->toProgram.isEmpty())
        return m_state->closed ? -EIO : 0;
    // At most capacity bytes are taken; the rest stays queued for the next Read.
    const qsizetype n = std::min<qsizetype>(qsizetype(capacity), m_state->toProgram.size());
    std::memcpy(buffer, m_state->toProgram.constData(), size_t(n));
    m_state->toProgram.remove(0, n);
    return long(n);
}

long CSimMemorySerial::Write(const void *bytes, std::size_t count, int)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return -EIO;
        m_state->toSimulator.append(static_cast<const char *>(bytes), qsizetype(count));
    }
    m_state->changed.notify_all();
    return long(count);
}

void CSimMemorySerial::Purge()
{
    std::lock_guard lock(m_state->mutex);
    m_state->toProgram.clear();
}

} // namespace velmo::sim
