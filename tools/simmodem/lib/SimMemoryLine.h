#pragma once
// An in-memory serial line: two byte queues between the simulator and the
// program, for tests that need no pseudo-terminal. Either end may go away
// first; the program's end then reads what is left and fails with EIO.

#include "SimLink.h"
#include "platform/SerialDevice.h"

#include <QByteArray>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmo::sim {

struct SimMemoryLineState {
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray toSimulator;
    QByteArray toProgram;
    bool woken = false;
    bool closed = false;
};

// The simulator's end.
class CSimMemoryLink : public CSimLink {
public:
    explicit CSimMemoryLink(std::shared_ptr<SimMemoryLineState> state);
    ~CSimMemoryLink() override;

    QByteArray WaitRead() override;
    void DropPending() override;
    void Write(const QByteArray &bytes) override;
    void Wake() override;
    void Stop() override;
    void Hangup() override;

private:
    std::shared_ptr<SimMemoryLineState> m_state;
};

// The program's end.
class CSimMemorySerial : public velmo::platform::CSerialDevice {
public:
    explicit CSimMemorySerial(std::shared_ptr<SimMemoryLineState> state);

    int WaitReadable(int ms) override; // a negative `ms` waits without limit
    long Read(void *buffer, std::size_t capacity) override;
    long Write(const void *bytes, std::size_t count, int timeoutMs) override;
    void Purge() override;

private:
    std::shared_ptr<SimMemoryLineState> m_state;
};

} // namespace velmo::sim
