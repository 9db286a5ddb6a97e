// The sent items store: the line layout, reading it back (also when another
// program damaged it), appends from many threads, and rewrites that survive
// a crash and keep what the send threads appended meanwhile.

#include "records/SentItems.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo::records;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

// The success wording; read as an old status, it gives Sent.
const QString kOk = QString::fromLatin1(kSentSuccessfullyText);

// A record as a line written before outcomes, times and devices were kept
// reads back: its outcome from its words, no time, no device.
SentItemRecord Rec(const char *number, const QString &message, const char *date, const QString &status)
{
    // OutcomeOfOldStatus sets the outcome, so these records equal what the parser builds from a
    // line with no US-separated end. Time and port stay at their defaults.
    return {QString::fromUtf8(number), message, QString::fromUtf8(date), status, OutcomeOfOldStatus(status)};
}

// Each test uses SentItem.kavri in its own temporary folder, with one lock set passed to every
// load, append and rewrite.
class SentItemsStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.filePath(QStringLiteral("SentItem.kavri")); }
    SentItemsLoad Load() { return LoadSentItems(m_locks, Path()); }
    // ASSERT_TRUE inside a helper returns only from the helper; the calling test goes on after a
    // failed append.
    void Append(const SentItemRecord &r)
    {
        QString error;
        ASSERT_TRUE(AppendSentItem(m_locks, Path(), r, &error))
            << error.toStdString();
    }

    QTemporaryDir m_dir;
    // One lock set shared by all store calls of a test, the append threads included.
    CStoreLocks m_locks;
};

// A line is BEL, number, VT, message, BEL, date, VT, status. A line feed in the message is written
// as the marker |AP*|DX/.
TEST(SentItemLine, LayoutAndEscapedLineBreaks)
{
    EXPECT_EQ(FormatSentItemLine(Rec("+4479", QStringLiteral("a\nb"), "01/02/2026", kOk)),
              QStringLiteral("\a+4479\va|AP*|DX/b\a01/02/2026\vMessage sent successfully."));
    // CR stays as it is; nothing else is escaped.
    EXPECT_EQ(FormatSentItemLine(Rec("1", QStringLiteral("x\r\ny|"), "31/12/2025", QStringLiteral("Error : +CMS ERROR: 500"))),
              QStringLiteral("\a1\vx\r|AP*|DX/y|\a31/12/2025\vError : +CMS ERROR: 500"));
    // Dates are dd/MM/yyyy with leading zeros.
    EXPECT_EQ(SentItemDate(QDate(2026, 3, 7)), QStringLiteral("07/03/2026"));
}

// Each case gives a raw line, whether it yields a record, whether it counts as damage, and the
// record expected.
TEST(SentItemLine, ReadingRules)
{
    struct Case {
        const char *name;
        QString line;
        bool record;
        bool damaged;
        SentItemRecord expected;
    };
    // A trailing CR and surrounding blanks are trimmed. A line with no date part still yields a
    // record with an empty date and status. An empty number or a blank line is skipped without
    // counting as damage, while text without the leading BEL is damage.
    const Case cases[] = {
        {"plain", QStringLiteral("\a123\vhello\a01/02/2026\vMessage sent successfully.\r"), true, false,
         Rec("123", QStringLiteral("hello"), "01/02/2026", kOk)},
        {"two lines", QStringLiteral("\a123\va|AP*|DX/b\a01/02/2026\vok"), true, false,
         Rec("123", QStringLiteral("a\nb"), "01/02/2026", QStringLiteral("ok"))},
        // The last BEL starts the date; the BEL of the message is dropped.
        {"BEL in message", QStringLiteral("\a123\va\ab\a01/02/2026\vok"), true, false,
         Rec("123", QStringLiteral("ab"), "01/02/2026", QStringLiteral("ok"))},
        {"VT in message", QStringLiteral("\a123\va\vb\a01/02/2026\vok"), true, false,
         Rec("123", QStringLiteral("ab"), "01/02/2026", QStringLiteral("ok"))},
        {"no tail", QStringLiteral("\a123\vjust text"), true, false, Rec("123", QStringLiteral("just text"), "", "")},
        {"blanks trimmed", QStringLiteral("  \a 123 \vm\a01/02/2026\vs  "), true, false,
         Rec("123", QStringLiteral("m"), "01/02/2026", QStringLiteral("s"))},
        // A newer record: its outcome, time and device from the end it carries.
        {"newer record", QStringLiteral("\a123\vm\a01/02/2026\vError : ERROR\x1f" "09:05:07\x1f" "12\x1f" "F"), true, false,
         {"123", "m", "01/02/2026", "Error : ERROR", SentItemOutcome::Failed, QTime(9, 5, 7), 12}},
        {"newer record, device unknown", QStringLiteral("\a123\vm\a01/02/2026\vmaybe\x1f" "23:59:59\x1f" "0\x1fU"), true,
         false, {"123", "m", "01/02/2026", "maybe", SentItemOutcome::Unknown, QTime(23, 59, 59), 0}},
        // An end that does not read back whole stays part of the words.
        {"bad time", QStringLiteral("\a1\vm\a01/02/2026\vok\x1f" "25:00:00\x1f" "3\x1fS"), true, false,
         Rec("1", QStringLiteral("m"), "01/02/2026", QStringLiteral("ok\x1f" "25:00:00\x1f" "3\x1fS"))},
        {"bad code", QStringLiteral("\a1\vm\a01/02/2026\vok\x1f" "10:00:00\x1f" "3\x1fX"), true, false,
         Rec("1", QStringLiteral("m"), "01/02/2026", QStringLiteral("ok\x1f" "10:00:00\x1f" "3\x1fX"))},
        {"empty number", QStringLiteral("\a\vm\a01/02/2026\vs"), false, false, {}},
        {"blank line", QStringLiteral("   \r"), false, false, {}},
        {"not a record", QStringLiteral("some other text"), false, true, {}},
    };
    // got is compared only when a record is expected.
    for (const Case &c : cases) {
        SentItemRecord got;
        bool damaged = false;
        EXPECT_EQ(ParseSentItemLine(c.line, got, &damaged), c.record) << c.name;
        EXPECT_EQ(damaged, c.damaged) << c.name;
        if (c.record) {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// The words of a record written before outcomes were kept decide its
// outcome, once, when it is read.
TEST(SentItemLine, OutcomeOfAnOldRecord)
{
    // In these cases only the exact success wording, case included, is Sent; a lowercase copy is
    // Unknown. Error text, even after a parts prefix, and the not-sent text are Failed, while
    // other words and an empty status are Unknown.
    const struct {
        const char *status;
        SentItemOutcome outcome;
    } cases[] = {
        {kSentSuccessfullyText, SentItemOutcome::Sent},
        {"message sent successfully.", SentItemOutcome::Unknown},
        {"Error : +CMS ERROR: 38", SentItemOutcome::Failed},
        {"After 1 of 3 parts: Error : ERROR", SentItemOutcome::Failed},
        {"Not sent: no device was left to send it", SentItemOutcome::Failed},
        {"No verdict after the message was written: it may have been sent", SentItemOutcome::Unknown},
        {"", SentItemOutcome::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OutcomeOfOldStatus(QString::fromLatin1(c.status)), c.outcome) << c.status;
}

// A newer record carries what it knows after its status; each outcome comes
// back as written, and a US in the words cannot cut them short.
TEST(SentItemLine, NewerRecordsRoundTrip)
{
    // The 750 ms do not appear in the line, which carries only hh:mm:ss, yet the record read back
    // still compares equal.
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9, 750));
    const struct {
        SentItemOutcome outcome;
        int port;
        const char *status;
        const char *end;
    } cases[] = {
        {SentItemOutcome::Sent, 3, kSentSuccessfullyText, "\x1f" "14:05:09\x1f" "3\x1fS"},
        {SentItemOutcome::Failed, 401, "Error : +CMS ERROR: 38", "\x1f" "14:05:09\x1f" "401\x1f" "F"},
        {SentItemOutcome::Unknown, 0, "it may have been sent", "\x1f" "14:05:09\x1f" "0\x1fU"},
    };
    // The end is US, time, US, port, US, then S, F or U for the outcome. Port 0 is written as 0.
    for (const auto &c : cases) {
        const SentItemRecord record =
            NewSentItem(QStringLiteral("+4479"), QStringLiteral("a\nb"), QString::fromLatin1(c.status), c.outcome, c.port, when);
        const QString line = FormatSentItemLine(record);
        EXPECT_EQ(line, QStringLiteral("\a+4479\va|AP*|DX/b\a07/03/2026\v") + QString::fromLatin1(c.status)
                            + QString::fromLatin1(c.end));
        SentItemRecord back;
        ASSERT_TRUE(ParseSentItemLine(line, back)) << c.status;
        EXPECT_EQ(back, record) << c.status;
        EXPECT_EQ(SentItemTimeText(back), QStringLiteral("14:05:09"));
        // A device shows as COM followed by the port; port 0 gives an empty text.
        EXPECT_EQ(SentItemDeviceText(back), c.port ? QStringLiteral("COM%1").arg(c.port) : QString());
    }
    // A US inside the status is written as a blank, so the end still splits into exactly time,
    // port and code.
    SentItemRecord odd = NewSentItem("1", "m", QStringLiteral("Error : a\x1f" "b"), SentItemOutcome::Failed, 2, when);
    SentItemRecord back;
    ASSERT_TRUE(ParseSentItemLine(FormatSentItemLine(odd), back));
    EXPECT_EQ(back.Status, QStringLiteral("Error : a b"));
    EXPECT_EQ(back.Outcome, SentItemOutcome::Failed);
    EXPECT_EQ(back.Port, 2);
    // Records read from old lines have no time or port, so both texts are empty.
    EXPECT_EQ(SentItemTimeText(Rec("1", "m", "01/02/2026", kOk)), QString());
    EXPECT_EQ(SentItemDeviceText(Rec("1", "m", "01/02/2026", kOk)), QString());
}

// Parsing checks the calendar, so 31 February fails, and the exact form, so one-digit fields
// followed by trailing text fail too, as does a null string.
TEST(SentItemLine, Dates)
{
    EXPECT_EQ(ParseSentItemDate(QStringLiteral("29/02/2024")), QDate(2024, 2, 29));
    EXPECT_FALSE(ParseSentItemDate(QStringLiteral("31/02/2024")).isValid());
    EXPECT_FALSE(ParseSentItemDate(QStringLiteral("1/2/2024x")).isValid());
    EXPECT_FALSE(ParseSentItemDate(QString()).isValid());
}

// Cyrillic, CJK, Arabic, emoji with a skin-tone modifier, CR LF inside a message and HTML-like
// text must all come back equal.
TEST_F(SentItemsStore, RoundTripOfEveryKindOfText)
{
    const QList<SentItemRecord> records = {
        Rec("+441234567890", QStringLiteral("Здравствуйте, 你好, مرحبا"), "05/06/2026", kOk),
        Rec("0044", QStringLiteral("emoji 😀👍🏽 and\nline\r\nbreaks"), "06/06/2026", QStringLiteral("Error : +CMS ERROR: 38")),
        Rec("12", QStringLiteral("<script>alert('x')</script> & \"q\""), "07/06/2026", kOk),
    };
    for (const SentItemRecord &r : records)
        Append(r);
    // A BEL inside a message: number, date and status intact, the BEL gone.
    Append(Rec("99", QStringLiteral("ring\abell"), "08/06/2026", kOk));

    const SentItemsLoad load = Load();
    EXPECT_FALSE(load.Damaged());
    ASSERT_EQ(load.rows.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(load.rows[i], records[i]);
    // Only the BEL is lost; number, date and status stay whole.
    EXPECT_EQ(load.rows[3], Rec("99", QStringLiteral("ringbell"), "08/06/2026", kOk));

    // The file is the mark, then each line in UTF-16LE ended by CR LF.
    const QByteArray bytes = ReadAll(Path());
    // The first record follows the byte order mark directly.
    EXPECT_TRUE(bytes.startsWith(Utf16Le(FormatSentItemLine(records[0]) + QStringLiteral("\r\n"))));
    // Encoded without the mark, since only the start of a file holds one.
    EXPECT_TRUE(bytes.endsWith(Utf16Le(QStringLiteral("\r\n"), false)));
}

// A missing file loads as missing with no rows. A file holding only the mark is present, undamaged
// and empty.
TEST_F(SentItemsStore, MissingAndEmptyStores)
{
    SentItemsLoad load = Load();
    EXPECT_TRUE(load.missing);
    EXPECT_TRUE(load.rows.isEmpty());
    ASSERT_TRUE(WriteAll(Path(), QByteArray("\xFF\xFE")));
    load = Load();
    EXPECT_FALSE(load.missing);
    EXPECT_FALSE(load.Damaged());
    EXPECT_TRUE(load.rows.isEmpty());
}

// The check before a job agrees with what an append would do, and changes
// nothing: a store it had to create is gone again, one that exists keeps its
// bytes.
TEST_F(SentItemsStore, WriteProblemAgreesWithTheAppend)
{
    struct Case {
        const char *name;
        const char *store; // in a fresh folder
        std::function<void(const QString &)> prepare;
        const char *problem; // "" when an append works
    };
    const QByteArray ansi("old text\r\n");
    // Three stores an append can use and three it cannot: a folder at the path, a file without the
    // UTF-16 mark, and a path whose folder does not exist. Each problem text must contain the
    // listed words.
    const std::vector<Case> cases = {
        {"missing", "SentItem.kavri", [](const QString &) {}, ""},
        {"empty", "SentItem.kavri", [](const QString &path) { WriteAll(path, QByteArray()); }, ""},
        {"with records", "SentItem.kavri",
         [](const QString &path) { WriteAll(path, Utf16Le(QStringLiteral("\a1\vm\a01/01/2026\vok\r\n"))); }, ""},
        {"a folder", "SentItem.kavri", [](const QString &path) { QDir().mkpath(path); }, "Is a directory"},
        {"not Unicode", "SentItem.kavri", [&](const QString &path) { WriteAll(path, ansi); }, "not a Unicode text file"},
        {"in a missing folder", "gone/SentItem.kavri", [](const QString &) {}, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString store = dir.filePath(QString::fromLatin1(c.store));
        c.prepare(store);
        // Contents are recorded before the check, so that a rewritten file can be told from an
        // unchanged one.
        const QByteArray before = QFileInfo(store).isFile() ? ReadAll(store) : QByteArray();
        const bool existed = QFileInfo::exists(store);
        // An empty text means an append would succeed.
        const QString problem = SentItemsWriteProblem(m_locks, store);
        // The check must neither create nor delete the store.
        EXPECT_EQ(QFileInfo::exists(store), existed);
        if (QFileInfo(store).isFile()) {
            EXPECT_EQ(ReadAll(store), before);
        }
        QString appendError;
        // The append runs on the same path right after the check, so both meet the same state.
        const bool appended = AppendSentItem(
            m_locks, store, NewSentItem(QStringLiteral("1"), QStringLiteral("m"), kOk, SentItemOutcome::Sent, 1),
            &appendError);
        // An empty problem in the table means success is expected.
        if (*c.problem == 0) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_TRUE(appended) << appendError.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QString::fromLatin1(c.problem))) << problem.toStdString();
            EXPECT_FALSE(appended);
            // The user-facing message is a fixed prefix followed by the problem text.
            EXPECT_EQ(SentItemsUnsavedText(problem), QStringLiteral("Sent items cannot be saved: ") + problem);
        }
    }
}

// Each starting file ends without CR LF: right after the status, after a single byte of a
// character, or after a CR with no LF. The appended record must still read back as a line of its
// own.
TEST_F(SentItemsStore, AnAppendNeverJoinsAnUnfinishedLine)
{
    const SentItemRecord next = Rec("555", QStringLiteral("after"), "02/02/2026", kOk);
    struct Case {
        const char *name;
        QByteArray before;
        int rowsBefore; // records readable in `before`
    };
    // One record with no line end, encoded with the mark.
    const QByteArray full = Utf16Le(FormatSentItemLine(Rec("1", QStringLiteral("m"), "01/02/2026", kOk)));
    const Case cases[] = {
        {"cut after the status", full, 1},
        {"cut inside a character", full + QByteArray("\x41"), 1},
        {"cut inside the line end", full + QByteArray("\r\0", 2), 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteAll(Path(), c.before));
        // Path is shared by every case, so each round first writes its own starting bytes.
        Append(next);
        const SentItemsLoad load = Load();
        ASSERT_EQ(load.rows.size(), c.rowsBefore + 1) << c.name;
        EXPECT_EQ(load.rows.last(), next) << c.name;
    }
}

// A store without the mark is still read where it can be, an odd trailing byte or stray bytes
// between good lines count as damage, and every whole good line is kept. A last line without CR LF
// is read and is not damage.
TEST_F(SentItemsStore, DamagedStoresAreReadAsFarAsTheyGo)
{
    const QString good = FormatSentItemLine(Rec("7", QStringLiteral("good"), "01/02/2026", kOk));
    struct Case {
        const char *name;
        QByteArray bytes;
        int rows;
        bool damaged;
    };
    const Case cases[] = {
        {"no mark, UTF-16", Utf16Le(good + QStringLiteral("\r\n") + good + QStringLiteral("\r\n"), false), 2, true},
        {"no mark, ANSI", (good + QStringLiteral("\r\n")).toLatin1(), 1, true},
        {"odd length", Utf16Le(good + QStringLiteral("\r\n")) + QByteArray("\x07"), 1, true},
        {"stray bytes", Utf16Le(good + QStringLiteral("\r\n")) + QByteArray("\x00\xD8\x41\x00\n\x00", 6)
                             + Utf16Le(good + QStringLiteral("\r\n"), false),
         2, true},
        {"unfinished last line", Utf16Le(good + QStringLiteral("\r\n") + good), 2, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteAll(Path(), c.bytes));
        const SentItemsLoad load = Load();
        EXPECT_EQ(load.rows.size(), c.rows) << c.name;
        EXPECT_EQ(load.Damaged(), c.damaged) << c.name;
        for (const SentItemRecord &row : load.rows)
            EXPECT_EQ(row.Message, QStringLiteral("good")) << c.name;
        // Reading never writes.
        EXPECT_EQ(ReadAll(Path()), c.bytes) << c.name;
    }
}

// A line three times kMaxSentItemLine is counted in damagedLines and dropped. The good records on
// either side of it are kept.
TEST_F(SentItemsStore, AnOverlongLineIsSkippedWithoutHoldingIt)
{
    const QString good = FormatSentItemLine(Rec("7", QStringLiteral("good"), "01/02/2026", kOk)) + QStringLiteral("\r\n");
    QByteArray bytes = Utf16Le(good);
    bytes += Utf16Le(QStringLiteral("\a8\v") + QString(kMaxSentItemLine * 3, QLatin1Char('x')) + QStringLiteral("\r\n"), false);
    bytes += Utf16Le(good, false);
    ASSERT_TRUE(WriteAll(Path(), bytes));
    SentItemsLoad load = Load();
    ASSERT_EQ(load.rows.size(), 2);
    EXPECT_EQ(load.damagedLines, 1);

    // A 200 MB line (of NULs: the file is extended without writing), then a
    // record: streamed past without being held.
    ASSERT_TRUE(WriteAll(Path(), Utf16Le(good)));
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // resize pads the file with 200 MiB of zero bytes, which read as NUL characters in one
        // unbroken line.
        ASSERT_TRUE(file.resize(file.size() + 200 * 1024 * 1024));
        ASSERT_TRUE(file.seek(file.size()));
        // CR LF closes the long line, and a good record follows it.
        file.write(Utf16Le(QStringLiteral("\r\n") + good, false));
    }
    load = Load();
    ASSERT_EQ(load.rows.size(), 2);
    EXPECT_EQ(load.damagedLines, 1);
    // The 200 MiB file is removed at once rather than left for the folder's cleanup.
    QFile::remove(Path());
}

// Seeded random files, half of them with the mark, salted with BEL, VT, LF and '|' at random
// steps. The reader must return, and every row it yields must have a number.
TEST_F(SentItemsStore, RandomBytesNeverCrashTheReader)
{
    // The fixed seed makes every run produce the same 200 files.
    QRandomGenerator random(11);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random.bounded(0, 4000)), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(0, 256));
        // Plenty of the characters that matter.
        for (int i = 0; i + 1 < bytes.size(); i += int(random.bounded(2, 40)))
            bytes[i] = "\a\v\n|"[random.bounded(0, 4)];
        // Even rounds get the mark; odd rounds are read without it.
        if (round % 2 == 0)
            bytes.prepend("\xFF\xFE");
        ASSERT_TRUE(WriteAll(Path(), bytes));
        const SentItemsLoad load = Load();
        for (const SentItemRecord &row : load.rows)
            EXPECT_FALSE(row.Number.isEmpty());
    }
}

// A rewrite using the mark from the last load replaces the contents. An empty list leaves only the
// byte order mark, and no other file, hidden ones included, stays in the folder.
TEST_F(SentItemsStore, RewriteReplacesAndAnEmptyListLeavesTheMark)
{
    Append(Rec("1", QStringLiteral("a"), "01/01/2026", kOk));
    Append(Rec("2", QStringLiteral("b"), "01/01/2026", kOk));
    SentItemsLoad load = Load();
    StoreMark mark = load.mark;
    QString error;
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), {load.rows[1]}, &mark, &error)) << error.toStdString();
    load = Load();
    ASSERT_EQ(load.rows.size(), 1);
    EXPECT_EQ(load.rows[0].Number, QStringLiteral("2"));
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), {}, &mark, &error));
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xFF\xFE"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A store of old lines (and newer ones among them) comes out of a load and a
// rewrite byte for byte as it went in.
TEST_F(SentItemsStore, OldAndNewerLinesAreRewrittenAsTheyWere)
{
    // Two old lines, one newer line with a time, port 7 and S, and an old line whose words give
    // Unknown.
    const QString text = QStringLiteral("\a+441\vold one|AP*|DX/two\a01/02/2025\vMessage sent successfully.\r\n"
                                        "\a0022\vold\a02/02/2025\vError : +CMS ERROR: 38\r\n"
                                        "\a303\vnew\a03/02/2026\vMessage sent successfully.\x1f" "08:00:01\x1f" "7\x1fS\r\n"
                                        "\a404\vold, odd words\a04/02/2025\vsomething else\r\n");
    const QByteArray before = Utf16Le(text);
    ASSERT_TRUE(WriteAll(Path(), before));
    SentItemsLoad load = Load();
    EXPECT_FALSE(load.Damaged());
    ASSERT_EQ(load.rows.size(), 4);
    EXPECT_EQ(load.rows[0].Outcome, SentItemOutcome::Sent);
    EXPECT_EQ(load.rows[1].Outcome, SentItemOutcome::Failed);
    EXPECT_EQ(load.rows[2].Outcome, SentItemOutcome::Sent);
    EXPECT_EQ(load.rows[2].Port, 7);
    EXPECT_EQ(load.rows[3].Outcome, SentItemOutcome::Unknown);
    QString error;
    // Each row is written back in its own form, old rows without an end, so the bytes match
    // exactly.
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), load.rows, &load.mark, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(Path()), before);
}

// The mark from a load lets a rewrite keep records appended after that load. Record 3 came after
// the load and 4 after the first rewrite, yet both remain once each, while 2, left out of the
// list, is gone.
TEST_F(SentItemsStore, RecordsAppendedAfterTheLoadSurviveTheRewrite)
{
    Append(Rec("1", QStringLiteral("seen"), "01/01/2026", kOk));
    Append(Rec("2", QStringLiteral("seen, deleted"), "01/01/2026", kOk));
    const SentItemsLoad load = Load();
    StoreMark mark = load.mark;
    Append(Rec("3", QStringLiteral("sent while the window was open"), "02/01/2026", kOk));

    QString error;
    // The mark is passed by address, and with it the second rewrite keeps 3 only once.
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), {load.rows[0]}, &mark, &error)) << error.toStdString();
    Append(Rec("4", QStringLiteral("sent after the first rewrite"), "03/01/2026", kOk));
    // A second rewrite from the same window keeps 3 once, and 4.
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), {load.rows[0]}, &mark, &error));

    QStringList numbers;
    for (const SentItemRecord &row : Load().rows)
        numbers << row.Number;
    EXPECT_EQ(numbers, (QStringList{"1", "3", "4"}));
}

TEST_F(SentItemsStore, ADamagedStoreIsKeptBesideItsRewrite)
{
    // No mark and no BEL, so the load reports damage.
    const QByteArray damaged = QByteArray("not a store at all\r\n");
    ASSERT_TRUE(WriteAll(Path(), damaged));
    SentItemsLoad load = Load();
    EXPECT_TRUE(load.Damaged());
    QString error;
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), {}, &load.mark, &error, true)) << error.toStdString();
    EXPECT_EQ(ReadAll(Path() + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xFF\xFE"));
}

// Send threads append while a window rewrites again and again: every
// appended record ends up in the store exactly once, whole.
TEST_F(SentItemsStore, AppendsDuringRewritesAreNeverLost)
{
    // 8 threads of 150 appends give 1200 distinct numbers of the form thread-index.
    constexpr int kThreads = 8;
    constexpr int kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i)
                AppendSentItem(m_locks, Path(),
                               NewSentItem(QStringLiteral("%1-%2").arg(t).arg(i), QStringLiteral("m\nm"), kOk,
                                           SentItemOutcome::Sent, t + 1));
        });
    QString error;
    // 30 rounds of load and rewrite, each with a fresh mark, run while the threads append. A
    // record dropped by any rewrite would leave fewer than 1200 rows.
    for (int round = 0; round < 30; ++round) {
        SentItemsLoad load = Load();
        ASSERT_TRUE(RewriteSentItems(m_locks, Path(), load.rows, &load.mark, &error)) << error.toStdString();
    }
    for (std::thread &thread : threads)
        thread.join();
    const SentItemsLoad load = Load();
    EXPECT_FALSE(load.Damaged());
    QSet<QString> numbers;
    for (const SentItemRecord &row : load.rows) {
        EXPECT_EQ(row.Message, QStringLiteral("m\nm"));
        numbers.insert(row.Number);
    }
    // Both counts at 1200 mean no record was lost and none was written twice.
    EXPECT_EQ(load.rows.size(), kThreads * kEach);
    EXPECT_EQ(numbers.size(), kThreads * kEach);
}

// A process killed at any moment of a rewrite leaves the old store or the
// new one, never a mixture.
TEST_F(SentItemsStore, AKilledRewriteLeavesTheOldOrTheNewFile)
{
    // 60000 records per list, so a single rewrite lasts long enough for kills to land inside it.
    QList<SentItemRecord> oldRows;
    QList<SentItemRecord> newRows;
    for (int i = 0; i < 60000; ++i) {
        oldRows.append(Rec("111", QStringLiteral("old message %1 ✓").arg(i), "01/01/2026", kOk));
        newRows.append(Rec("222", QStringLiteral("new message %1 😀").arg(i), "02/01/2026", kOk));
    }
    QString error;
    StoreMark none;
    // The new and then the old contents are written once to record their exact bytes, leaving the
    // old contents in place.
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), newRows, &none, &error));
    const QByteArray newBytes = ReadAll(Path());
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), oldRows, &none, &error));
    const QByteArray oldBytes = ReadAll(Path());

    // How long one rewrite takes here, so the kills spread over it.
    const auto start = std::chrono::steady_clock::now();
    // One timed rewrite of the same contents, used to bound the kill delay.
    ASSERT_TRUE(RewriteSentItems(m_locks, Path(), oldRows, &none, &error));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    QRandomGenerator random(2026);
    int sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        // The child rewrites the new contents and then the old ones in a loop until it is killed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child uses its own lock set and mark.
            CStoreLocks locks;
            StoreMark mark;
            QString childError;
            for (;;) {
                RewriteSentItems(locks, Path(), newRows, &mark, &childError);
                RewriteSentItems(locks, Path(), oldRows, &mark, &childError);
            }
        }
        // The wait is random, up to three times one rewrite, so kills fall at varied points of the
        // writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(qint64(span.count() * 3 + 1))));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = ReadAll(Path());
        // After each kill the file must equal one of the two complete versions.
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
        // Counted only for the line printed below.
        sawNew += now == newBytes;
    }
    // Not asserted (timing): both outcomes usually show up.
    std::printf("killed rewrites that left the new file: %d of 12\n", sawNew);
}

} // namespace
