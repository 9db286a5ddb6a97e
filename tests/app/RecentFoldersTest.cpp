// File dialogs open in the folder last used for their kind of file.

#include "app/RecentFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using velmo::app::CRecentFolders;

TEST(RecentFolders, EachKindRemembersItsOwnFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("texts")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("books")));
    const QString texts = home.filePath(QStringLiteral("texts"));
    const QString books = home.filePath(QStringLiteral("books"));
    CRecentFolders recent;
    EXPECT_EQ(recent.FolderFor(QStringLiteral("*.txt"), QStringLiteral("/desk")), QStringLiteral("/desk"));

    recent.Remember(QStringLiteral("*.txt"), texts + QStringLiteral("/a.txt"));
    recent.Remember(QStringLiteral("*.xls"), books + QStringLiteral("/b.xls"));
    recent.Remember(QStringLiteral("*.txt"), QString()); // a cancelled dialog changes nothing
    EXPECT_EQ(recent.FolderFor(QStringLiteral("*.txt"), QStringLiteral("/desk")), texts);
    EXPECT_EQ(recent.FolderFor(QStringLiteral("*.xls"), QStringLiteral("/desk")), books);

    // A folder removed since falls back to the caller's.
    ASSERT_TRUE(QDir(books).removeRecursively());
    EXPECT_EQ(recent.FolderFor(QStringLiteral("*.xls"), QStringLiteral("/desk")), QStringLiteral("/desk"));
}
