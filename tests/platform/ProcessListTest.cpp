#include "platform/ProcessList.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo::platform;
using ::testing::_;
using ::testing::Return;

namespace {

class CMockProcessControl : public CProcessControl {
public:
    MOCK_METHOD(std::vector<ProcessInfo>, List, (), (const, override));
    MOCK_METHOD(void, KillTree, (long pid), (override));
};

ProcessInfo Process(long pid, long parent, const char *name)
{
    return ProcessInfo{pid, parent, QString::fromLatin1(name)};
}

TEST(KillProcessesNamed, NothingMatchingKillsNothing)
{
    CMockProcessControl control;
    EXPECT_CALL(control, List())
        .WillOnce(Return(std::vector<ProcessInfo>{Process(1, 0, "init"), Process(50, 1, "adbd"),
                                                  Process(51, 1, "adb.exe.old"), Process(52, 1, "xadb")}));
    EXPECT_CALL(control, KillTree(_)).Times(0);
    EXPECT_EQ(KillProcessesNamed(control, QStringLiteral("adb.exe")), 0);
}

TEST(KillProcessesNamed, EndsEachMatchingTreeOnceAndNeverItself)
{
    const long self = long(::getpid());
    CMockProcessControl control;
    EXPECT_CALL(control, List())
        .WillOnce(Return(std::vector<ProcessInfo>{
            Process(1, 0, "init"),
            Process(100, 1, "adb.exe"),  // the server, under a compatibility layer
            Process(101, 100, "adb.exe"),// its fork: goes with the tree above
            Process(102, 101, "sh"),
            Process(200, 1, "ADB.EXE"),
            Process(300, 1, "adbd"),
            Process(400, 1, "adb"),      // the user's own native adb: never ended
            ProcessInfo{self, 1, QStringLiteral("adb.exe")},
        }));
    EXPECT_CALL(control, KillTree(100));
    EXPECT_CALL(control, KillTree(200));
    EXPECT_EQ(KillProcessesNamed(control, QStringLiteral("adb.exe")), 2);
}

TEST(KillProcessesNamed, NameRules)
{
    struct SCase {
        const char *wanted;
        const char *running;
        bool killed;
    };
    const SCase cases[] = {
        {"adb", "adb", true},          {"adb", "ADB", true},          {"adb.exe", "adb", false},
        {"adb.exe", "Adb.Exe", true},  {"ADB.EXE", "adb", false},     {"adb", "adb.exe", false},
        {"adb.exe", "adb.ex", false},  {"adb", "adbd", false},        {"adb", "", false},
        {".exe", "", false},
    };
    for (const SCase &c : cases) {
        CMockProcessControl control;
        EXPECT_CALL(control, List()).WillOnce(Return(std::vector<ProcessInfo>{Process(77, 1, c.running)}));
        EXPECT_CALL(control, KillTree(77)).Times(c.killed ? 1 : 0);
        EXPECT_EQ(KillProcessesNamed(control, QString::fromLatin1(c.wanted)), c.killed ? 1 : 0)
            << c.wanted << " vs " << c.running;
        ::testing::Mock::VerifyAndClearExpectations(&control);
    }
}

// A /proc look-alike: numbered folders with stat, cmdline and an exe link.
class FakeProc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void Add(long pid, const QByteArray &stat, const QByteArray &cmdline, const QString &exeTarget = {})
    {
        const QString folder = m_dir.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(velmo::test::WriteAll(folder + QStringLiteral("/stat"), stat));
        ASSERT_TRUE(velmo::test::WriteAll(folder + QStringLiteral("/cmdline"), cmdline));
        if (!exeTarget.isEmpty()) {
            ASSERT_TRUE(QFile::link(exeTarget, folder + QStringLiteral("/exe")));
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(FakeProc, ListReadsParentsAndExecutableNames)
{
    Add(1, "1 (init) S 0 1 1 0 -1", QByteArray("/sbin/init\0", 11), QStringLiteral("/usr/lib/systemd/systemd"));
    Add(40, "40 (my (odd) prog) S 1 40 40 0 -1", QByteArray("x\0", 2), QStringLiteral("/opt/tools/odd prog"));
    // comm is cut to 15 characters and the exe link is unreadable: argv[0] has the name.
    Add(41, "41 (velmo-helper-lo) S 40 41 41 0 -1", QByteArray("/usr/bin/velmo-helper-long\0--x\0", 31));
    // No exe link and a short comm: comm is the name.
    Add(42, "42 (kworker/0:1) I 2 0 0 0 -1", QByteArray());
    // A Windows program: the exe is the loader, argv[0] the program.
    Add(43, "43 (adb.exe) S 1 43 43 0 -1", QByteArray("C:\\tools\\adb.exe\0fork-server\0", 29),
        QStringLiteral("/usr/lib/wine/wine64-preloader"));
    // The executable was replaced while it ran.
    Add(44, "44 (adb) S 1 44 44 0 -1", QByteArray("adb\0", 4), QStringLiteral("/usr/bin/adb (deleted)"));
    // Not processes, or unreadable ones.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("self"))));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("sys"))));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("99"))));
    ASSERT_TRUE(velmo::test::WriteAll(m_dir.filePath(QStringLiteral("12")), "not a folder"));

    std::vector<ProcessInfo> list = CLinuxProcessControl(m_dir.path()).List();
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });

    struct SExpected {
        long pid;
        long parent;
        const char *name;
    };
    const SExpected expected[] = {
        {1, 0, "systemd"}, {40, 1, "odd prog"}, {41, 40, "velmo-helper-long"},
        {42, 2, "kworker/0:1"}, {43, 1, "adb.exe"}, {44, 1, "adb"},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].pid, expected[i].pid);
        EXPECT_EQ(list[i].parentPid, expected[i].parent) << list[i].pid;
        EXPECT_EQ(list[i].executableName, QString::fromLatin1(expected[i].name)) << list[i].pid;
    }
}

template <typename F>
bool WaitFor(F condition)
{
    // Polls until the condition holds, normally within a few milliseconds;
    // the bound only ends a test that would otherwise hang, and is generous
    // because processes start slowly on a loaded machine or under sanitizers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Real processes: orphans come back to this test (subreaper), so each one can
// be checked and nothing is left running afterwards.
class LinuxProcessControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override
    {
        for (const ProcessInfo &p : CLinuxProcessControl().List()) {
            if (p.parentPid == ::getpid())
                ::kill(pid_t(p.pid), SIGKILL);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Waits for `pid` (a child, or an orphan handed to us) to end; its status.
    static std::optional<int> Reap(pid_t pid)
    {
        int status = 0;
        if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }))
            return status;
        return std::nullopt;
    }
};

TEST_F(LinuxProcessControl, EndsARealProcessTreeByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy of the shell under a name nothing else on the machine has. It
    // waits on a pipe, not on its child, so the child's death does not end it.
    const QString name = QStringLiteral("velmo-kt-%1").arg(::getpid());
    const QString program = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    int input[2];
    ASSERT_EQ(::pipe(input), 0);

    const QByteArray programBytes = program.toLocal8Bit();
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(programBytes.constData(), programBytes.constData(), "-c", "sleep 30 & read line",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);

    CLinuxProcessControl control;
    long child = 0;
    const bool started = WaitFor([&] {
        for (const ProcessInfo &p : control.List()) {
            if (p.parentPid == shell && p.executableName == QLatin1String("sleep"))
                child = p.pid;
        }
        return child != 0;
    });
    if (!started) {
        ::close(input[1]);
        GTEST_SKIP() << "could not start a copied shell here";
    }

    EXPECT_EQ(KillProcessesNamed(control, name + QStringLiteral(".exe")), 0); // a native program is no ".exe"
    EXPECT_EQ(KillProcessesNamed(control, name), 1);
    const std::optional<int> shellStatus = Reap(shell);
    const std::optional<int> childStatus = Reap(pid_t(child));
    ::close(input[1]);
    ASSERT_TRUE(shellStatus.has_value()) << "the shell survived";
    ASSERT_TRUE(childStatus.has_value()) << "its child survived";
    EXPECT_TRUE(WIFSIGNALED(*shellStatus) && WTERMSIG(*shellStatus) == SIGKILL) << "status " << *shellStatus;
    EXPECT_TRUE(WIFSIGNALED(*childStatus) && WTERMSIG(*childStatus) == SIGKILL) << "status " << *childStatus;
}

} // namespace
