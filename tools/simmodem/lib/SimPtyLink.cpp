#include "SimPtyLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace velmo::sim {

namespace {

// A program that stops reading must never hang the simulator.
constexpr int kWriteDeadlineMs = 2000;
// Slices of a blocked write, so Stop() is noticed promptly.
constexpr int kWriteSliceMs = 50;

QString ErrnoText(const char *step)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::unique_ptr<CSimPtyLink> CSimPtyLink::Open(QString *error)
{
    std::unique_ptr<CSimPtyLink> link(new CSimPtyLink);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    link->m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link->m_master < 0)
        return fail(ErrnoText("posix_openpt"));
    if (grantpt(link->m_master) != 0)
        return fail(ErrnoText("grantpt"));
    if (unlockpt(link->m_master) != 0)
        return fail(ErrnoText("unlockpt"));
    char name[128] = {};
    if (ptsname_r(link->m_master, name, sizeof name) != 0)
        return fail(ErrnoText("ptsname"));
    link->m_slavePath = QString::fromLocal8Bit(name);

    link->m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (link->m_slave < 0)
        return fail(ErrnoText("open slave"));
    // A fresh pty is in cooked mode and would echo our answers back to us.
    termios tio{};
    if (tcgetattr(link->m_slave, &tio) != 0)
        return fail(ErrnoText("tcgetattr"));
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(link->m_slave, TCSANOW, &tio) != 0)
        return fail(ErrnoText("tcsetattr"));

    link->m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (link->m_wake < 0)
        return fail(ErrnoText("eventfd"));
    // Without this the program could not reopen the node as a normal user
    // (see NoteOpensAndCloses); the simulator works without it all the same.
    link->m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (link->m_watch >= 0 && inotify_add_watch(link->m_watch, name, IN_OPEN | IN_CLOSE) < 0) {
        ::close(link->m_watch);
        link->m_watch = -1;
    }
    return link;
}

CSimPtyLink::~CSimPtyLink()
{
    for (int fd : {m_master, m_slave, m_wake, m_watch})
        if (fd >= 0)
            ::close(fd);
}

QString CSimPtyLink::SlavePath() const
{
    return m_slavePath;
}

QByteArray CSimPtyLink::WaitRead()
{
    QByteArray input;
    if (m_stopped)
        return input;
    pollfd fds[3] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}, {m_watch, POLLIN, 0}};
    const int ready = ::poll(fds, m_watch >= 0 ? 3 : 2, -1);
    if (ready <= 0)
        return input;
    if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        eventfd_read(m_wake, &count);
    }
    if (m_watch >= 0 && (fds[2].revents & POLLIN))
        NoteOpensAndCloses();
    if (fds[0].revents & POLLIN) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            input.append(buffer, n);
        }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        // Should not happen while we hold the slave; do not spin if it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return input;
}

void CSimPtyLink::DropPending()
{
    char buffer[4096];
    while (!m_stopped && ::read(m_master, buffer, sizeof buffer) > 0) {
    }
}

// A program that opens the node exclusively (TIOCEXCL) and closes it leaves
// the flag set, because our own descriptor keeps the tty alive; a normal user
// would then get EBUSY on the next open. Once the last of the program's
// descriptors is closed the flag is cleared, as the tty's release would.
void CSimPtyLink::NoteOpensAndCloses()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN)
                ++m_programOpens;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                m_programOpens = std::max(0, m_programOpens - 1);
                if (m_programOpens == 0)
                    ::ioctl(m_slave, TIOCNXCL);
            }
            if (event->mask & IN_Q_OVERFLOW)
                m_programOpens = 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void CSimPtyLink::Write(const QByteArray &bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteDeadlineMs);
    qsizetype done = 0;
    while (done < bytes.size() && !m_stopped) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        pollfd fd{m_master, POLLOUT, 0};
        ::poll(&fd, 1, int(std::min<long long>(left, kWriteSliceMs)));
    }
}

void CSimPtyLink::Wake()
{
    if (m_wake >= 0)
        eventfd_write(m_wake, 1);
}

void CSimPtyLink::Stop()
{
    m_stopped = true;
    Wake();
}

// Closing the master hangs the slave up and removes its node, as unplugging
// removes a modem's. Our own slave descriptor stays until the link is
// destroyed: while it is open the system does not hand the node's number to
// the next pseudo-terminal, so a program that opens the old path finds
// nothing there instead of someone else's line (tests run side by side).
void CSimPtyLink::Hangup()
{
    for (int *fd : {&m_master, &m_watch}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace velmo::sim
