// Reading .xls fixtures: what xlwt writes, and a hand-made Workbook stream
// with every cell record and shared texts split at the awkward places.

#include "workbook/WorkbookTestSupport.h"

using namespace velmo::workbook;
using namespace velmo::workbook::test;

namespace {

class XlsReaderTest : public CFixtureTest {};

TEST_F(XlsReaderTest, ReadsSheetsInOrderWithTheirCellTexts)
{
    auto reader = OpenFixture(QStringLiteral("basic.xls"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->SheetNames(), (QStringList{"Numbers", "Long", "Gap", "Empty", "Ünïcödé 表"}));
    const SheetContents numbers = ReadSheet(*reader, 0);
    ASSERT_TRUE(numbers.ok) << numbers.error.toStdString();
    EXPECT_EQ(numbers.range, (UsedRange{0, 7, 0, 1}));
    const std::vector<QStringList> expected{
        {"Mobile", "Message"},
        {"441234567890123", "Hello"},
        {"447700900123", "O'Brien"},
        {"12", "3.14"},
        {"0.1", "-12.5"},
        {"TRUE", "FALSE"},
        {"00441234", "日本語 текст Ελληνικά"},
        {"", ""}, // xlwt stores an empty text as a formula's result
    };
    EXPECT_EQ(numbers.rows, expected);
    EXPECT_EQ(ReadSheet(*reader, 4).rows, (std::vector<QStringList>{{"Привет"}, {"مرحبا"}}));
}

TEST_F(XlsReaderTest, LongTextsAcrossContinueRecords)
{
    auto reader = OpenFixture(QStringLiteral("basic.xls"));
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 1);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    const QStringList longTexts{QString(3000, u'a'), QString(5000, u'ü'), QString(6000, u'表'),
                                QString(255, u'x'), QString(256, u'y'), QStringLiteral("ab表").repeated(4000),
                                QStringLiteral("O'Brien ").repeated(1000)};
    ASSERT_EQ(sheet.rows.size(), size_t(longTexts.size()));
    for (int i = 0; i < longTexts.size(); ++i) {
        EXPECT_EQ(sheet.rows[size_t(i)][0], longTexts[i]) << "row " << i;
        EXPECT_EQ(sheet.rows[size_t(i)][1], QStringLiteral("after %1").arg(i)) << "row " << i;
    }
}

TEST_F(XlsReaderTest, UsedRangeStartsAtTheFirstUsedCellAndKeepsGaps)
{
    auto reader = OpenFixture(QStringLiteral("basic.xls"));
    ASSERT_NE(reader, nullptr);
    const SheetContents gap = ReadSheet(*reader, 2);
    EXPECT_EQ(gap.range, (UsedRange{2, 6, 2, 4}));
    EXPECT_EQ(gap.rowNumbers, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(gap.rows.front(), (QStringList{"x", "", ""}));
    EXPECT_EQ(gap.rows.back(), (QStringList{"", "", "5"}));
    const SheetContents empty = ReadSheet(*reader, 3);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.range.IsEmpty());
    EXPECT_TRUE(empty.rows.empty());
}

TEST_F(XlsReaderTest, EveryCellRecordAndSplitSharedTexts)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xls"));
    ASSERT_NE(reader, nullptr);
    // The chart sheet is not listed; a hidden worksheet is.
    EXPECT_EQ(reader->SheetNames(), (QStringList{"Cells", "Unordered", "Hidden"}));
    const SheetContents cells = ReadSheet(*reader, 0);
    ASSERT_TRUE(cells.ok) << cells.error.toStdString();
    // DIMENSIONS claims 1000 x 200, BLANK and MULBLANK reach row 9, and an
    // embedded chart holds a cell at (20, 20): none of them count.
    EXPECT_EQ(cells.range, (UsedRange{0, 6, 0, 6}));
    const std::vector<QStringList> expected{
        // SST: rich runs and phonetic data split raw, 8-bit to 16-bit and
        // back at a CONTINUE, an empty text, a header that ends its record.
        {"short", "RichString", "Ext", "abc表表表", "表xyz", "", "boundary"},
        {"label8", "ラベル", "", "", "", "", ""},                         // LABEL, 8 and 16 bit
        {"12345", "3.14", "0.5", "-7", "", "", ""},                        // RK kinds
        {"", "1", "2", "3", "", "", ""},                                   // MULRK
        {"441234567890123", "447700900123", "0.1", "", "", "", ""},        // NUMBER
        {"TRUE", "FALSE", "#N/A", "#DIV/0!", "", "", ""},                  // BOOLERR
        {"42", "fx text", "TRUE", "#REF!", "", "表", ""},                  // FORMULA results
    };
    EXPECT_EQ(cells.rows, expected);
}

TEST_F(XlsReaderTest, EmptyContinueRecordsCarryNoFlagByte)
{
    // Once a single empty record dropped a character; a dozen of them in a
    // row wrote before the start of the text (found by fuzzing).
    auto reader = OpenFixture(QStringLiteral("empty_continue.xls"));
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 0);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    const std::vector<QStringList> expected{
        {"447700900123", "after", "447700900123", "表表表"}, // shared texts
        {"44770900", "", "", ""},                               // LABEL
        {"fx 12345", "", "", ""},                               // a formula's STRING
    };
    EXPECT_EQ(sheet.rows, expected);
}

TEST_F(XlsReaderTest, RowsOutOfOrderAreSortedAndTheLastCellIsReachable)
{
    auto reader = OpenFixture(QStringLiteral("handmade.xls"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadSheet(*reader, 1).rows, (std::vector<QStringList>{{"", "short"}, {"", ""}, {"3", ""}}));
    const SheetContents corner = ReadSheet(*reader, 2);
    EXPECT_EQ(corner.range, (UsedRange{65535, 65535, 255, 255}));
    EXPECT_EQ(corner.rows, (std::vector<QStringList>{{"corner"}}));
}

TEST_F(XlsReaderTest, SinkStopsTheReading)
{
    auto reader = OpenFixture(QStringLiteral("basic.xls"));
    ASSERT_NE(reader, nullptr);
    int calls = 0;
    QString error;
    EXPECT_TRUE(reader->ReadRows(1, [&](int, const QStringList &) { return ++calls < 2; }, &error));
    EXPECT_EQ(calls, 2);
}

} // namespace
