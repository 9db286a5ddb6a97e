// The simulated modem served on its own thread, over a real pseudo-terminal
// (opened here like a serial port) and over the in-memory line.

#include "SimModemServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <vector>
#include <unistd.h>

using velmo::sim::CSimModemServer;
using velmo::sim::SimFaults;
using velmo::sim::SimProfile;

namespace {

// Turns echo off, so what the port reads holds only the answers.
SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

// The program's side of the pty, opened the plain way.
class CTestPort {
public:
    // Opens the path without making it the controlling terminal and without blocking, then
    // switches the line to raw mode so that no echo or CR/LF translation changes the bytes. If
    // open fails, m_fd stays negative, IsOpen reports false, and errno still holds the reason.
    explicit CTestPort(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~CTestPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Returns true only when one write took every byte; a short write counts as a failure.
    bool Send(const QByteArray &bytes) { return ::write(m_fd, bytes.constData(), bytes.size()) == bytes.size(); }

    // Reads until `end` has arrived or `timeoutMs` passes; counts the reads.
    QByteArray ReadUntil(const QByteArray &end, int timeoutMs, int *reads = nullptr)
    {
        QByteArray in;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The loop stops once the input ends with `end`, at the deadline, or when poll times out
        // or fails. Whatever arrived up to then is returned, so a missing answer shows up as a
        // shorter string rather than a hang.
        while (!in.endsWith(end)) {
            // The time left is recomputed on every turn, so several short reads cannot stretch the
            // wait past timeoutMs.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd fd{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                in.append(buffer, n);
                // Only reads that returned bytes are counted, which lets a test see that an answer
                // arrived in more than one piece.
                if (reads)
                    ++*reads;
            }
        }
        return in;
    }

private:
    int m_fd = -1;
};

class SimModemServerPty : public testing::Test {
protected:
    // Starts the server on a new pseudo-terminal and makes linkPath a symlink to it. By default
    // echo is off.
    void Start(const SimProfile &profile = Quiet())
    {
        QString error;
        server = CSimModemServer::StartOnPty(profile, linkPath, &error);
        ASSERT_TRUE(server) << error.toStdString();
    }

    // dir is declared before linkPath, so it exists when linkPath is built from it. server is
    // declared last, so it is destroyed first and removes its link before the temporary directory
    // goes.
    QTemporaryDir dir;
    QString linkPath = dir.filePath("modem");
    std::unique_ptr<CSimModemServer> server;
};

TEST_F(SimModemServerPty, AnswersThroughTheLinkAndAfterReopening)
{
    // The default profile echoes, which is why "AT\r" comes back ahead of the answer.
    Start(SimProfile::Default());
    EXPECT_TRUE(server->DevicePath().startsWith("/dev/pts/"));
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), server->DevicePath());
    {
        CTestPort port(linkPath);
        ASSERT_TRUE(port.IsOpen());
        ASSERT_TRUE(port.Send("AT\r"));
        EXPECT_EQ(port.ReadUntil("OK\r\n", 1000), "AT\r\r\nOK\r\n");
    }
    // Closing our end must not leave the simulator with a hung-up line.
    CTestPort again(server->DevicePath());
    ASSERT_TRUE(again.IsOpen());
    ASSERT_TRUE(again.Send("ATE0\rAT+CGMI\r"));
    EXPECT_EQ(again.ReadUntil("\r\nVelmo\r\n\r\nOK\r\n", 1000), "ATE0\r\r\nOK\r\n\r\nVelmo\r\n\r\nOK\r\n");
    // Commands gathers the lines from both openings, and ATE0 has changed the server's profile.
    EXPECT_EQ(server->Commands(), (QStringList{"AT", "ATE0", "AT+CGMI"}));
    EXPECT_FALSE(server->Profile().echo);

    server.reset();
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink()) << "the link goes with the server";
}

TEST_F(SimModemServerPty, ChunkedAnswerArrivesInSeveralReads)
{
    Start();
    SimFaults faults;
    faults.chunkBytes = 3;
    faults.chunkGapMs = 20;
    server->SetFaults(faults);
    CTestPort port(server->DevicePath());
    ASSERT_TRUE(port.Send("AT+CGMI\r"));
    int reads = 0;
    // With 3-byte chunks and 20 ms gaps, the 15 bytes reach the reader in at least two reads.
    EXPECT_EQ(port.ReadUntil("OK\r\n", 1000, &reads), "\r\nVelmo\r\n\r\nOK\r\n");
    EXPECT_GE(reads, 2);
}

TEST_F(SimModemServerPty, SilentCommandGetsNothingAndTheModemStaysAlive)
{
    Start();
    SimFaults faults;
    faults.silentCommands = {"AT+CGMI"};
    server->SetFaults(faults);
    CTestPort port(server->DevicePath());
    ASSERT_TRUE(port.Send("AT+CGMI\r"));
    // WaitForCommands confirms the line was heard before the test checks that nothing comes back
    // within 100 ms.
    EXPECT_TRUE(server->WaitForCommands(1, 1000));
    EXPECT_EQ(port.ReadUntil("\n", 100), "");
    ASSERT_TRUE(port.Send("AT\r"));
    EXPECT_EQ(port.ReadUntil("OK\r\n", 1000), "\r\nOK\r\n");
}

TEST_F(SimModemServerPty, InjectedBytesReachTheProgram)
{
    Start();
    CTestPort port(server->DevicePath());
    // Inject writes unsolicited bytes to the program's side without any command before them.
    server->Inject("\r\n+CMTI: \"SM\",3\r\n");
    EXPECT_EQ(port.ReadUntil(",3\r\n", 1000), "\r\n+CMTI: \"SM\",3\r\n");
}

TEST_F(SimModemServerPty, OwnOutputIsNotEchoedBackBeforeTheProgramOpens)
{
    Start();
    server->Inject("AT\r");
    // Bytes injected before any program opened the pty must not come back to the simulator as a
    // command line. After 100 ms no command has been recorded, and the bytes are still waiting for
    // the port that opens next.
    EXPECT_FALSE(server->WaitForCommands(1, 100)) << "the line echoed our own bytes back as input";
    CTestPort port(server->DevicePath());
    EXPECT_EQ(port.ReadUntil("AT\r", 1000), "AT\r");
}

TEST_F(SimModemServerPty, ReplacesAStaleLinkButNoFile)
{
    // A dangling symlink at the link path is replaced. A regular file at that path makes
    // StartOnPty fail with an error and leaves the file in place.
    ASSERT_TRUE(QFile::link("/nonexistent/old-pty", linkPath));
    Start();
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), server->DevicePath());
    server.reset();

    const QString file = dir.filePath("regular");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString error;
    EXPECT_FALSE(CSimModemServer::StartOnPty(Quiet(), file, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isFile()) << "a regular file must never be replaced";
}

TEST_F(SimModemServerPty, StopsDuringALongLatency)
{
    Start();
    SimFaults faults;
    faults.latencyMs = 60000;
    server->SetFaults(faults);
    CTestPort port(server->DevicePath());
    ASSERT_TRUE(port.Send("AT\r"));
    ASSERT_TRUE(server->WaitForCommands(1, 1000));
    // reset runs on another thread, so a stop that hangs in the 60 s latency fails the one-second
    // wait instead of holding up the check.
    auto stopped = std::async(std::launch::async, [this] { server.reset(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(1)), std::future_status::ready);
}

TEST_F(SimModemServerPty, TakesAMessageAfterThePromptAndReportsIt)
{
    Start();
    QList<velmo::sim::SimSubmission> logged;
    std::mutex mutex;
    // The log is called from the server's thread, so the list is guarded by a mutex, also when it
    // is read at the end.
    server->SetSubmissionLog([&](const velmo::sim::SimSubmission &s) {
        std::lock_guard lock(mutex);
        logged.append(s);
    });
    CTestPort port(server->DevicePath());
    // Nothing has been submitted yet, so the wait gives up after 20 ms.
    EXPECT_FALSE(server->WaitForSubmissions(1, 20));
    // AT+CMGS=23 gets the "> " prompt. The PDU then follows, ended by Ctrl-Z (0x1A); it is the
    // HelloHello PDU from the decoder tests.
    ASSERT_TRUE(port.Send("AT+CMGS=23\r"));
    EXPECT_EQ(port.ReadUntil("> ", 1000), "\r\n> ");
    ASSERT_TRUE(port.Send("0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A"));
    EXPECT_TRUE(server->WaitForSubmissions(1, 1000));
    // The answer carries reference 1 for this first submission.
    EXPECT_EQ(port.ReadUntil("OK\r\n", 1000), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    ASSERT_EQ(server->Submissions().size(), 1);
    EXPECT_EQ(server->Submissions()[0].text, "hellohello");
    // The PDU decoded, so nothing was refused.
    EXPECT_TRUE(server->Refused().isEmpty());
    std::lock_guard lock(mutex);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].destination, "+46708251358");
}

// The modem vanishes while the program waits for the answer to a message.
TEST_F(SimModemServerPty, DisconnectHangsTheLineUp)
{
    Start();
    SimFaults faults;
    // submitLatencyMs holds back the +CMGS answer for 60 s, so Disconnect is called while the
    // server is still waiting.
    faults.submitLatencyMs = 60000;
    server->SetFaults(faults);
    CTestPort port(server->DevicePath());
    ASSERT_TRUE(port.Send("AT+CMGS=23\r"));
    ASSERT_EQ(port.ReadUntil("> ", 1000), "\r\n> ");
    ASSERT_TRUE(port.Send("0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A"));
    ASSERT_TRUE(server->WaitForSubmissions(1, 1000));

    auto gone = std::async(std::launch::async, [this] { server->Disconnect(); });
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(1)), std::future_status::ready) << "stuck in the latency";
    pollfd fd{port.Fd(), POLLIN, 0};
    // After the hang-up, the port reports POLLHUP within 100 ms, reads give end of file, and
    // writes fail with EIO.
    ASSERT_EQ(::poll(&fd, 1, 100), 1);
    EXPECT_TRUE(fd.revents & POLLHUP);
    char byte = 0;
    EXPECT_LE(::read(port.Fd(), &byte, 1), 0) << "a hung-up tty reads as end of file";
    EXPECT_LT(::write(port.Fd(), "AT\r", 3), 0);
    EXPECT_EQ(errno, EIO);

    // Nothing it is asked afterwards may bring it back or crash it.
    server->Inject("\r\nRING\r\n");
    server->Disconnect();
    EXPECT_FALSE(server->WaitForCommands(2, 20));
    server.reset();
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
}

// A vanished modem's node is gone, and stays gone while the simulator lives:
// the next pseudo-terminals get other numbers, so a program that opens the
// old path finds nothing rather than another test's modem.
TEST_F(SimModemServerPty, AVanishedModemsNodeIsNotHandedOn)
{
    Start();
    // The path is kept so it can be opened again after Disconnect and after three more servers
    // have started.
    const QString path = server->DevicePath();
    {
        CTestPort port(path);
        ASSERT_TRUE(port.IsOpen());
    }
    server->Disconnect();
    std::vector<std::unique_ptr<CSimModemServer>> others;
    for (int i = 0; i < 3; ++i) {
        QString error;
        // An empty link path starts a server that makes no symlink.
        others.push_back(CSimModemServer::StartOnPty(Quiet(), QString(), &error));
        ASSERT_TRUE(others.back()) << error.toStdString();
        EXPECT_NE(others.back()->DevicePath(), path);
    }
    CTestPort again(path);
    EXPECT_FALSE(again.IsOpen());
    // The old device node no longer exists, so open fails with ENOENT instead of reaching one of
    // the new servers.
    EXPECT_EQ(errno, ENOENT);
}

class SimModemServerMemory : public testing::Test {
protected:
    // StartInMemory returns, through `line`, the program's end of an in-memory serial line. The
    // default profile echoes.
    void SetUp() override { server = CSimModemServer::StartInMemory(SimProfile::Default(), &line); }

    QByteArray ReadUntil(const QByteArray &end, int timeoutMs)
    {
        QByteArray in;
        // WaitReadable returns 1 when bytes are waiting, 0 on a timeout, and a negative value once
        // the line is down. The loop stops on anything but 1.
        while (!in.endsWith(end) && line->WaitReadable(timeoutMs) == 1) {
            char buffer[64];
            const long n = line->Read(buffer, sizeof buffer);
            if (n > 0)
                in.append(buffer, n);
        }
        return in;
    }

    std::unique_ptr<velmo::platform::CSerialDevice> line;
    std::unique_ptr<CSimModemServer> server;
};

TEST_F(SimModemServerMemory, AnswersLikeThePty)
{
    // A server that runs in memory has no device path.
    EXPECT_TRUE(server->DevicePath().isEmpty());
    EXPECT_EQ(line->Write("AT+CGMI\r", 8, 100), 8);
    EXPECT_EQ(ReadUntil("OK\r\n", 1000), "AT+CGMI\r\r\nVelmo\r\n\r\nOK\r\n");
    // Once the whole answer has been read, nothing more is pending, and a zero-length read returns
    // 0.
    EXPECT_EQ(line->WaitReadable(0), 0);
    EXPECT_EQ(line->Read(nullptr, 0), 0);
}

TEST_F(SimModemServerMemory, LatencyHoldsTheAnswerAndPurgeDropsIt)
{
    // UpdateProfile edits the running server's profile, and the model set here is what AT+CGMM
    // reports.
    server->UpdateProfile([](SimProfile &p) {
        p.echo = false;
        p.model = "Slow 2";
    });
    SimFaults faults;
    faults.latencyMs = 100;
    server->SetFaults(faults);
    line->Write("AT+CGMM\r", 8, 100);
    ASSERT_TRUE(server->WaitForCommands(1, 1000));
    // The command was heard, but the 100 ms latency holds back the answer, so nothing is readable
    // after 20 ms.
    EXPECT_EQ(line->WaitReadable(20), 0) << "answered before its latency";
    EXPECT_EQ(ReadUntil("OK\r\n", 1000), "\r\nSlow 2\r\n\r\nOK\r\n");

    faults.latencyMs = 0;
    server->SetFaults(faults);
    line->Write("AT\r", 3, 100);
    ASSERT_EQ(line->WaitReadable(1000), 1);
    // Purge drops the OK already waiting, which leaves nothing to read.
    line->Purge();
    EXPECT_EQ(line->WaitReadable(0), 0);
    // The changed model is also what ATZ keeps.
    line->Write("ATZ;+CGMM\r", 10, 100);
    EXPECT_EQ(ReadUntil("OK\r\n", 1000), "\r\nSlow 2\r\n\r\nOK\r\n");
}

TEST_F(SimModemServerMemory, WaitForCommandsAndLogSeeEachLine)
{
    QStringList logged;
    std::mutex mutex;
    // Called on the server's thread once for each command line, in order, hence the mutex.
    server->SetCommandLog([&](const QString &l) {
        std::lock_guard lock(mutex);
        logged.append(l);
    });
    EXPECT_FALSE(server->WaitForCommands(1, 20));
    line->Write("AT\rAT+CSQ\r", 10, 100);
    EXPECT_TRUE(server->WaitForCommands(2, 1000));
    // Reading through the last answer makes sure both lines were handled before the log is
    // compared.
    ReadUntil("+CSQ: 21,99\r\n\r\nOK\r\n", 1000);
    std::lock_guard lock(mutex);
    EXPECT_EQ(logged, (QStringList{"AT", "AT+CSQ"}));
}

TEST_F(SimModemServerMemory, DisconnectMakesTheProgramSideFail)
{
    line->Write("ATE0\r", 5, 100);
    ASSERT_EQ(ReadUntil("OK\r\n", 1000), "ATE0\r\r\nOK\r\n");
    server->Disconnect();
    // After Disconnect, both waiting and writing report failure with a negative result.
    EXPECT_LT(line->WaitReadable(100), 0);
    EXPECT_LT(line->Write("AT\r", 3, 100), 0);
}

TEST_F(SimModemServerMemory, ProgramSideFailsOnceTheServerIsGone)
{
    // Destroying the server leaves the program's side of the line failing in the same way
    // Disconnect does.
    server.reset();
    EXPECT_LT(line->WaitReadable(1000), 0);
    EXPECT_LT(line->Write("AT\r", 3, 100), 0);
}

} // namespace
