// Recipient rows from workbooks: column names, personalised messages and the
// three readers, on workbooks written by our own writer.

#include "messages/WorkbookImport.h"
#include "support/TestSupport.h"
#include "workbook/WorkbookWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace velmo;
using namespace velmo::messages;

namespace {

TEST(PersonaliseTest, ColumnNamesAndPlaceholders)
{
    // Empty header cells are numbered among the empty ones only: the blank at index 1 becomes
    // "Untitled Column 1" and the blank at index 3 becomes "Untitled Column 2", while named cells
    // keep their text.
    EXPECT_EQ(ColumnNamesFromHeader({"Mobile", "", "Name", ""}),
              (QStringList{"Mobile", "Untitled Column 1", "Name", "Untitled Column 2"}));
    EXPECT_EQ(PlaceholderOf(3), QStringLiteral("<COL-3>"));

    // Placeholders are one-based, so "<COL-2>" takes row[1]. Cell 4 holds "<COL-5>" and cell 5
    // holds "C", which is what the re-replacement case below relies on. Cell 11 "K" lies past the
    // tenth column and so never reaches a message.
    const QStringList row = {"+447700900123", "Rorad Divade", "Zorur Divade", "<COL-5>", "C", "", "", "", "", "", "K"};
    const struct {
        const char *tmpl;
        const char *message;
    } cases[] = {
        {"Dear <COL-2>", "Dear Rorad Divade"},
        {"<COL-2> and <COL-2>", "Rorad Divade and Rorad Divade"},
        {"[<COL-6>]", "[]"},                    // an empty cell
        {"<COL-4>", "C"},                       // a cell holding a later placeholder is replaced again
        {"<COL-11>", "<COL-11>"},               // beyond the tenth column: left as typed
        {"<col-2>", "<col-2>"},                 // case-sensitive
        {"<COL-12> <COL-9>", "<COL-12> "},      // beyond the row: empty
    };
    // The template is streamed with each failure so the failing case can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(PersonaliseMessage(QString::fromUtf8(c.tmpl), row), QString::fromUtf8(c.message)) << c.tmpl;

    // Messages are cut to 1600 UTF-16 units, so 2000 x's become 1600.
    EXPECT_EQ(CutMessage(QString(2000, QLatin1Char('x'))).size(), 1600);
    // 1599 x's plus an emoji stored as a surrogate pair make 1601 units. Cutting at 1600 would
    // keep half the pair, so the whole emoji is dropped and 1599 units remain.
    const QString emojiAtEnd = QString(1599, QLatin1Char('x')) + QStringLiteral("😀");
    EXPECT_EQ(CutMessage(emojiAtEnd), QString(1599, QLatin1Char('x'))); // never half a pair
}

// Every workbook goes into a temporary directory that is removed with the fixture.
class WorkbookReadTest : public ::testing::Test {
protected:
    // Writes a one-sheet .xlsx with these rows (the first row is the header).
    QString Write(const QList<QStringList> &rows)
    {
        // Each call gets its own numbered name (book1.xlsx, book2.xlsx, ...), so several workbooks
        // in one test do not overwrite each other.
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_count));
        // rows.first() is passed as the header, so the row callback starts at index 1. It fills
        // one row per call and returns false once the list runs out. rows must not be empty.
        int next = 1;
        const auto result = workbook::WriteXlsxTable(path, rows.first(), [&](QStringList &row) {
            if (next >= rows.size())
                return false;
            row = rows[next++];
            return true;
        }, -1);
        // EXPECT rather than ASSERT, because the helper returns a value. A failed write still
        // returns the path, so the reads that follow fail too.
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return path;
    }
    // The sink appends each batch to the caller's list and always accepts. It captures by
    // reference, so the list must outlive every read that uses the sink.
    static CandidateSink Into(QList<RecipientRow> &rows)
    {
        return [&rows](const QList<RecipientRow> &batch) {
            rows << batch;
            return true;
        };
    }
    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST_F(WorkbookReadTest, NumbersColumnByColumn)
{
    const QString path = Write({{"Home", "Name", "Work"}, {"111", "Ann", "444"}, {"222", "Bob", "555"}});
    EXPECT_EQ(ReadSheetNames(path).sheets, QStringList{QStringLiteral("Sheet1")});
    QString error;
    EXPECT_EQ(ReadSheetColumns(path, 0, &error), (QStringList{"Home", "Name", "Work"}));
    QList<RecipientRow> rows;
    // The number columns are zero-based (0 = Home, 2 = Work). The reader takes every row of column
    // 0 before moving on to column 2.
    const WorkbookReadResult result = ReadWorkbookNumbers(path, 0, {0, 2}, Into(rows));
    EXPECT_EQ(result.status, WorkbookReadStatus::Read);
    QStringList numbers;
    for (const auto &r : rows)
        numbers << r.Number;
    // For templates the first row is a text like any other.
    EXPECT_EQ(numbers, (QStringList{"Home", "111", "222", "Work", "444", "555"}));
    // For a list of numbers it names the column: no candidate, no refused number.
    rows.clear();
    // The trailing true marks the first row as a header, so "Home" and "Work" are dropped.
    ReadWorkbookNumbers(path, 0, {0, 2}, Into(rows), true);
    numbers.clear();
    for (const auto &r : rows)
        numbers << r.Number;
    EXPECT_EQ(numbers, (QStringList{"111", "222", "444", "555"}));
}

TEST_F(WorkbookReadTest, NumbersAndMessagesSkipEmptyNumbersAndCutMessages)
{
    const QString longText(2000, QLatin1Char('m'));
    // The row with an empty number must be skipped, and the 2000-character text must be cut.
    const QString path = Write({{"Mobile", "Text"}, {"111", "hello"}, {"", "no number"}, {"222", longText}});
    QList<RecipientRow> rows;
    QList<qint64> progressRows;
    // The arguments are the sheet index, the number column and the message column.
    const WorkbookReadResult result = ReadNumbersAndMessages(path, 0, 0, 1, Into(rows),
        [&](qint64 row, qint64 total, const QString &, const QString &) {
            progressRows << row;
            EXPECT_EQ(total, 4);
        });
    EXPECT_EQ(result.status, WorkbookReadStatus::Read);
    // The header row names the columns: no candidate, so no refused number.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Number, QStringLiteral("111"));
    EXPECT_EQ(rows[0].Message, QStringLiteral("hello"));
    EXPECT_EQ(rows[1].Message.size(), 1600);
    EXPECT_EQ(progressRows, (QList<qint64>{1, 2, 3, 4}));

    // The composer's text and the checks come from the inserter.
    settings::CMainOptions options;
    CRecipientList list(options);
    // The row's own message wins over the composer text given here, as the check on list row 0
    // shows.
    CNumberInserter inserter(list, QStringLiteral("composer"));
    // Both rows pass the inserter's checks, so none is counted invalid.
    EXPECT_EQ(inserter.AddRows(rows), 2);
    EXPECT_EQ(inserter.Counts().invalid, 0);
    EXPECT_EQ(list.GetRow(0).Message, QStringLiteral("hello"));
}

TEST_F(WorkbookReadTest, PersonalisedMessagesPerNumberColumn)
{
    const QString path = Write({{"Mobile", "Parent", "Other"},
                                {"111", "Ann", "bad.number"},
                                {"222", "Bob", "333"}});
    QList<RecipientRow> rows;
    const WorkbookReadResult result =
        ReadPersonalisedMessages(path, 0, {0, 2}, QStringLiteral("Dear <COL-2>"), Into(rows));
    EXPECT_EQ(result.status, WorkbookReadStatus::Read);
    // The total is rows times number columns, header included: 3 × 2 = 6.
    EXPECT_EQ(result.total, 6);
    settings::CMainOptions options;
    CRecipientList list(options);
    CNumberInserter inserter(list, QString());
    inserter.AddRows(rows);
    // Only three rows survive the inserter. Column 0's numbers come first, so 333 from column 2
    // lands at index 2.
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.GetRow(0).Number, QStringLiteral("111"));
    EXPECT_EQ(list.GetRow(0).Message, QStringLiteral("Dear Ann"));
    EXPECT_EQ(list.GetRow(2).Number, QStringLiteral("333"));
    EXPECT_EQ(list.GetRow(2).Message, QStringLiteral("Dear Bob"));
}

TEST_F(WorkbookReadTest, FailuresHaveTheirTexts)
{
    QList<RecipientRow> rows;
    // The file has a workbook extension but holds plain text.
    const QString notABook = m_dir.filePath(QStringLiteral("not.xlsx"));
    QFile file(notABook);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a workbook");
    file.close();
    // Opening fails before any sheet is looked up, and every reader reports the same text.
    EXPECT_EQ(ReadNumbersAndMessages(notABook, 0, 0, 1, Into(rows)).error, QStringLiteral("Failed to open Excel file!"));
    EXPECT_EQ(ReadSheetNames(notABook).error, QStringLiteral("Failed to open Excel file!"));
    const QString path = Write({{"Mobile"}, {"111"}});
    // Sheet index 3 does not exist in this one-sheet workbook.
    EXPECT_EQ(ReadWorkbookNumbers(path, 3, {0}, Into(rows)).error, QStringLiteral("Failed to get Excel Worksheet!"));
    // None of the failed reads handed a row to the sink.
    EXPECT_TRUE(rows.isEmpty());
}

// Workbooks made by other programs and then damaged: a sheet whose XML is cut
// off, one whose XML is broken, an .xls whose sheet records run past the
// stream; and an empty sheet beside them.
const char *kDamagedBooks = R"(
import struct, sys, zipfile, openpyxl, xlwt
from xlwt.CompoundDoc import XlsDoc
folder = sys.argv[1]
book = openpyxl.Workbook()
for n in range(50):
    book.active.append([447700900000 + n, "Hello"])
book.save(folder + "/good.xlsx")
def damaged(name, change):
    src = zipfile.ZipFile(folder + "/good.xlsx")
    with zipfile.ZipFile(folder + "/" + name, "w", zipfile.ZIP_DEFLATED) as out:
        for part in src.namelist():
            data = src.read(part)
            out.writestr(part, change(data) if part == "xl/worksheets/sheet1.xml" else data)
damaged("cut.xlsx", lambda data: data[:len(data) // 2])
damaged("broken.xlsx", lambda data: data.replace(b"</row>", b"</rox>", 1))
openpyxl.Workbook().save(folder + "/empty.xlsx")
old = xlwt.Workbook()
sheet = old.add_sheet("Sheet1")
for n in range(50):
    sheet.write(n, 0, "4477009%05d" % n)
stream = old.get_biff_data()
XlsDoc().save(folder + "/cut.xls", stream[:-4] + struct.pack("<HH", 0x0204, 200) + b"xyz")
print("made")
)";

TEST(DamagedWorkbookTest, ADamagedSheetIsNotAnEmptyOne)
{
    // Both Python modules are needed to build the damaged books, so the test is skipped without
    // them.
    if (!test::PythonHas(QStringLiteral("openpyxl")) || !test::PythonHas(QStringLiteral("xlwt")))
        GTEST_SKIP() << "python3-openpyxl and python3-xlwt are needed";
    QTemporaryDir dir;
    QString error;
    // A null result means the script failed, and error holds its reason.
    ASSERT_FALSE(test::RunPython(QString::fromLatin1(kDamagedBooks), {dir.path()}, &error).isNull())
        << error.toStdString();
    const QString rangeFailed = QString::fromLatin1(kRangeFailedText);
    QList<RecipientRow> rows;
    // A single sink is shared by every read, so the checks at the end count what all the reads
    // delivered together.
    const CandidateSink into = [&rows](const QList<RecipientRow> &batch) {
        rows << batch;
        return true;
    };
    for (const char *name : {"cut.xlsx", "broken.xlsx", "cut.xls"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The damage sits in the sheet data, so the workbook and its sheet list still open. The
        // failure must only show once rows are read.
        ASSERT_TRUE(ReadSheetNames(path).error.isEmpty()) << name; // the workbook itself opens
        const WorkbookReadResult numbers = ReadWorkbookNumbers(path, 0, {0}, into);
        EXPECT_EQ(numbers.status, WorkbookReadStatus::RangeFailed) << name;
        EXPECT_EQ(numbers.error, rangeFailed) << name;
        EXPECT_TRUE(numbers.detail.contains(QStringLiteral("damaged"))) << name << ": " << numbers.detail.toStdString();
        EXPECT_EQ(ReadNumbersAndMessages(path, 0, 0, 1, into).error, rangeFailed) << name;
        EXPECT_EQ(ReadPersonalisedMessages(path, 0, {0}, QStringLiteral("x"), into).error, rangeFailed) << name;
        QString columnsError;
        // Reading the columns fails the same way: an empty list and the range-failed text.
        EXPECT_TRUE(ReadSheetColumns(path, 0, &columnsError).isEmpty()) << name;
        EXPECT_EQ(columnsError, rangeFailed) << name;
    }
    // None of the damaged sheets delivered rows, not even the half of the cut sheet that precedes
    // the cut.
    EXPECT_TRUE(rows.isEmpty());
    const WorkbookReadResult empty = ReadWorkbookNumbers(dir.filePath(QStringLiteral("empty.xlsx")), 0, {0}, into);
    // An empty sheet is reported as Empty, which is a different outcome from RangeFailed.
    EXPECT_EQ(empty.status, WorkbookReadStatus::Empty);
    EXPECT_EQ(empty.error, QString::fromLatin1(kSheetEmptyText));
    EXPECT_EQ(ReadWorkbookNumbers(dir.filePath(QStringLiteral("good.xlsx")), 0, {0}, into).status,
              WorkbookReadStatus::Read);
    // All 50 rows come from good.xlsx, since nothing reached the sink before it.
    EXPECT_EQ(rows.size(), 50);
}

} // namespace
