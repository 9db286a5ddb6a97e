// The templates store: its round trip with any text, the file and list
// orders, damaged files, the send threads' path, and the exports read back by
// other programs.

#include "messages/TemplateExport.h"
#include "messages/TemplateStore.h"
#include "storage/LineBreakEscape.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

using namespace velmo;
using namespace velmo::messages;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

// Each test gets a fresh temporary directory, so Path() never holds data from another test;
// m_locks is passed to every store call the fixture makes.
class TemplateStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.filePath(QStringLiteral("Templates.kavri")); }
    QStringList Load()
    {
        // A failed load fails the test but still returns its list, so callers can compare it
        // directly.
        const TemplateLoad load = LoadTemplates(m_locks, Path());
        EXPECT_TRUE(load.ok) << load.error.toStdString();
        return load.templates;
    }
    void Append(const QString &text)
    {
        QString error;
        ASSERT_TRUE(AppendTemplates(m_locks, Path(), {text}, &error)) << error.toStdString();
    }

    QTemporaryDir m_dir;
    storage::CStoreLocks m_locks;
};

// Texts covering non-Latin scripts, emoji with a joined sequence, line breaks at the ends and
// inside, markup characters and a tab, used for round trips and exports.
QStringList Tricky()
{
    return {QString::fromUtf8("日本語 текст Ελληνικά"), QString::fromUtf8("emoji 😀🙂 and a ZWJ 👩‍💻"),
            QStringLiteral("two\nlines"), QStringLiteral("\nleading and trailing\n"), QStringLiteral("<script>&amp;\"'"),
            QStringLiteral("tab\tinside")};
}

TEST_F(TemplateStore, TwoLineTemplateIsOneRecordWithTheEscape)
{
    Append(QStringLiteral("Hello\nWorld"));
    // The line break is written as the escape string, so the template stays one CRLF-ended record
    // in the UTF-16LE file, and Load turns it back into a line break.
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("Hello|AP*|DX/World\r\n")));
    EXPECT_EQ(Load(), QStringList({QStringLiteral("Hello\nWorld")}));
}

TEST_F(TemplateStore, AThenBIsFileOrderABAndListOrderBA)
{
    Append(QStringLiteral("A"));
    Append(QStringLiteral("B"));
    // Appends go to the end of the file, while Load lists newest first; rewriting that list writes
    // it back reversed, so the file order is unchanged.
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("A\r\nB\r\n")));
    const QStringList list = Load();
    EXPECT_EQ(list, QStringList({"B", "A"}));
    QString error;
    ASSERT_TRUE(RewriteTemplates(m_locks, Path(), list, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(Path()), Utf16Le(QStringLiteral("A\r\nB\r\n")));
    EXPECT_EQ(Load(), list);
}

TEST_F(TemplateStore, AnyTextRoundTripsThroughAppendAndRewrite)
{
    for (const QString &text : Tricky())
        Append(text);
    QStringList newestFirst = Tricky();
    // Reversed because Load lists the last appended text first.
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(Load(), newestFirst);
    QString error;
    ASSERT_TRUE(RewriteTemplates(m_locks, Path(), newestFirst, &error));
    EXPECT_EQ(Load(), newestFirst);
}

TEST_F(TemplateStore, BlankLinesAndLaterDuplicatesAreSkippedAndNoMarkReadsTheSame)
{
    // File order is A, B, A: whitespace-only lines, tab-only included, are skipped, and the second
    // A is dropped as a later duplicate, so newest first gives B, A.
    const QString content = QStringLiteral("A\r\n   \r\n\r\nB\r\nA\r\n\t\r\n");
    for (bool mark : {true, false}) {
        SCOPED_TRACE(mark ? "with mark" : "without mark");
        // The second argument of Utf16Le switches the leading byte order mark on or off, and both
        // files must load alike.
        ASSERT_TRUE(WriteAll(Path(), Utf16Le(content, mark)));
        EXPECT_EQ(Load(), QStringList({"B", "A"}));
    }
}

TEST_F(TemplateStore, EmptyRewriteLeavesTheMarkAndAMissingStoreIsAnError)
{
    QString error;
    ASSERT_TRUE(RewriteTemplates(m_locks, Path(), {}, &error));
    // An empty rewrite still writes the two-byte UTF-16LE byte order mark and nothing else.
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xFF\xFE"));
    EXPECT_TRUE(Load().isEmpty());
    // A missing file is reported as a failed load with an error text, not as an empty list.
    const TemplateLoad missing = LoadTemplates(m_locks, m_dir.filePath(QStringLiteral("none.kavri")));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(TemplateRules, DuplicateIsExactAndCaseSensitiveExceptTheRowItself)
{
    // Matching is exact and case-sensitive with no trimming; the third argument skips that row
    // index, so "Hello" at row 0 is ignored while "World" at row 1 still counts.
    const QStringList rows{"Hello", "World"};
    EXPECT_TRUE(IsDuplicateTemplate(rows, "Hello"));
    EXPECT_FALSE(IsDuplicateTemplate(rows, "hello"));
    EXPECT_FALSE(IsDuplicateTemplate(rows, "Hello "));
    EXPECT_FALSE(IsDuplicateTemplate(rows, "Hello", 0));
    EXPECT_TRUE(IsDuplicateTemplate(rows, "World", 0));
}

TEST(TemplateRules, ComposeReplacesTheSelectionOrGoesInAtTheCaret)
{
    struct Case {
        const char *composer;
        int start, end;
        const char *result;
    } cases[] = {
        {"abc", 0, 0, "Tabc"},   // caret at the start: in front
        {"abc", 3, 3, "abcT"},   // caret at the end
        {"abc", 1, 2, "aTc"},    // selection replaced
        {"abc", 2, 1, "aTc"},    // selection made backwards
        {"abc", 0, 3, "T"},      // all selected
        {"", 0, 0, "T"},
    };
    // A backwards selection (2, 1) gives the same result as (1, 2), and a bare caret inserts
    // without removing anything.
    for (const Case &c : cases)
        EXPECT_EQ(ComposeWithTemplate(QString::fromLatin1(c.composer), c.start, c.end, QStringLiteral("T")),
                  QString::fromLatin1(c.result))
            << c.composer << " " << c.start << "-" << c.end;
}

TEST_F(TemplateStore, SentMessagesAreKeptOnceFromManyThreads)
{
    Append(QStringLiteral("known"));
    CSentTemplates sent(m_locks, Path());
    ASSERT_TRUE(sent.Reload(nullptr));
    // Text already stored and whitespace-only text are both skipped.
    EXPECT_EQ(sent.KeepSentMessage(QStringLiteral("known"), nullptr), CSentTemplates::Keep::Skipped);
    EXPECT_EQ(sent.KeepSentMessage(QStringLiteral("  \n "), nullptr), CSentTemplates::Keep::Skipped);

    // Eight threads each try the same fifty texts, so everything beyond the first copy of each
    // must be skipped.
    std::vector<QThread *> threads;
    for (int t = 0; t < 8; ++t)
        threads.push_back(QThread::create([&sent] {
            for (int i = 0; i < 50; ++i)
                sent.KeepSentMessage(QStringLiteral("text %1\nsecond line").arg(i), nullptr);
        }));
    // All threads start before any is waited on, so their calls overlap.
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    const QStringList stored = Load();
    // 50 texts plus "known" is 51; the set size proves no text was stored twice, and the in-memory
    // list must agree with the file.
    EXPECT_EQ(stored.size(), 51);
    EXPECT_EQ(QSet<QString>(stored.cbegin(), stored.cend()).size(), 51);
    EXPECT_EQ(sent.Templates().size(), 51);
}

TEST_F(TemplateStore, SendThreadAppendsDuringAWindowsRewriteAreNotLost)
{
    QStringList many;
    // Twenty thousand entries make each rewrite long enough for appends to land while it runs.
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("old %1").arg(i);
    QString error;
    ASSERT_TRUE(RewriteTemplates(m_locks, Path(), many, &error));
    const QSet<QString> seen(many.cbegin(), many.cend());
    // Append failures are not checked here; the count after the loop would catch any append that
    // was lost.
    QThread *appender = QThread::create([this] {
        QString why;
        for (int i = 0; i < 200; ++i)
            AppendTemplates(m_locks, Path(), {QStringLiteral("new %1").arg(i)}, &why);
    });
    appender->start();
    // The window writes back the copy it read before the appends began.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(RewriteTemplatesKeepingOthers(m_locks, Path(), many, seen, &error));
    appender->wait();
    delete appender;
    const QStringList after = Load();
    // 20000 old plus 200 new; the old list still ends in "old 19999", so kept appends do not
    // disturb its order.
    ASSERT_EQ(after.size(), 20200);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(after.contains(QStringLiteral("new %1").arg(i))) << i;
    EXPECT_EQ(after.last(), QStringLiteral("old 19999"));
}

TEST_F(TemplateStore, WindowRewriteDropsWhatItRemovedButKeepsOthers)
{
    for (const char *text : {"A", "B", "C"})
        Append(QString::fromLatin1(text));
    // Load lists newest first, so window is C, B, A.
    const QStringList window = Load(); // C, B, A
    Append(QStringLiteral("sent"));    // by a send thread meanwhile
    QString error;
    QStringList kept;
    // B is in the known set but not in the new list, so it is dropped; "sent" was never known, so
    // it is kept, reported through kept and stays newest.
    ASSERT_TRUE(RewriteTemplatesKeepingOthers(m_locks, Path(), {"C", "A"},
                                              QSet<QString>(window.cbegin(), window.cend()), &error, &kept));
    EXPECT_EQ(kept, QStringList{"sent"});
    EXPECT_EQ(Load(), (QStringList{"sent", "C", "A"}));
}

TEST_F(TemplateStore, KilledInTheMiddleOfARewriteLeavesTheOldOrTheNewStore)
{
    QStringList older, newer;
    // Forty thousand long entries, with non-Latin text, emoji and a line break in the newer set,
    // make each rewrite slow enough for the kill to land in the middle of one.
    for (int i = 0; i < 40000; ++i) {
        older << QStringLiteral("old template %1 with some text to make the store large").arg(i);
        newer << QString::fromUtf8("новый шаблон %1 😀\nsecond line").arg(i);
    }
    QString error;
    ASSERT_TRUE(RewriteTemplates(m_locks, Path(), older, &error));
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        // The child loops forever, alternating newer and older lists, until the parent kills it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            storage::CStoreLocks locks;
            QString why;
            for (int i = 0;; ++i)
                RewriteTemplates(locks, Path(), i % 2 ? older : newer, &why);
        }
        // bounded(5000, 120000) is in microseconds, so the kill comes 5 to 120 ms after the fork.
        usleep(useconds_t(QRandomGenerator::global()->bounded(5000, 120000)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and ensures it is dead before the parent reads the store.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const QStringList now = Load();
        const bool isOld = now == older;
        const bool isNew = now == newer;
        // A load equal to neither full list would show a half-written store.
        ASSERT_TRUE(isOld || isNew) << "round " << round << ": " << now.size() << " templates";
        sawOld += isOld;
        sawNew += isNew;
    }
    // Not asserted (timing decides), but shows the test reached both states.
    std::printf("old %d, new %d\n", sawOld, sawNew);
}

// --- exports -----------------------------------------------------------------

class TemplateExportTest : public TemplateStore {
protected:
    QString Export(storage::StoreExportFormat format)
    {
        // The file gets the extension of its format in the temporary directory and always holds
        // the Tricky texts.
        const QString path = m_dir.filePath(QStringLiteral("out.") + storage::ExtensionOf(format));
        QString error;
        EXPECT_TRUE(ExportTemplates(path, format, Tricky(), &error)) << error.toStdString();
        return path;
    }
    // One JSON list of texts printed by a Python snippet.
    QStringList PythonRows(const QString &module, const QString &code, const QString &path)
    {
        // A missing module gives a single "SKIP" row, which callers compare against to skip the
        // test.
        if (!test::PythonHas(module))
            return {QStringLiteral("SKIP")};
        QString error;
        const QString out = test::RunPython(code, {path}, &error);
        EXPECT_FALSE(out.isNull()) << error.toStdString();
        QStringList rows;
        // Blank lines are dropped and each printed line is unescaped, turning the escape string
        // back into line breaks.
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            rows << storage::UnescapeLineBreaks(line);
        return rows;
    }
};

// Python prints each text with its line breaks escaped, one a line.
const char *const kPrintEscaped = "def out(t):\n"
                                  "    import sys\n"
                                  "    sys.stdout.buffer.write((str(t).replace('\\n','|AP*|DX/')+'\\n').encode('utf-8'))\n";

TEST_F(TemplateExportTest, XlsxReadsBackWithOpenpyxl)
{
    const QString path = Export(storage::StoreExportFormat::Xlsx);
    const QStringList rows = PythonRows(QStringLiteral("openpyxl"),
                                        QString::fromLatin1(kPrintEscaped) + QStringLiteral(
                                            "import openpyxl, sys\n"
                                            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                            "for r in ws.iter_rows(values_only=True): out(r[0])\n"),
                                        path);
    if (rows == QStringList{QStringLiteral("SKIP")})
        GTEST_SKIP() << "python3-openpyxl is not installed";
    // The sheet starts with a header cell, then one template per row in the first column.
    EXPECT_EQ(rows, QStringList{QStringLiteral("Template Message")} + Tricky());
}

TEST_F(TemplateExportTest, XlsReadsBackWithXlrd)
{
    const QString path = Export(storage::StoreExportFormat::Xls);
    const QStringList rows = PythonRows(QStringLiteral("xlrd"),
                                        QString::fromLatin1(kPrintEscaped) + QStringLiteral(
                                            "import xlrd, sys\n"
                                            "ws = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                            "print(xlrd.open_workbook(sys.argv[1]).sheet_names()[0])\n"
                                            "for i in range(ws.nrows): out(ws.cell_value(i, 0))\n"),
                                        path);
    if (rows == QStringList{QStringLiteral("SKIP")})
        GTEST_SKIP() << "python3-xlrd is not installed";
    EXPECT_EQ(rows, QStringList({QStringLiteral("Sheet1"), QStringLiteral("Template Message")}) + Tricky());
}

TEST_F(TemplateExportTest, HtmlShowsEveryTemplateAsTextToHtmlParser)
{
    const QString path = Export(storage::StoreExportFormat::Html);
    // The file must start with the UTF-16LE byte order mark followed by "<h" in UTF-16LE.
    ASSERT_TRUE(ReadAll(path).startsWith("\xFF\xFE<\0h\0"));
    // The text after each "Message   :  " up to the next "S.No." or the end,
    // with <br> read back as line breaks and no element but br, table parts
    // and div in the page.
    const QStringList rows = PythonRows(QStringLiteral("html.parser"), QString::fromLatin1(kPrintEscaped) + QStringLiteral(
        "import sys, html.parser\n"
        "text = open(sys.argv[1], encoding='utf-16', newline='').read()\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(s):\n"
        "        super().__init__(convert_charrefs=True); s.parts=[]; s.tags=set()\n"
        "    def handle_starttag(s, tag, attrs):\n"
        "        s.tags.add(tag)\n"
        "        if tag == 'br': s.parts.append('\\n')\n"
        "    def handle_data(s, d): s.parts.append(d)\n"
        "p = P(); p.feed(text); p.close()\n"
        "assert p.tags <= {'html','head','title','style','body','table','tr','td','div','br'}, p.tags\n"
        "body = ''.join(p.parts).replace('\\xa0', ' ')\n"
        "blocks = body.split('S.No. : ')[1:]\n"
        "for b in blocks:\n"
        "    msg = b.split('Message   :  ', 1)[1]\n"
        "    assert msg.endswith('\\n\\n')\n"
        "    out(msg[:-2])\n"),
        path);
    // Each block ends in "<br>" before the next block's "<br>" or the page's last one.
    EXPECT_EQ(rows, Tricky());
}

TEST_F(TemplateExportTest, TextReportLayout)
{
    const QString path = m_dir.filePath(QStringLiteral("out.txt"));
    QString error;
    ASSERT_TRUE(ExportTemplates(path, storage::StoreExportFormat::Txt, {"one", "two\nlines"}, &error));
    const QString rule(132, QLatin1Char('='));
    // The report has a 132-character rule, a title line, a second rule, then numbered blocks; a
    // line break inside a template becomes CRLF in the file.
    EXPECT_EQ(ReadAll(path), Utf16Le(rule + "\r\n\t\t\t\t[ KAVRI Velmo - Template Messages ]\r\n\r\n" + rule
                                      + "\r\n\r\n\r\nS.No : 1\r\n---------\r\nMessage  : one\r\n"
                                        "\r\nS.No : 2\r\n---------\r\nMessage  : two\r\nlines\r\n\r\n"));
}

TEST_F(TemplateExportTest, WriteFailureGivesTheFileText)
{
    QString error;
    // Both the text and the xlsx writer must report the same shared text when the folder does not
    // exist.
    EXPECT_FALSE(ExportTemplates(QStringLiteral("/nonexistent/folder/out.txt"), storage::StoreExportFormat::Txt,
                                 {"x"}, &error));
    EXPECT_EQ(error, QString::fromLatin1(storage::kExportWriteFailedText));
    EXPECT_FALSE(ExportTemplates(QStringLiteral("/nonexistent/folder/out.xlsx"), storage::StoreExportFormat::Xlsx,
                                 {"x"}, &error));
    EXPECT_EQ(error, QString::fromLatin1(storage::kExportWriteFailedText));
}

TEST(StoreExportFormats, ExtensionsAndHtmlEscaping)
{
    using storage::StoreExportFormat;
    // An extension already present in any case is kept, while a different one such as ".xls" gets
    // ".xlsx" added after it.
    EXPECT_EQ(storage::WithStoreExtension("a", StoreExportFormat::Html), "a.html");
    EXPECT_EQ(storage::WithStoreExtension("a.XLSX", StoreExportFormat::Xlsx), "a.XLSX");
    EXPECT_EQ(storage::WithStoreExtension("a.xls", StoreExportFormat::Xlsx), "a.xls.xlsx");
    // The format is found from the extension without regard to case.
    EXPECT_EQ(storage::StoreExportFormatOf("a.TxT"), StoreExportFormat::Txt);
    // HtmlText escapes angle brackets, ampersand and double quote, writes spaces as non-breaking
    // spaces and line breaks as <br>.
    EXPECT_EQ(storage::HtmlText("<b> & \"q\"\nx"), "&lt;b&gt;&nbsp;&amp;&nbsp;&quot;q&quot;<br>x");
}

} // namespace
