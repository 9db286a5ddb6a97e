#pragma once
// An open serial line, as the modem layer needs it: non-blocking reads with a
// wait, writes with a deadline, purging. The POSIX implementation drives a tty;
// tests can hand in an in-memory line.

#include <cstddef>
#include <memory>

namespace velmo::platform {

// Results are byte counts, or a negative errno value on failure.
class CSerialDevice {
public:
    virtual ~CSerialDevice() = default;

    // Waits at most `ms` milliseconds for input. 1 = readable, 0 = time-out, <0 = -errno.
    virtual int WaitReadable(int ms) = 0;
    // Reads what is buffered, never blocks. 0 when nothing is there.
    virtual long Read(void *buffer, std::size_t capacity) = 0;
    // Writes all bytes unless `timeoutMs` passes first; returns the count written.
    virtual long Write(const void *bytes, std::size_t count, int timeoutMs) = 0;
    // Drops unread input and unsent output.
    virtual void Purge() = 0;
};

// How the line is set up. Both are 9600 8N1 raw without flow control.
enum class SerialLineMode {
    Overlapped, // DTR and RTS asserted (the normal channel)
    Direct,     // DTR and RTS dropped (the byte-wise channel)
};

// Why an open failed, as the port scan needs to tell it.
enum class SerialOpenFailure {
    None,
    Absent,     // no such device
    Busy,       // present, but another program holds it
    Denied,     // present, but no permission
    Other,      // present, but it could not be set up
};

struct SerialOpenResult {
    std::unique_ptr<CSerialDevice> device; // null on failure
    int error = 0;                         // errno of the failing step
    SerialOpenFailure failure = SerialOpenFailure::None;
};

// Opens a COM port number (1..512). The real one goes through the COM port
// map to a device node; tests may substitute their own.
class CSerialOpener {
public:
    virtual ~CSerialOpener() = default;
    virtual SerialOpenResult OpenPort(unsigned port, SerialLineMode mode) const = 0;
};

} // namespace velmo::platform
