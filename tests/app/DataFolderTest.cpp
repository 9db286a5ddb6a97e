// Start-up: the data folder and its stores.

#include "app/DataFolder.h"
#include "messages/TemplateStore.h"
#include "records/ExclusionLists.h"
#include "records/SentItems.h"
#include "storage/CStdioFileEx.h"
#include "storage/StoreFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace velmo;
using velmo::test::ReadAll;
using velmo::test::WriteAll;

namespace {

settings::CAppPaths PathsIn(const QString &folder)
{
    qputenv("VELMO_HOME", folder.toUtf8());
    settings::CAppPaths paths = app::ResolveAppPaths(QStringLiteral("/opt/velmo/bin/velmo"));
    qunsetenv("VELMO_HOME");
    return paths;
}

const QByteArray kMark("\xFF\xFE", 2);

TEST(DataFolderTest, CreatesEveryStoreAsAnEmptyUnicodeFile)
{
    QTemporaryDir home;
    const settings::CAppPaths paths = PathsIn(home.path());
    EXPECT_EQ(paths.programFolder, QStringLiteral("/opt/velmo/bin"));
    EXPECT_EQ(paths.dataFolder, home.path() + QStringLiteral("/VELMO_DATA"));

    const app::DataFolderReport report = app::PrepareDataFolder(paths);
    EXPECT_TRUE(report.ok()) << report.problems.join(QLatin1Char('\n')).toStdString();
    const QStringList names = {"Templates.kavri",    "SentItem.kavri",      "SentItemWnd.kavri",
                               "SentItemAnd.kavri",  "AppExclusion.kavri",  "Exclusion/ExListIndex.kavri"};
    for (const QString &name : names)
        EXPECT_EQ(ReadAll(paths.dataFolder + QLatin1Char('/') + name), kMark) << name.toStdString();
    EXPECT_EQ(app::StoreFilesOf(paths).size(), names.size());
}

TEST(DataFolderTest, ExistingStoresAreLeftUntouchedAndADeletedFolderComesBack)
{
    QTemporaryDir home;
    const settings::CAppPaths paths = PathsIn(home.path());
    ASSERT_TRUE(app::PrepareDataFolder(paths).ok());
    const QByteArray record = test::Utf16Le(QStringLiteral("+447700900123|AP*|DX/Hello\r\n"));
    ASSERT_TRUE(WriteAll(paths.SentItemStore(), record));
    ASSERT_TRUE(WriteAll(paths.ExclusionFolder() + QStringLiteral("/Friends.kavri"), record));

    EXPECT_TRUE(app::PrepareDataFolder(paths).ok());
    EXPECT_EQ(ReadAll(paths.SentItemStore()), record);
    EXPECT_EQ(ReadAll(paths.ExclusionFolder() + QStringLiteral("/Friends.kavri")), record);

    ASSERT_TRUE(QDir(paths.dataFolder).removeRecursively());
    EXPECT_TRUE(app::PrepareDataFolder(paths).ok());
    EXPECT_EQ(ReadAll(paths.SentItemStore()), kMark);
    EXPECT_TRUE(QFileInfo(paths.ExclusionIndexStore()).isFile());
}

TEST(DataFolderTest, AStoreThatIsNotUnicodeIsReportedAndKept)
{
    QTemporaryDir home;
    const settings::CAppPaths paths = PathsIn(home.path());
    ASSERT_TRUE(app::PrepareDataFolder(paths).ok());
    const QByteArray ansi("Hello there\r\nSecond line\r\n");
    ASSERT_TRUE(WriteAll(paths.TemplatesStore(), ansi));

    const app::DataFolderReport report = app::PrepareDataFolder(paths);
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("Templates.kavri")));
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("not a Unicode text file")));
    EXPECT_EQ(ReadAll(paths.TemplatesStore()), ansi);
}

TEST(DataFolderTest, AFolderThatCannotBeMadeIsReported)
{
    // A file where a folder should be: fails for root too.
    QTemporaryDir home;
    ASSERT_TRUE(WriteAll(home.path() + QStringLiteral("/blocker"), "x"));
    const settings::CAppPaths paths = PathsIn(home.path() + QStringLiteral("/blocker/app"));
    const app::DataFolderReport report = app::PrepareDataFolder(paths);
    ASSERT_FALSE(report.ok());
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("VELMO_DATA")));
    EXPECT_EQ(ReadAll(home.path() + QStringLiteral("/blocker")), QByteArray("x"));
}

TEST(DataFolderTest, ApplicationFolderChoice)
{
    QTemporaryDir writable;
    qunsetenv("VELMO_HOME");
    // A writable program folder keeps the data next to the program.
    EXPECT_EQ(app::ResolveAppPaths(writable.path() + QStringLiteral("/velmo")).applicationFolder, writable.path());
    // Otherwise the user's data folder.
    qputenv("XDG_DATA_HOME", writable.path().toUtf8() + "/xdg");
    EXPECT_EQ(app::ResolveAppPaths(QStringLiteral("/nonexistent/bin/velmo")).applicationFolder,
              writable.path() + QStringLiteral("/xdg/velmo"));
    // An installed program keeps its data with the user even when the system's
    // program folder is writable (as it is for root).
    for (const char *installed : {"/usr/bin/velmo", "/usr/local/bin/velmo", "/bin/velmo"})
        EXPECT_EQ(app::ResolveAppPaths(QString::fromLatin1(installed)).applicationFolder,
                  writable.path() + QStringLiteral("/xdg/velmo"))
            << installed;
    qunsetenv("XDG_DATA_HOME");
}

} // namespace

namespace {

unsigned ModeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

} // namespace

// The stores hold people's numbers and messages: a new data folder and what
// the program creates in it are its owner's alone, whatever the umask; a
// folder or file someone shared on purpose keeps its mode through rewrites.
TEST(DataFolderTest, NewStoresArePrivateAndSharedOnesStayShared)
{
    ::umask(022);
    QTemporaryDir home;
    const settings::CAppPaths paths = PathsIn(home.path());
    ASSERT_TRUE(app::PrepareDataFolder(paths).ok());
    EXPECT_EQ(ModeOf(paths.dataFolder), 0700u);
    EXPECT_EQ(ModeOf(paths.ExclusionFolder()), 0700u);
    for (const QString &store : app::StoreFilesOf(paths))
        EXPECT_EQ(ModeOf(store), 0600u) << store.toStdString();

    // Files the stores make later: a new exclusion list, a template store
    // deleted and written anew, a sent-items store deleted and appended to.
    storage::CStoreLocks locks;
    records::CExclusionStore exclusions(paths, locks);
    QString error;
    ASSERT_TRUE(exclusions.SaveNewList(QStringLiteral("Friends"), {QStringLiteral("+447700900123")}, &error))
        << error.toStdString();
    EXPECT_EQ(ModeOf(paths.ExclusionFolder() + QStringLiteral("/Friends.kavri")), 0600u);
    ASSERT_TRUE(QFile::remove(paths.TemplatesStore()));
    ASSERT_TRUE(messages::RewriteTemplates(locks, paths.TemplatesStore(), {QStringLiteral("Hello")}, &error));
    EXPECT_EQ(ModeOf(paths.TemplatesStore()), 0600u);
    ASSERT_TRUE(QFile::remove(paths.SentItemStore()));
    ASSERT_TRUE(records::AppendSentItem(locks, paths.SentItemStore(),
                                        records::NewSentItem(QStringLiteral("+447700900123"), QStringLiteral("Hello"),
                                                             QStringLiteral("Message sent successfully."),
                                                             records::SentItemOutcome::Sent, 3),
                                        &error));
    EXPECT_EQ(ModeOf(paths.SentItemStore()), 0600u);

    // Shared on purpose: the modes stay through start-up and rewrites.
    ASSERT_EQ(::chmod(QFile::encodeName(paths.dataFolder).constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(paths.TemplatesStore()).constData(), 0640), 0);
    ASSERT_TRUE(app::PrepareDataFolder(paths).ok());
    ASSERT_TRUE(messages::RewriteTemplates(locks, paths.TemplatesStore(), {QStringLiteral("Bye")}, &error));
    EXPECT_EQ(ModeOf(paths.dataFolder), 0750u);
    EXPECT_EQ(ModeOf(paths.TemplatesStore()), 0640u);

    // An export is the user's file, made as the umask says.
    const QString exported = home.filePath(QStringLiteral("export.txt"));
    ASSERT_TRUE(storage::RewriteTextFile(exported, true, [](storage::CStdioFileEx &) { return true; }, &error));
    EXPECT_EQ(ModeOf(exported), 0644u);
}
