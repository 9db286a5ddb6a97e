// Start-up: the data folder and its stores.

#include "app/DataFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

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
