// Reading .xlsx fixtures: what openpyxl writes and the hand-made packages
// with the layouts other programs produce.

#include "workbook/CellWalkingReader.h"
#include "workbook/WorkbookTestSupport.h"

using namespace velmo::workbook;
using namespace velmo::workbook::test;

namespace {

// Tests get OpenFixture, ReadSheet and the SheetContents results from CFixtureTest and the shared
// support header, and add no state of their own.
class XlsxReaderTest : public CFixtureTest {};

TEST_F(XlsxReaderTest, ReadsSheetsInOrderWithTheirCellTexts)
{
    auto reader = OpenFixture(QStringLiteral("basic.xlsx"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->SheetNames(), (QStringList{"Numbers", "Gap", "Empty", "Ünïcödé 表"}));

    const SheetContents numbers = ReadSheet(*reader, 0);
    ASSERT_TRUE(numbers.ok) << numbers.error.toStdString();
    // From the rows and row numbers below, UsedRange reads as first row, last row, first column,
    // last column, all zero-based and inclusive: here rows 0 to 6 and columns 0 to 1.
    EXPECT_EQ(numbers.range, (UsedRange{0, 6, 0, 1}));
    // Every value comes back as text: long digit strings stay whole, leading zeros survive only
    // where the cell holds text, booleans read TRUE and FALSE, and a blank cell is an empty
    // string.
    const std::vector<QStringList> expected{
        {"Mobile", "Message"},
        {"441234567890123", "Hello"},
        {"447700900123", "O'Brien"},
        {"0.1", ""},
        {"TRUE", "FALSE"},
        {"-12.5", "00441234"},
        {"", "日本語 текст Ελληνικά"}, // a formula without a cached value
    };
    EXPECT_EQ(numbers.rows, expected);
    // Each entry is the sheet row index of the matching entry in rows, so rows and rowNumbers
    // always have the same length.
    EXPECT_EQ(numbers.rowNumbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // Index 3 is the fourth name in SheetNames, so sheets are addressed by their position in that
    // list.
    const SheetContents other = ReadSheet(*reader, 3);
    EXPECT_EQ(other.rows, (std::vector<QStringList>{{"Привет"}, {"مرحبا"}}));
}

TEST_F(XlsxReaderTest, UsedRangeStartsAtTheFirstUsedCellAndKeepsGaps)
{
    auto reader = OpenFixture(QStringLiteral("basic.xlsx"));
    ASSERT_NE(reader, nullptr);
    const SheetContents gap = ReadSheet(*reader, 1);
    ASSERT_TRUE(gap.ok) << gap.error.toStdString();
    // Data starts at row 2 and column 2, so nothing before it is padded in: each row has three
    // cells and row numbers start at 2.
    EXPECT_EQ(gap.range, (UsedRange{2, 6, 2, 4}));
    EXPECT_EQ(gap.rowNumbers, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(gap.rows.front(), (QStringList{"x", "", ""}));
    // A row inside the range that has no values is still given as empty cells, so the gaps keep
    // their place.
    EXPECT_EQ(gap.rows[2], (QStringList{"", "", ""}));
    EXPECT_EQ(gap.rows.back(), (QStringList{"", "", "5"}));

    // An empty sheet is not an error: it reads ok with an empty range and no rows.
    const SheetContents empty = ReadSheet(*reader, 2);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.range.IsEmpty());
    EXPECT_TRUE(empty.rows.empty());
}

TEST_F(XlsxReaderTest, InlineSharedRichAndEscapedTexts)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xlsx"));
    ASSERT_NE(reader, nullptr);
    // The chart sheet is not listed; the prefixed namespace, absolute, dotted
    // and strict targets all resolve.
    EXPECT_EQ(reader->SheetNames(), (QStringList{"Inline", "NoRefs", "Unordered", "Formulas"}));
    const SheetContents inline_ = ReadSheet(*reader, 0);
    ASSERT_TRUE(inline_.ok) << inline_.error.toStdString();
    // The <dimension> says A1:Z99 and formatted empty cells reach I9: only
    // cells with values count.
    EXPECT_EQ(inline_.range, (UsedRange{1, 2, 1, 7}));
    // Texts come back exactly as stored: a CR LF inside a cell stays, the _x0041_ form is not
    // decoded, and leading and trailing spaces are kept.
    const std::vector<QStringList> expected{
        {"inline Ünï 表", "Rich", "447700900123", "441234567890123", "3.5", "", ""},
        {"TRUE", "FALSE", "#N/A", "line1\r\nline2", "_x0041_", "  spaced  ", ""},
    };
    EXPECT_EQ(inline_.rows, expected);
}

TEST_F(XlsxReaderTest, RowsAndCellsWithoutReferencesFollowTheirPredecessor)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xlsx"));
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 1);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    EXPECT_EQ(sheet.range, (UsedRange{0, 2, 0, 3}));
    // A cell with no reference takes the column after the previous cell and a row with no
    // reference takes the row after the previous row, so the values land in three rows and four
    // columns.
    const std::vector<QStringList> expected{{"a", "1", "", ""}, {"", "", "", ""}, {"", "", "2", "3"}};
    EXPECT_EQ(sheet.rows, expected);
}

TEST_F(XlsxReaderTest, RowsOutOfOrderAreSorted)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xlsx"));
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 2);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    // Rows stored out of order come back sorted by row number, with the missing row in between
    // filled with empty cells.
    EXPECT_EQ(sheet.rows, (std::vector<QStringList>{{"", "plain"}, {"", ""}, {"3", ""}}));
}

TEST_F(XlsxReaderTest, FormulasGiveTheirCachedValues)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xlsx"));
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 3);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    // Each formula reads as its cached result, whether number, string, boolean or error; formulas
    // with no cached value give empty strings.
    EXPECT_EQ(sheet.rows, (std::vector<QStringList>{{"2", "ab", "TRUE", "#DIV/0!", "", ""}}));
}

TEST_F(XlsxReaderTest, SinkStopsTheReadingAndASecondReadStartsAgain)
{
    auto reader = OpenFixture(QStringLiteral("basic.xlsx"));
    ASSERT_NE(reader, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        QStringList firstCells;
        int calls = 0;
        QString error;
        EXPECT_TRUE(reader->ReadRows(0, [&](int, const QStringList &cells) {
            firstCells = cells;
            // The first call returns false, so the sink asks to stop after the header row;
            // ReadRows still returns true, because stopping is not a failure.
            return ++calls < 1;
        }, &error));
        // The second pass again gets the header first, so each ReadRows call starts from the top
        // of the sheet.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(firstCells, (QStringList{"Mobile", "Message"}));
    }
}

TEST_F(XlsxReaderTest, NoSuchSheet)
{
    auto reader = OpenFixture(QStringLiteral("basic.xlsx"));
    ASSERT_NE(reader, nullptr);
    QString error;
    // Index 4 is one past the four sheets; both it and -1 give an empty range.
    EXPECT_TRUE(reader->Range(4).IsEmpty());
    EXPECT_TRUE(reader->Range(-1).IsEmpty());
    // Reading a missing sheet fails and fills the error text instead of calling the sink.
    EXPECT_FALSE(reader->ReadRows(4, [](int, const QStringList &) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

TEST_F(XlsxReaderTest, NoDigitsAreInventedForNumbersADoubleCannotHold)
{
    // Made by openpyxl and xlwt: from 2^53 on, and for fractions, the cell
    // reads as a spreadsheet shows it, which the number rule then refuses.
    const std::vector<QStringList> expected{
        {"1.23456789012346E+19"}, {"9.00719925474099E+15"}, {"9007199254740991"},
        {"4.4770090012E+25"},     {"0.3"},                  {"447700900123.25"},
    };
    // The .xlsx and the .xls fixtures must give the same texts.
    for (const char *name : {"big_numbers.xlsx", "big_numbers.xls"}) {
        auto reader = OpenFixture(QString::fromLatin1(name));
        ASSERT_NE(reader, nullptr);
        const SheetContents sheet = ReadSheet(*reader, 0);
        ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
        EXPECT_EQ(sheet.rows, expected) << name;
    }
}

} // namespace

namespace {

TEST_F(XlsxReaderTest, OnePassWithKeptTextsReadsAsTwoPasses)
{
    // Sheets that fit the text budget are read once; larger ones twice.
    // Both ways give the same ranges, rows and stops, in both formats.
    for (const char *name : {"basic.xlsx", "handmade.xlsx", "basic.xls", "handmade.xls", "empty_continue.xls"}) {
        auto once = OpenFixture(QString::fromLatin1(name));
        auto twice = OpenFixture(QString::fromLatin1(name));
        ASSERT_NE(once, nullptr);
        ASSERT_NE(twice, nullptr);
        // The cast must succeed for each file in the list, so both formats are read by the
        // cell-walking reader.
        auto *walker = dynamic_cast<velmo::workbook::detail::CCellWalkingReader *>(twice.get());
        ASSERT_NE(walker, nullptr);
        // With a text budget of zero no sheet fits, so this reader always takes the two-pass path,
        // while the other keeps its default budget.
        walker->SetTextCacheBytes(0);
        for (int sheet = 0; sheet < once->SheetNames().size(); ++sheet) {
            const SheetContents a = ReadSheet(*once, sheet);
            const SheetContents b = ReadSheet(*twice, sheet);
            EXPECT_EQ(a.ok, b.ok) << name << " sheet " << sheet;
            EXPECT_EQ(a.range, b.range) << name << " sheet " << sheet;
            EXPECT_EQ(a.rows, b.rows) << name << " sheet " << sheet;
            EXPECT_EQ(a.rowNumbers, b.rowNumbers) << name << " sheet " << sheet;
            for (auto *reader : {once.get(), twice.get()}) {
                int rows = 0;
                QString error;
                // The sink stops after the second row; ReadRows has to succeed for every sheet
                // that ReadSheet read without error.
                EXPECT_TRUE(reader->ReadRows(sheet, [&](int, const QStringList &) { return ++rows < 2; }, &error)
                            || !a.ok);
                // For a sheet that read fine, the count is the number of rows capped at two: 0 for
                // an empty sheet, 1 for a one-row sheet, 2 otherwise.
                EXPECT_EQ(rows, a.ok ? std::min<int>(2, int(a.rows.size())) : rows) << name;
            }
        }
    }
}

} // namespace
