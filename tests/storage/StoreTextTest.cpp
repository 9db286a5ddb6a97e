// Reading damaged stores as far as they make sense, and appends that start a
// line of their own whatever the end of the file looks like.

#include "storage/StoreText.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo::storage;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

// One damaged-file case: the raw bytes, the lines expected from them, and whether the reader
// should report a dangling odd byte.
struct Damaged {
    const char *what;
    QByteArray bytes;
    QStringList lines;
    bool oddLastByte = false;
};

// Collects every line passed to the callback, which returns true to keep reading. A failed read
// counts as a test failure and shows the error.
QStringList ReadLines(const QString &path, StoreReadStats *stats = nullptr)
{
    QStringList lines;
    QString error;
    EXPECT_TRUE(ReadStoreLines(path, [&lines](const QString &line) { lines << line; return true; }, &error, stats))
        << error.toStdString();
    return lines;
}

TEST(StoreText, ReadsDamagedFilesAsFarAsTheyMakeSense)
{
    const QString emoji = QString::fromUtf8("😀 Δ");
    // The cases cover missing CRs, an unfinished last line, a trailing odd byte, files without a
    // mark read as UTF-16LE or as single-byte text, a second mark mid-file, an unpaired surrogate,
    // and empty files. The expected lines never hold a CR.
    const std::vector<Damaged> cases = {
        {"whole store", Utf16Le(QStringLiteral("a\r\nb\r\n")), {"a", "b"}},
        {"LF only, CR kept out", Utf16Le(QStringLiteral("a\nb\n")), {"a", "b"}},
        {"unfinished last line", Utf16Le(QStringLiteral("a\r\n") + emoji), {"a", emoji}},
        {"odd last byte", Utf16Le(QStringLiteral("a\r\nb\r\n")) + QByteArray("\x41", 1), {"a", "b"}, true},
        {"no mark, UTF-16LE", Utf16Le(QStringLiteral("x\r\n") + emoji + QStringLiteral("\r\n"), false), {"x", emoji}},
        {"no mark, ANSI", QByteArray("caf\xE9\r\nb\r\n"), {QString::fromUtf8("café"), "b"}},
        {"a mark inside", Utf16Le(QStringLiteral("a\r\n")) + Utf16Le(QStringLiteral("b\r\n")), {"a", "b"}},
        {"lone surrogate kept", Utf16Le(QString(QChar(0xD800)) + QStringLiteral("\r\n")), {QString(QChar(0xD800))}},
        {"mark only", QByteArray("\xFF\xFE"), {}},
        {"empty", QByteArray(), {}},
    };
    QTemporaryDir dir;
    for (const Damaged &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same file name. WriteAll truncates, so no bytes carry over from
        // one case to the next.
        const QString path = dir.filePath(QStringLiteral("s.kavri"));
        ASSERT_TRUE(WriteAll(path, c.bytes));
        StoreReadStats stats;
        EXPECT_EQ(ReadLines(path, &stats), c.lines);
        EXPECT_EQ(stats.oddLastByte, c.oddLastByte);
    }
}

TEST(StoreText, LeavesOutAHugeLineAndGoesOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.kavri"));
    // Ten characters longer than kMaxStoreLine. The reader skips this line, counts it in
    // droppedLines, and still reads the line after it.
    const QString huge(kMaxStoreLine + 10, QLatin1Char('x'));
    ASSERT_TRUE(WriteAll(path, Utf16Le(QStringLiteral("first\r\n") + huge + QStringLiteral("\r\nlast\r\n"))));
    StoreReadStats stats;
    EXPECT_EQ(ReadLines(path, &stats), QStringList({"first", "last"}));
    EXPECT_EQ(stats.droppedLines, 1);
}

TEST(StoreText, MissingFileIsAnErrorNotAnEmptyStore)
{
    QString error;
    // A path under a folder that does not exist. The read must fail with a message rather than
    // return no lines.
    EXPECT_FALSE(ReadStoreLines(QStringLiteral("/nonexistent/x.kavri"), [](const QString &) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StoreText, AppendStartsANewLineAfterADamagedEnd)
{
    struct Case {
        const char *what;
        QByteArray before;
        QByteArray after;
    };
    // Appends "new\n" to five starting states. Every result has the mark and CRLF endings, with
    // the new text on a line of its own. In the odd-byte case the stray byte is kept as the
    // character b and finished with CRLF.
    const std::vector<Case> cases = {
        {"missing file", QByteArray(), Utf16Le(QStringLiteral("new\r\n"))},
        {"whole lines", Utf16Le(QStringLiteral("a\r\n")), Utf16Le(QStringLiteral("a\r\nnew\r\n"))},
        {"mark only", Utf16Le(QString()), Utf16Le(QStringLiteral("new\r\n"))},
        {"unfinished line", Utf16Le(QStringLiteral("a")), Utf16Le(QStringLiteral("a\r\nnew\r\n"))},
        {"odd last byte", Utf16Le(QStringLiteral("a\r\n")) + "b",
         Utf16Le(QStringLiteral("a\r\nb\r\nnew\r\n"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so that the missing-file case really starts with no file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.kavri"));
        // A null before means no file is written, which is the missing-file case.
        // Utf16Le(QString()) is not null, because it holds the mark.
        if (!c.before.isNull()) {
            ASSERT_TRUE(WriteAll(path, c.before));
        }
        QString error;
        ASSERT_TRUE(AppendStoreText(path, QStringLiteral("new\n"), &error)) << error.toStdString();
        EXPECT_EQ(ReadAll(path), c.after);
    }
}

TEST(StoreText, AppendRefusesAFileThatIsNotUnicodeAndLeavesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.kavri"));
    // These bytes have no mark. The append is refused, and the file must be left byte for byte as
    // it was.
    ASSERT_TRUE(WriteAll(path, "ansi text\r\n"));
    QString error;
    EXPECT_FALSE(AppendStoreText(path, QStringLiteral("new\n"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("ansi text\r\n"));
}

} // namespace
