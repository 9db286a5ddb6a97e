// The exit routine: stray "adb.exe" trees and scratch files.

#include "app/ExitRoutine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace velmo;

namespace {

// Records the requested kills instead of ending any process, and lists only the processes the test
// sets.
class FakeProcesses : public platform::CProcessControl {
public:
    std::vector<platform::ProcessInfo> processes;
    std::vector<long> killed;
    std::vector<platform::ProcessInfo> List() const override { return processes; }
    void KillTree(long pid) override { killed.push_back(pid); }
};

// Trees are ended only for processes named "adb.exe", compared without case; "adb", "adbd" and
// "bash" are left alone.
TEST(ExitRoutineTest, EndsOnlyAdbTrees)
{
    QTemporaryDir folder;
    FakeProcesses none;
    // The user's own native adb is no "adb.exe".
    none.processes = {{100, 1, QStringLiteral("bash")}, {101, 100, QStringLiteral("adbd")}, {102, 1, QStringLiteral("adb")}};
    // None of these names match, so no tree is counted and KillTree is never called.
    EXPECT_EQ(app::RunExitRoutine(none, folder.path()).processTreesEnded, 0);
    EXPECT_TRUE(none.killed.empty());

    FakeProcesses some;
    some.processes = {{200, 1, QStringLiteral("adb.exe")}, {201, 1, QStringLiteral("ADB.EXE")},
                      {202, 1, QStringLiteral("bash")}};
    EXPECT_EQ(app::RunExitRoutine(some, folder.path()).processTreesEnded, 2);
    // The kills follow the order of the process list: 200, then 201.
    EXPECT_EQ(some.killed, (std::vector<long>{200, 201}));
}

TEST(ExitRoutineTest, DeletesTheScratchFilesOnly)
{
    QTemporaryDir folder;
    // The exit routine's scratch names; numbers.txt, written beside them, must survive.
    const QStringList scratch = {"message.txt", "kavrisms.txt", "myfile.txt", "myfilet.txt", "myfiles.txt", "build.prop"};
    for (const QString &name : scratch)
        ASSERT_TRUE(test::WriteAll(folder.path() + QLatin1Char('/') + name, "x"));
    ASSERT_TRUE(test::WriteAll(folder.path() + QStringLiteral("/numbers.txt"), "x"));

    FakeProcesses processes;
    const app::ExitRoutineResult result = app::RunExitRoutine(processes, folder.path());
    // One entry in deletedFiles for each scratch file, and none for numbers.txt.
    EXPECT_EQ(result.deletedFiles.size(), scratch.size());
    for (const QString &name : scratch)
        EXPECT_FALSE(QFile::exists(folder.path() + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/numbers.txt")));
}

} // namespace
