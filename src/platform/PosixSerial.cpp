/*
 * Opens POSIX ttys and wraps each descriptor in a CSerialDevice whose calls never wait past the
 * caller's limit. OpenSerialDevice opens the node non-blocking, claims it with TIOCEXCL and flock,
 * then sets raw 9600 8N1. Each failure after the open closes the descriptor and returns its errno
 * with a failure class. The device reports errors as negative errno values, treats a hung-up line
 * as -EIO, and clears its exclusive flag before closing. CPosixSerialOpener only turns a COM
 * number into a path through its map.
 */
#include "platform/PosixSerial.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

using CClock = std::chrono::steady_clock;

// Clamped at zero, so a passed deadline makes poll return at once instead of waiting for ever on a
// negative timeout.
int RemainingMs(CClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// poll() that survives signals without stretching the caller's time limit.
// Returns poll's result, with revents in `revents`.
int PollUntil(int fd, short events, CClock::time_point deadline, short &revents)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, RemainingMs(deadline));
        // A signal restarts the wait with only the time still left, and ends it as a timeout once
        // the deadline has passed.
        if (r < 0 && errno == EINTR) {
            if (CClock::now() >= deadline)
                return 0;
            continue;
        }
        revents = p.revents;
        return r;
    }
}

class CPosixSerialDevice final : public CSerialDevice {
public:
    explicit CPosixSerialDevice(int fd) : m_fd(fd) {}
    ~CPosixSerialDevice() override
    {
        // A pseudo-terminal keeps its exclusive flag while the master side
        // lives; clear it so the next opener (not root) is not refused.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd); // releases the flock too
    }
    CPosixSerialDevice(const CPosixSerialDevice &) = delete;
    CPosixSerialDevice &operator=(const CPosixSerialDevice &) = delete;

    // Returns 1 when there is something to read, 0 on timeout and a negative errno on error. A
    // limit of zero or less checks just once.
    int WaitReadable(int ms) override
    {
        const auto deadline = CClock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
        short revents = 0;
        const int r = PollUntil(m_fd, POLLIN, deadline, revents);
        if (r < 0)
            return -errno;
        if (r == 0)
            return 0;
        if (revents & POLLNVAL)
            return -EBADF;
        if (revents & POLLERR)
            return -EIO;
        // A hung-up line reports itself readable for ever; only what is
        // still buffered counts.
        if ((revents & POLLHUP) && BufferedInput() == 0)
            return -EIO;
        return (revents & (POLLIN | POLLHUP)) ? 1 : 0;
    }

    long Read(void *buffer, std::size_t capacity) override
    {
        for (;;) {
            const ssize_t r = ::read(m_fd, buffer, capacity);
            if (r > 0)
                return long(r);
            if (r == 0) {
                // A raw line with nothing queued also reads 0: tell the two apart.
                return capacity > 0 && HungUp() ? -EIO : 0;
            }
            if (errno == EINTR)
                continue;
            // The descriptor is non-blocking, so an empty queue ends as EAGAIN and is reported as
            // nothing read.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            return -errno;
        }
    }

    // Returns the bytes written. When the queue stays full past the deadline, that count can fall
    // short of `count` with no error. A limit of zero or less gives up at the first full queue.
    long Write(const void *bytes, std::size_t count, int timeoutMs) override
    {
        const auto deadline = CClock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
        const auto *p = static_cast<const char *>(bytes);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t r = ::write(m_fd, p + done, count - done);
            if (r > 0) {
                done += std::size_t(r);
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return -errno;
            // The output queue is full: wait for room until the deadline.
            short revents = 0;
            const int w = PollUntil(m_fd, POLLOUT, deadline, revents);
            if (w < 0)
                return -errno;
            if (w == 0)
                break;
            if (!(revents & POLLOUT))
                return (revents & POLLNVAL) ? -EBADF : -EIO;
        }
        return long(done);
    }

    void Purge() override { ::tcflush(m_fd, TCIOFLUSH); }

private:
    // A failing FIONREAD counts as nothing buffered.
    int BufferedInput() const
    {
        int queued = 0;
        return ::ioctl(m_fd, FIONREAD, &queued) == 0 ? queued : 0;
    }

    // Polls with a zero timeout, so it never waits.
    bool HungUp() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
    }

    int m_fd;
};

bool IsLineIoctlUnsupported(int error)
{
    return error == ENOTTY || error == EINVAL;
}

// Sets the line up; returns 0 or the errno of the failing step.
int SetUpLine(int fd, SerialLineMode mode)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return errno;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // Sets 8 data bits, no parity, one stop bit and no RTS/CTS. CLOCAL ignores the carrier line
    // and CREAD turns the receiver on.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of 0 make each read return at once with whatever is queued, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return errno;
    // Flushed after the new settings, so nothing queued before the setup is read later.
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return errno;

    int lines = TIOCM_DTR | TIOCM_RTS;
    // Overlapped raises DTR and RTS, and every other mode lowers them. ENOTTY or EINVAL from a tty
    // without modem lines is let through.
    const unsigned long request = mode == SerialLineMode::Overlapped ? TIOCMBIS : TIOCMBIC;
    if (::ioctl(fd, request, &lines) != 0 && !IsLineIoctlUnsupported(errno))
        return errno;
    return 0;
}

SerialOpenResult Failed(int error, SerialOpenFailure failure)
{
    SerialOpenResult result;
    result.error = error;
    result.failure = failure;
    return result;
}

} // namespace

SerialOpenFailure ClassifyOpenError(int error)
{
    // Only the listed errno values get a class; anything else is Other.
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return SerialOpenFailure::Absent;
    case EBUSY:
    case EWOULDBLOCK:
        return SerialOpenFailure::Busy;
    case EACCES:
    case EPERM:
        return SerialOpenFailure::Denied;
    default:
        return SerialOpenFailure::Other;
    }
}

SerialOpenResult OpenSerialDevice(const QString &devicePath, SerialLineMode mode)
{
    const QByteArray path = QFile::encodeName(devicePath);
    int fd;
    do {
        // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps the
        // open from waiting on the modem lines. EINTR retries.
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return Failed(error, ClassifyOpenError(error));
    }

    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error, SerialOpenFailure::Other);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Someone else holds the line: leave its exclusive flag alone.
        const int error = errno;
        ::close(fd);
        return Failed(error, error == EWOULDBLOCK ? SerialOpenFailure::Busy : SerialOpenFailure::Other);
    }
    if (const int error = SetUpLine(fd, mode); error != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return Failed(error, SerialOpenFailure::Other);
    }

    SerialOpenResult result;
    result.device = std::make_unique<CPosixSerialDevice>(fd);
    return result;
}

SerialOpenResult CPosixSerialOpener::OpenPort(unsigned port, SerialLineMode mode) const
{
    // A COM number the map cannot place fails like a missing node, with ENOENT and Absent.
    const std::optional<QString> path = m_map.DevicePathOf(port);
    if (!path)
        return Failed(ENOENT, SerialOpenFailure::Absent);
    return OpenSerialDevice(*path, mode);
}

} // namespace velmo::platform
