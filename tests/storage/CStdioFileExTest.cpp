/*
 * Tests CStdioFileEx, a text file class that reads and writes either ANSI (Windows-1252) files or
 * UTF-16LE "Unicode" files that begin with the FF FE mark, turning LF into CR LF on write and
 * splitting lines on read. Every test works in the StdioFile fixture's temporary directory: Write
 * opens, writes the pieces and closes, and Lines reads every line back and says whether the open
 * file was taken as Unicode. The cases cover round trips, where the mark goes, kind detection,
 * long ANSI lines split at 4096 bytes, refusals to mix the two kinds, open and write errors with
 * their exact messages, and interleaved reads and writes. WithoutRootRights runs the permission
 * check in a forked child that has dropped root, because root could write anyway.
 */
#include "storage/CStdioFileEx.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo::storage;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

// Create plus NoTruncate: the file is made if missing, and existing content is kept with new text
// going after it.
constexpr unsigned kAppendUnicode =
    CStdioFileEx::modeWrite | CStdioFileEx::modeCreate | CStdioFileEx::modeNoTruncate | CStdioFileEx::typeUnicode;
constexpr unsigned kAppendAnsi = CStdioFileEx::modeWrite | CStdioFileEx::modeCreate | CStdioFileEx::modeNoTruncate;

class StdioFile : public ::testing::Test {
protected:
    // Stops the test before any Path is built inside a directory that does not exist.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Cases pass their own name so that each one gets a fresh file in the same directory.
    QString Path(const QString &name = QStringLiteral("file.txt")) const { return m_dir.filePath(name); }

    // An ASSERT here returns only from this helper, not from the test, so the test's later checks
    // still run and report what follows from the failure.
    static void Write(const QString &path, unsigned flags, const QStringList &pieces)
    {
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(path, flags)) << file.ErrorString().toStdString();
        for (const QString &piece : pieces)
            ASSERT_TRUE(file.WriteString(piece)) << file.ErrorString().toStdString();
        // Close is checked because buffered write errors only surface there, as
        // WriteFailuresAreReported shows with /dev/full.
        ASSERT_TRUE(file.Close()) << file.ErrorString().toStdString();
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function. IsUnicodeFile
    // is read after the lines, from the same open file.
    static QStringList Lines(const QString &path, bool *unicode = nullptr)
    {
        CStdioFileEx file;
        EXPECT_TRUE(file.Open(path, CStdioFileEx::modeRead)) << file.ErrorString().toStdString();
        QStringList lines;
        QString line;
        while (file.ReadString(line))
            lines.append(line);
        if (unicode)
            *unicode = file.IsUnicodeFile();
        return lines;
    }

    QTemporaryDir m_dir;
};

// One write-then-read case: the pieces go through separate WriteString calls, so the cases can
// split a CR LF across calls.
struct SRoundTrip {
    const char *name;
    QStringList pieces;
    QByteArray bytes; // ANSI: exactly these; Unicode: the text that, as UTF-16LE after the mark, is the file
                      // (a write into an empty Unicode file always starts it with the mark)
    QStringList lines;
};

TEST_F(StdioFile, UnicodeRoundTrips)
{
    // A lone CR stays text and a line ends only at LF. A CR at the end of one write followed by an
    // LF at the start of the next gives one CR LF, not CR CR LF. Empty text still leaves the mark,
    // and the file then reads as no lines.
    const SRoundTrip cases[] = {
        {"empty text", {QString()}, "", {}},
        {"LF becomes CR LF", {QStringLiteral("a\nb\n")}, "a\r\nb\r\n", {"a", "b"}},
        {"CR LF stays", {QStringLiteral("a\r\nb\r\n")}, "a\r\nb\r\n", {"a", "b"}},
        {"CR and LF in two writes", {QStringLiteral("a\r"), QStringLiteral("\nb")}, "a\r\nb", {"a", "b"}},
        {"last line without LF", {QStringLiteral("a\nb")}, "a\r\nb", {"a", "b"}},
        {"empty lines", {QStringLiteral("\n\nx\n")}, "\r\n\r\nx\r\n", {"", "", "x"}},
        {"lone CR is text", {QStringLiteral("a\rb\n")}, "a\rb\r\n", {"a\rb"}},
        {"several writes", {QStringLiteral("a"), QStringLiteral("b\n"), QStringLiteral("c")}, "ab\r\nc", {"ab", "c"}},
    };
    for (const SRoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, so the appending mode always starts on an empty
        // file and writes the mark.
        const QString path = Path(QString::fromLatin1(c.name));
        Write(path, kAppendUnicode, c.pieces);
        const QString fileText = QString::fromLatin1(c.bytes);
        EXPECT_EQ(ReadAll(path), Utf16Le(fileText, true));
        bool unicode = false;
        EXPECT_EQ(Lines(path, &unicode), c.lines);
        EXPECT_TRUE(unicode);
    }
}

TEST_F(StdioFile, UnicodeKeepsEveryCharacter)
{
    // Surrogate pairs, an embedded U+0000 and characters whose bytes include 0A or 0D must all
    // survive, so the reader may neither split on single bytes nor stop at NUL.
    const QString text = QStringLiteral("😀 𝄞 日本 € \u0A0A\u010A ÿ\u0000end");
    Write(Path(), kAppendUnicode, {text + QStringLiteral("\n") + text});
    EXPECT_EQ(Lines(Path()), (QStringList{text, text}));
}

TEST_F(StdioFile, AnsiRoundTrips)
{
    const SRoundTrip cases[] = {
        {"empty text", {QString()}, "", {}},
        {"LF becomes CR LF", {QStringLiteral("a\nb\n")}, "a\r\nb\r\n", {"a", "b"}},
        {"CR LF stays", {QStringLiteral("a\r\nb")}, "a\r\nb", {"a", "b"}},
        {"CR and LF in two writes", {QStringLiteral("x\r"), QStringLiteral("\n")}, "x\r\n", {"x"}},
        {"Windows-1252", {QStringLiteral("€ Œ ž ÿ\n")}, "\x80 \x8C \x9E \xFF\r\n", {QStringLiteral("€ Œ ž ÿ")}},
        {"outside 1252", {QStringLiteral("日本 😀\n")}, "?? ?\r\n", {"?? ?"}},
        {"empty lines", {QStringLiteral("\n\nx")}, "\r\n\r\nx", {"", "", "x"}},
    };
    for (const SRoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name));
        Write(path, kAppendAnsi, c.pieces);
        EXPECT_EQ(ReadAll(path), c.bytes);
        bool unicode = true;
        EXPECT_EQ(Lines(path, &unicode), c.lines);
        EXPECT_FALSE(unicode);
    }
}

TEST_F(StdioFile, MarkGoesOnlyIntoAnEmptyFile)
{
    // The first write creates the file with its mark, and the second appends without adding
    // another.
    Write(Path(), kAppendUnicode, {QStringLiteral("a\n")});
    Write(Path(), kAppendUnicode, {QStringLiteral("b\n")});
    // Without modeCreate, an existing file is still appended to rather than truncated, and no mark
    // is added.
    Write(Path(), CStdioFileEx::modeWrite | CStdioFileEx::typeUnicode, {QStringLiteral("c\n")});
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("a\r\nb\r\nc\r\n")));

    // A truncating open starts over, with a fresh mark.
    Write(Path(), CStdioFileEx::modeWrite | CStdioFileEx::modeCreate | CStdioFileEx::typeUnicode,
          {QStringLiteral("new\n")});
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("new\r\n")));
}

TEST_F(StdioFile, AnsiAppendsAtTheEnd)
{
    Write(Path(), kAppendAnsi, {QStringLiteral("one\n")});
    // ANSI writing without modeCreate or modeNoTruncate also goes to the end of the existing file.
    Write(Path(), CStdioFileEx::modeWrite, {QStringLiteral("two\n")});
    EXPECT_EQ(ReadAll(Path()), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(StdioFile, DetectsTheKindOfFile)
{
    struct SCase {
        const char *name;
        const char *bytes; // nullptr: no file
        qsizetype size;
        TextFileKind kind;
    };
    // Only the little-endian FF FE mark makes a file Unicode. A single FF byte, or a big-endian FE
    // FF start, counts as ANSI, and the mark alone is already Unicode.
    const SCase cases[] = {
        {"missing", nullptr, 0, TextFileKind::Missing},
        {"empty", "", 0, TextFileKind::Empty},
        {"mark only", "\xFF\xFE", 2, TextFileKind::Unicode},
        {"unicode", "\xFF\xFE" "a\0", 4, TextFileKind::Unicode},
        {"ansi", "abc", 3, TextFileKind::Ansi},
        {"half a mark", "\xFF", 1, TextFileKind::Ansi},
        {"big-endian mark", "\xFE\xFF\0a", 4, TextFileKind::Ansi},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name));
        if (c.bytes) {
            ASSERT_TRUE(WriteAll(path, QByteArray(c.bytes, c.size)));
        }
        EXPECT_EQ(DetectTextFile(path), c.kind);
        // Opening for reading must agree with DetectTextFile on every existing file.
        if (c.bytes) {
            CStdioFileEx file;
            ASSERT_TRUE(file.Open(path, CStdioFileEx::modeRead));
            EXPECT_EQ(file.IsUnicodeFile(), c.kind == TextFileKind::Unicode);
        }
    }
    // A directory is reported as Missing, not as a kind of text file.
    EXPECT_EQ(DetectTextFile(m_dir.path()), TextFileKind::Missing);
}

TEST_F(StdioFile, ReadsLineEndsAndOddBytes)
{
    struct SCase {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    };
    // A final CR LF does not add an empty line, but "a\n\n" does give "a" and "". An odd trailing
    // byte after the UTF-16 text is dropped.
    const SCase cases[] = {
        {"no extra line after CR LF", "a\r\n", {"a"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"blank last line", "a\n\n", {"a", ""}},
        {"CR without LF is text", "a\rb", {"a\rb"}},
        {"unicode odd last byte", Utf16Le(QStringLiteral("a\r\nb")) + 'X', {"a", "b"}},
        {"unicode mark only", "\xFF\xFE", {}},
        {"unicode LF only", Utf16Le(QStringLiteral("a\nb\n")), {"a", "b"}},
        // 0A as a low or high byte of another character is no line end.
        {"unicode 0A bytes", Utf16Le(QString(QChar(0x0A0A)) + QChar(0x010A) + QChar(0x0D0A) + QStringLiteral("\r\n")),
         {QString(QChar(0x0A0A)) + QChar(0x010A) + QChar(0x0D0A)}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(Path(), c.bytes));
        EXPECT_EQ(Lines(Path()), c.lines);
    }
}

TEST_F(StdioFile, LongAnsiLinesComeInPiecesOf4096Bytes)
{
    struct SCase {
        QByteArray bytes;
        std::vector<qsizetype> pieces;
    };
    const QByteArray x(10000, 'x');
    // ANSI lines longer than 4096 bytes come back in 4096-byte pieces. For example, 10000 x's then
    // LF gives 4096, 4096 and 10000 − 8192 = 1808, then "y". Exactly 4096 bytes before CR LF gives
    // one piece, with no empty piece after it.
    const SCase cases[] = {
        {x.left(4095) + "\r\n", {4095}},
        {x.left(4096) + "\r\n", {4096}},
        {x.left(4096) + "\n", {4096}},
        {x.left(4097) + "\r\n", {4096, 1}},
        {x + "\ny\r\n", {4096, 4096, 1808, 1}},
        {x.left(5000), {4096, 904}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        ASSERT_TRUE(WriteAll(Path(), c.bytes));
        std::vector<qsizetype> sizes;
        for (const QString &line : Lines(Path())) {
            // No piece may carry the CR, even when the CR falls just past a 4096-byte piece.
            EXPECT_FALSE(line.contains(QLatin1Char('\r')));
            sizes.push_back(line.size());
        }
        EXPECT_EQ(sizes, c.pieces);
    }
}

// The 4096-byte split applies only to ANSI: a 100000-character Unicode line comes back in one
// piece.
TEST_F(StdioFile, LongUnicodeLinesStayWhole)
{
    QString longLine;
    for (int i = 0; i < 100000; ++i)
        longLine.append(QChar(u'a' + i % 26));
    Write(Path(), kAppendUnicode, {longLine + QStringLiteral("\nshort\n") + longLine});
    EXPECT_EQ(Lines(Path()), (QStringList{longLine, QStringLiteral("short"), longLine}));
}

// Many lines of every length, so line ends fall on every buffer boundary.
TEST_F(StdioFile, ManyLinesSurviveBufferBoundaries)
{
    const QString alphabet = QStringLiteral("abcXYZ 019€Œžÿ;|\t");
    const QString wide = QStringLiteral("😀日");
    // A fixed seed keeps the generated lines the same on every run.
    std::mt19937 random(7);
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "unicode" : "ansi");
        QStringList expected;
        {
            CStdioFileEx file;
            ASSERT_TRUE(file.Open(Path(), CStdioFileEx::modeWrite | CStdioFileEx::modeCreate |
                                              (unicode ? CStdioFileEx::typeUnicode : 0u)));
            for (int i = 0; i < 40000; ++i) {
                QString line;
                const int length = int(random() % 300);
                for (int k = 0; k < length; ++k)
                    line.append(alphabet.at(int(random() % alphabet.size())));
                // The emoji and CJK text go only into the Unicode file, since ANSI would turn them
                // into '?' and break the comparison.
                if (unicode && i % 7 == 0)
                    line.append(wide);
                expected.append(line);
                // Every third line, starting with the first, ends in CR LF and the rest in LF, and
                // both read back the same way.
                ASSERT_TRUE(file.WriteString(line + (i % 3 ? QStringLiteral("\n") : QStringLiteral("\r\n"))));
            }
        } // the destructor flushes
        EXPECT_EQ(Lines(Path()), expected);
    }
}

TEST_F(StdioFile, RefusalsLeaveTheFileUntouched)
{
    struct SCase {
        const char *name;
        QByteArray bytes;
        unsigned flags;
        const char *message;
    };
    const QByteArray ansi("abc\r\ndef\r\n");
    const QByteArray unicode = Utf16Le(QStringLiteral("abc\r\n"));
    // Opening for Unicode writing on an ANSI file, or for ANSI writing on a Unicode file, is
    // refused whatever the create or read-write flags. The message names the path.
    const SCase cases[] = {
        {"unicode onto ansi", ansi, kAppendUnicode, "is not a Unicode text file; it was left unchanged."},
        {"unicode onto ansi, no create", ansi, CStdioFileEx::modeWrite | CStdioFileEx::typeUnicode,
         "is not a Unicode text file; it was left unchanged."},
        {"unicode onto ansi, read-write", ansi, CStdioFileEx::modeReadWrite | CStdioFileEx::typeUnicode,
         "is not a Unicode text file; it was left unchanged."},
        {"unicode onto half a mark", QByteArray("\xFF"), kAppendUnicode, "is not a Unicode text file"},
        {"ansi onto unicode", unicode, kAppendAnsi, "is a Unicode text file; it was left unchanged."},
        {"ansi onto unicode, no create", unicode, CStdioFileEx::modeWrite, "is a Unicode text file"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(Path(), c.bytes));
        CStdioFileEx file;
        EXPECT_FALSE(file.Open(Path(), c.flags));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.ErrorString().contains(QLatin1String(c.message))) << file.ErrorString().toStdString();
        EXPECT_TRUE(file.ErrorString().contains(Path()));
        // A refused open leaves nothing to write to, and the Close that follows must not touch the
        // bytes either.
        EXPECT_FALSE(file.WriteString(QStringLiteral("x")));
        file.Close();
        EXPECT_EQ(ReadAll(Path()), c.bytes);
    }
}

TEST_F(StdioFile, OpenFailuresSayWhy)
{
    struct SCase {
        QString path;
        unsigned flags;
        const char *reason;
    };
    // The message is "Cannot open "<path>": " followed by the system's error text. modeWrite
    // without modeCreate does not create a missing file, as the final check confirms.
    const SCase cases[] = {
        {Path(QStringLiteral("no/such/folder/f.txt")), kAppendUnicode, "No such file or directory"},
        {Path(QStringLiteral("missing.txt")), CStdioFileEx::modeRead, "No such file or directory"},
        {Path(QStringLiteral("missing.txt")), CStdioFileEx::modeWrite, "No such file or directory"},
        {m_dir.path(), CStdioFileEx::modeRead, "Is a directory"},
        {m_dir.path(), kAppendAnsi, "Is a directory"},
    };
    for (const SCase &c : cases) {
        CStdioFileEx file;
        EXPECT_FALSE(file.Open(c.path, c.flags));
        EXPECT_EQ(file.ErrorString(), QStringLiteral("Cannot open \"%1\": %2").arg(c.path, QLatin1String(c.reason)));
        QString line;
        EXPECT_FALSE(file.ReadString(line));
    }
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing.txt"))));
}

// Root may write anything; the check runs in a child that has given that up.
QByteArray WithoutRootRights(const std::function<QByteArray()> &body)
{
    // A process that is not root already lacks the rights, so the body runs in place.
    if (::geteuid() != 0)
        return body();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is changed before the user, because after setuid the process could no longer
        // change its group.
        QByteArray result = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? body() : QByteArray("setuid failed");
        // The child's result travels to the parent through the pipe. _exit skips the exit handlers
        // and stdio flushing copied from the test process.
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], result.constData(), size_t(result.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray result;
    char buffer[512];
    ssize_t n;
    // This read reaches end of file only after the child exits, which is why the parent closed its
    // write end first.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, int(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

TEST_F(StdioFile, ReadOnlyFileIsRefusedForWriting)
{
    const QByteArray content = Utf16Le(QStringLiteral("kept\r\n"));
    ASSERT_TRUE(WriteAll(Path(), content));
    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The directory stays readable and searchable for everyone, so the unprivileged child can
    // reach the file, but only the owner may write to it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                        QFile::ExeGroup));
    const QString path = Path();
    const QByteArray outcome = WithoutRootRights([&]() -> QByteArray {
        QByteArray report;
        // Both the appending and the truncating Unicode opens must be denied, and the file must
        // still read back as "kept".
        for (unsigned flags : {kAppendUnicode, CStdioFileEx::modeWrite | CStdioFileEx::modeCreate |
                                                   CStdioFileEx::typeUnicode}) {
            CStdioFileEx file;
            report += file.Open(path, flags) ? QByteArray("opened") : file.ErrorString().toUtf8();
            report += '\n';
        }
        CStdioFileEx reader;
        QString line;
        report += reader.Open(path, CStdioFileEx::modeRead) && reader.ReadString(line) ? line.toUtf8() : "unreadable";
        return report;
    });
    const QByteArray denied = QStringLiteral("Cannot open \"%1\": Permission denied").arg(path).toUtf8();
    EXPECT_EQ(outcome, denied + '\n' + denied + "\nkept");
    EXPECT_EQ(ReadAll(path), content);
}

TEST_F(StdioFile, WriteFailuresAreReported)
{
    CStdioFileEx full;
    // /dev/full opens normally, but every write to it fails with "No space left on device".
    ASSERT_TRUE(full.Open(QStringLiteral("/dev/full"), CStdioFileEx::modeWrite));
    // This short text only fills the buffer, so WriteString succeeds and the failure is reported
    // by Close.
    EXPECT_TRUE(full.WriteString(QStringLiteral("buffered\n")));
    EXPECT_FALSE(full.Close());
    EXPECT_EQ(full.ErrorString(), QStringLiteral("Cannot write \"/dev/full\": No space left on device"));

    ASSERT_TRUE(full.Open(QStringLiteral("/dev/full"), CStdioFileEx::modeWrite));
    // The same object is reopened after the failed Close. 70000 characters overflow the buffer, so
    // the write happens inside WriteString and fails there.
    EXPECT_FALSE(full.WriteString(QString(70000, QLatin1Char('x')))) << "a full buffer is written at once";

    CStdioFileEx reader;
    Write(Path(), kAppendAnsi, {QStringLiteral("a\n")});
    ASSERT_TRUE(reader.Open(Path(), CStdioFileEx::modeRead));
    // Writing through a file opened only for reading fails and leaves its bytes as they were.
    EXPECT_FALSE(reader.WriteString(QStringLiteral("x")));
    EXPECT_EQ(ReadAll(Path()), QByteArray("a\r\n"));
}

TEST_F(StdioFile, ReadWriteSeesItsOwnLines)
{
    CStdioFileEx file;
    ASSERT_TRUE(file.Open(Path(), CStdioFileEx::modeReadWrite | CStdioFileEx::modeCreate | CStdioFileEx::typeUnicode));
    ASSERT_TRUE(file.WriteString(QStringLiteral("one\ntwo\n")));
    QString line;
    // Reading starts at the first line after the mark, even though the writes came first.
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, QStringLiteral("one"));
    EXPECT_TRUE(file.IsUnicodeFile());
    // A write after a read still goes to the end of the file, not to the read position, so the
    // reads that follow see "two" and then "three".
    ASSERT_TRUE(file.WriteString(QStringLiteral("three\n")));
    QStringList rest;
    while (file.ReadString(line))
        rest.append(line);
    EXPECT_EQ(rest, (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("one\r\ntwo\r\nthree\r\n")));
}

} // namespace
