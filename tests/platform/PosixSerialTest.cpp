/*
 * Tests the POSIX serial layer against a pseudo-terminal. CPtyPair owns the master side and plays
 * the modem, while the code under test opens the slave path through OpenSerialDevice or
 * CPosixSerialOpener. ReadAvailable drains a CSerialDevice through WaitReadable and Read until the
 * line stays quiet. The parameterised suite runs the raw-line and line-setting checks in both
 * SerialLineMode values; the open, classification, wait, purge, write-limit and hang-up checks
 * each use a fixed mode.
 */
#include "platform/PosixSerial.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace velmo::platform;

namespace {

// A pseudo-terminal whose master side stands in for the modem.
class CPtyPair {
public:
    CPtyPair()
    {
        // O_NONBLOCK keeps Receive's read from blocking once poll has reported data; O_NOCTTY
        // keeps the pty from becoming this process's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // On any failure m_slavePath stays empty, so IsValid is false and the fixtures stop.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) == 0)
            m_slavePath = QString::fromLocal8Bit(name);
    }
    ~CPtyPair() { CloseMaster(); }

    bool IsValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    int Master() const { return m_master; }
    const QString &SlavePath() const { return m_slavePath; }
    // Resetting to -1 keeps the destructor from closing the descriptor a second time.
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // A short write fails the assertion; as in any void helper, ASSERT only leaves Send, not the
    // calling test.
    void Send(const QByteArray &bytes) const { ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size()); }

    // What the master receives within `quietMs` of silence.
    QByteArray Receive(int quietMs) const
    {
        QByteArray got;
        // Keeps reading while data arrives, so the call takes at least quietMs and returns once
        // poll times out, fails or reports no input, or read gives 0 or an error.
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN))
                return got;
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return got;
            got.append(buffer, n);
        }
    }

private:
    int m_master = -1;
    QString m_slavePath;
};

// Everything the device delivers until it stays quiet for `quietMs`.
QByteArray ReadAvailable(CSerialDevice &device, int quietMs)
{
    QByteArray got;
    // WaitReadable gives 1 when data is ready, 0 on timeout and a negative value on hang-up, as
    // the PosixSerialIo tests check; anything but 1 ends the drain.
    while (device.WaitReadable(quietMs) == 1) {
        char buffer[256];
        const long n = device.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

class PosixSerial : public ::testing::TestWithParam<SerialLineMode> {
protected:
    // The pty is opened by the member's constructor before SetUp runs, so only its validity is
    // left to check.
    void SetUp() override { ASSERT_TRUE(m_pty.IsValid()) << "no pseudo-terminal available"; }
    CPtyPair m_pty;
};

TEST_P(PosixSerial, RawLineCarriesBytesUnchangedBothWays)
{
    SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath(), GetParam());
    ASSERT_TRUE(opened.device) << "errno " << opened.error;
    EXPECT_EQ(opened.failure, SerialOpenFailure::None);
    CSerialDevice &device = *opened.device;

    // A cooked line would echo, turn CR into LF, or wait for a line end.
    m_pty.Send("AT\r");
    // A bare CR arriving unchanged and without waiting shows there is no CR-to-LF mapping and no
    // line buffering.
    EXPECT_EQ(ReadAvailable(device, 30), QByteArray("AT\r"));
    // Nothing coming back on the master means the slave does not echo.
    EXPECT_EQ(m_pty.Receive(30), QByteArray()) << "the line echoed";

    // The length is given because the data holds a NUL; these bytes would be eaten as signals or
    // flow control on a cooked line.
    m_pty.Send(QByteArray("\x1A\x03\x7F\x00\x11\x13z", 7)); // Ctrl-Z, Ctrl-C, DEL, NUL, XON, XOFF
    EXPECT_EQ(ReadAvailable(device, 30), QByteArray("\x1A\x03\x7F\x00\x11\x13z", 7));

    const QByteArray answer("OK\r\nA\nB");
    // The third argument is a time limit, as WriteStopsAtTheDeadlineWhenNobodyReads shows, and the
    // full length must be written.
    EXPECT_EQ(device.Write(answer.constData(), answer.size(), 100), answer.size());
    // With OPOST off, "\n" must not gain a CR on the way out.
    EXPECT_EQ(m_pty.Receive(30), answer) << "output was post-processed";
}

TEST_P(PosixSerial, LineIsSetTo9600EightNoneOne)
{
    SerialOpenResult opened = OpenSerialDevice(m_pty.SlavePath(), GetParam());
    ASSERT_TRUE(opened.device);
    termios tio{};
    // On Linux the master reports the slave's settings.
    ASSERT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600));
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    // No parity, one stop bit and no hardware flow control.
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem-control lines and CREAD enables the receiver.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // VMIN and VTIME of zero make read return at once with what is there, which is why an empty
    // line reads 0 in WaitTimesOutWithoutData.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, PosixSerial,
                         ::testing::Values(SerialLineMode::Overlapped, SerialLineMode::Direct),
                         [](const auto &info) {
                             // Gives each instantiation a readable name suffix.
                             return info.param == SerialLineMode::Overlapped ? "Overlapped" : "Direct";
                         });

TEST(PosixSerialOpen, SecondOpenerIsBusyUntilTheFirstCloses)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    SerialOpenResult first = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    ASSERT_TRUE(first.device);

    // A second open of a held line is expected to fail as Busy with a nonzero errno.
    SerialOpenResult second = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    EXPECT_FALSE(second.device);
    EXPECT_EQ(second.failure, SerialOpenFailure::Busy);
    EXPECT_NE(second.error, 0);

    // The refused opener must not have disturbed the holder's line.
    pty.Send("x");
    EXPECT_EQ(ReadAvailable(*first.device, 30), QByteArray("x"));

    // Releasing the holder closes the line, so a new open succeeds even in the other mode.
    first.device.reset();
    SerialOpenResult third = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Direct);
    EXPECT_TRUE(third.device) << "errno " << third.error;
}

TEST(PosixSerialOpen, FailuresAreClassified)
{
    SerialOpenResult missing = OpenSerialDevice(QStringLiteral("/nonexistent-velmo/ttyUSB0"), SerialLineMode::Overlapped);
    EXPECT_FALSE(missing.device);
    EXPECT_EQ(missing.failure, SerialOpenFailure::Absent);
    EXPECT_EQ(missing.error, ENOENT);

    // A plain file opens but is no terminal: present, yet unusable.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file opens but fails as ENOTTY, which falls under Other; ENOTTY is not in the
    // table below.
    SerialOpenResult notTty = OpenSerialDevice(plain, SerialLineMode::Overlapped);
    EXPECT_FALSE(notTty.device);
    EXPECT_EQ(notTty.failure, SerialOpenFailure::Other);
    EXPECT_EQ(notTty.error, ENOTTY);

    struct SCase {
        int error;
        SerialOpenFailure failure;
    };
    const SCase cases[] = {
        {ENOENT, SerialOpenFailure::Absent}, {ENODEV, SerialOpenFailure::Absent},
        {ENXIO, SerialOpenFailure::Absent},  {ENOTDIR, SerialOpenFailure::Absent},
        {EBUSY, SerialOpenFailure::Busy},    {EWOULDBLOCK, SerialOpenFailure::Busy},
        {EACCES, SerialOpenFailure::Denied}, {EPERM, SerialOpenFailure::Denied},
        {EIO, SerialOpenFailure::Other},     {EINVAL, SerialOpenFailure::Other},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(ClassifyOpenError(c.error), c.failure) << "errno " << c.error;
}

TEST(PosixSerialOpen, OpenerGoesThroughTheMap)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    // FromText takes "COM<number>=<path>" entries.
    const CPosixSerialOpener opener(CComPortMap::FromText(QStringLiteral("COM400=") + pty.SlavePath()));

    SerialOpenResult mapped = opener.OpenPort(400, SerialLineMode::Overlapped);
    ASSERT_TRUE(mapped.device) << "errno " << mapped.error;
    pty.Send("ping");
    EXPECT_EQ(ReadAvailable(*mapped.device, 30), QByteArray("ping"));

    // Unmapped numbers, including 0 and 513 outside the 1 to 512 range of the default bands, are
    // expected as Absent with ENOENT.
    for (unsigned port : {0u, 321u, 513u}) {
        SerialOpenResult none = opener.OpenPort(port, SerialLineMode::Overlapped);
        EXPECT_FALSE(none.device);
        EXPECT_EQ(none.failure, SerialOpenFailure::Absent) << "COM" << port;
        EXPECT_EQ(none.error, ENOENT);
    }
}

TEST(PosixSerialIo, WaitTimesOutWithoutData)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    SerialOpenResult opened = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    ASSERT_TRUE(opened.device);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(opened.device->WaitReadable(20), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The bounds only check that the wait neither returns early nor hangs.
    EXPECT_GE(waited, std::chrono::milliseconds(15)) << "returned before the time was up";
    EXPECT_LT(waited, std::chrono::milliseconds(1000)) << "kept waiting past the time";

    char buffer[16];
    EXPECT_EQ(opened.device->Read(buffer, sizeof buffer), 0) << "an empty line must not block or fail";
}

TEST(PosixSerialIo, PurgeDropsUnreadInput)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    SerialOpenResult opened = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    ASSERT_TRUE(opened.device);
    pty.Send("stale");
    // Waiting until the bytes have reached the slave makes sure Purge has something to drop;
    // purging earlier could let "stale" arrive afterwards.
    ASSERT_EQ(opened.device->WaitReadable(50), 1);
    opened.device->Purge();
    pty.Send("fresh");
    EXPECT_EQ(ReadAvailable(*opened.device, 30), QByteArray("fresh"));
}

TEST(PosixSerialIo, WriteStopsAtTheDeadlineWhenNobodyReads)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    SerialOpenResult opened = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    ASSERT_TRUE(opened.device);
    // Four megabytes is far more than the pty buffers while nobody reads the master, so the write
    // must stop at the 20 ms limit with a partial count.
    const QByteArray lots(4 * 1024 * 1024, 'x');
    const long written = opened.device->Write(lots.constData(), lots.size(), 20);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, lots.size());
}

TEST(PosixSerialIo, HangUpIsAnError)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    SerialOpenResult opened = OpenSerialDevice(pty.SlavePath(), SerialLineMode::Overlapped);
    ASSERT_TRUE(opened.device);
    // Closing the master hangs up the slave, which both the wait and the read must report as an
    // error.
    pty.CloseMaster();
    EXPECT_LT(opened.device->WaitReadable(20), 0);
    char buffer[16];
    EXPECT_LT(opened.device->Read(buffer, sizeof buffer), 0);
}

} // namespace
