/*
 * Tests the whole-file rewrite used for stores, and the registry of one lock per path. A rewrite
 * hands a CStdioFileEx to a writer callback. It writes either UTF-16LE with a byte-order mark or
 * single-byte text. It then replaces the file completely, or, when opening or the callback fails,
 * leaves the old file in place with no stray files in the folder.
 */
#include "storage/StoreFile.h"

#include "storage/CStdioFileEx.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo::storage;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

class StoreRewrite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.filePath(QStringLiteral("Store.kavri")); }
    // Anything but the store itself left in the folder.
    QStringList Leftovers() const
    {
        // Hidden files are listed too, so that a hidden temporary file left behind would still be
        // counted.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("Store.kavri"));
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(StoreRewrite, ReplacesTheWholeFileInItsEncoding)
{
    ASSERT_TRUE(WriteAll(Path(), Utf16Le(QStringLiteral("old\r\nlines\r\n"))));
    QString error;
    ASSERT_TRUE(RewriteTextFile(Path(), true, [](CStdioFileEx &file) { return file.WriteString(QStringLiteral("Δ 😀\n")); },
                                &error))
        << error.toStdString();
    // The LF that was written comes out as CRLF. The emoji is compared as the two UTF-16 units
    // that Utf16Le writes for it.
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("Δ 😀\r\n")));

    ASSERT_TRUE(RewriteTextFile(Path(), false, [](CStdioFileEx &file) { return file.WriteString(QStringLiteral("é\n")); },
                                &error));
    // With false, the same call writes one byte per character, here é as 0xE9, with no mark.
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xE9\r\n"));
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(StoreRewrite, AnEmptyUnicodeStoreIsTheMarkAlone)
{
    QString error;
    // A writer that writes nothing still leaves the two-byte mark.
    ASSERT_TRUE(RewriteTextFile(Path(), true, [](CStdioFileEx &) { return true; }, &error));
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xFF\xFE"));
}

TEST_F(StoreRewrite, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const QByteArray old = Utf16Le(QStringLiteral("kept\r\n"));
    ASSERT_TRUE(WriteAll(Path(), old));
    QString error;
    EXPECT_FALSE(RewriteTextFile(Path(), true,
                                 [](CStdioFileEx &file) {
                                     file.WriteString(QStringLiteral("half"));
                                     return false;
                                 },
                                 &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(Path()), old);
    EXPECT_TRUE(Leftovers().isEmpty());

    // A folder that does not exist makes the rewrite fail, and the message names the file.
    EXPECT_FALSE(RewriteTextFile(m_dir.filePath(QStringLiteral("missing/Store.kavri")), true,
                                 [](CStdioFileEx &) { return true; }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Store.kavri"))) << error.toStdString();
}

TEST(StoreLocks, OneLockPerFileWhateverItsSpelling)
{
    CStoreLocks locks;
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("a.kavri"));
    // The same file, spelled with . and .. components, must give the same lock object, compared by
    // address.
    const QString roundabout = dir.path() + QStringLiteral("/./x/../a.kavri");
    EXPECT_EQ(&locks.For(plain), &locks.For(roundabout));
    EXPECT_NE(&locks.For(plain), &locks.For(dir.filePath(QStringLiteral("b.kavri"))));
}

} // namespace
