// Writing .xls: read back by our reader and by xlrd, sheet splitting, and
// failures that must not leave a file behind.

#include "workbook/RoundTripRows.h"
#include "workbook/WorkbookTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace velmo::workbook;
using namespace velmo::workbook::test;

namespace {

// Sheets of the workbook as xlrd sees them: names and all cell values as texts.
const char *kXlrdDump = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for sheet in book.sheets():
    rows = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    out.append({"name": sheet.name, "rows": rows, "types": sorted({sheet.cell_type(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)})})
json.dump(out, sys.stdout)
)";

// Each test gets a fresh QTemporaryDir, removed with the fixture, so files from one test never
// reach another.
class XlsWriterTest : public ::testing::Test {
protected:
    QString PathOf(const QString &name) const { return m_dir.filePath(name); }
    // Only the files a test made itself: no temporary leftovers.
    QStringList FilesLeft() const
    {
        // Hidden files are listed too, so a dot-named temporary file left by a writer would show
        // up.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QJsonArray Xlrd(const QString &path)
    {
        QString error;
        // Runs kXlrdDump with the workbook's path as sys.argv[1]; it prints one JSON object per
        // sheet.
        const QString out = RunPython(QString::fromLatin1(kXlrdDump), {path}, &error);
        // Null output marks a failed run; parsing it gives an empty array, so the size checks that
        // follow fail.
        EXPECT_FALSE(out.isNull()) << error.toStdString();
        return QJsonDocument::fromJson(out.toUtf8()).array();
    }
    static bool HaveXlrd()
    {
        // The Python check runs once and is shared by every test of the fixture.
        static const bool have = PythonHas(QStringLiteral("xlrd"));
        return have;
    }

    QTemporaryDir m_dir;
    const std::vector<Column> m_columns{{"Number", ColumnType::Text}, {"Message", ColumnType::Memo}};
};

TEST_F(XlsWriterTest, TextsComeBackAsWritten)
{
    const std::vector<QStringList> rows = TrickyRows();
    const QString path = PathOf(QStringLiteral("list.xls"));
    const WriteResult result = WriteXlsTable(path, m_columns, SourceOf(rows));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // rowsWritten counts data rows only; the header is not included.
    EXPECT_EQ(result.rowsWritten, qint64(rows.size()));
    EXPECT_EQ(result.sheets, 1);
    EXPECT_EQ(FilesLeft(), QStringList{"list.xls"});

    ExpectOneSheetReadsBack(path, rows);
}

TEST_F(XlsWriterTest, XlrdReadsTheSameTextCells)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const std::vector<QStringList> rows = TrickyRows();
    const QString path = PathOf(QStringLiteral("list.xls"));
    ASSERT_TRUE(WriteXlsTable(path, m_columns, SourceOf(rows)).ok);
    const QJsonArray sheets = Xlrd(path);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    EXPECT_EQ(sheet["name"].toString(), QStringLiteral("Sheet1"));
    EXPECT_EQ(sheet["types"].toArray(), QJsonArray{1}); // every cell is text
    const QJsonArray read = sheet["rows"].toArray();
    // One more than the data rows, for the header.
    ASSERT_EQ(read.size(), qsizetype(rows.size() + 1));
    EXPECT_EQ(read[0].toArray(), (QJsonArray{"Number", "Message"}));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read[qsizetype(i + 1)].toArray(), QJsonArray::fromStringList(rows[i])) << "row " << i;
}

TEST_F(XlsWriterTest, XlrdReadsCharactersOutsideTheBasicPlaneAcrossRecords)
{
    // Long texts of surrogate pairs, shifted by one unit from row to row, so
    // the shared-string records end at every place inside them; xlrd refuses
    // the whole file when a record ends between the halves of a pair.
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    std::vector<QStringList> rows;
    // Row n is n x's followed by 2500 + n emoji, each emoji two UTF-16 units, so each row moves
    // the record ends by one unit.
    for (int shift = 0; shift < 8; ++shift)
        rows.push_back({QString::number(shift), QString(shift, u'x') + QStringLiteral("🙂").repeated(2500 + shift)});
    const QString path = PathOf(QStringLiteral("emoji.xls"));
    ASSERT_TRUE(WriteXlsTable(path, m_columns, SourceOf(rows)).ok);
    // Our own reader must also get the pairs back whole, not only xlrd.
    ExpectOneSheetReadsBack(path, rows);
    const QJsonArray sheets = Xlrd(path);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonArray read = sheets[0].toObject()["rows"].toArray();
    ASSERT_EQ(read.size(), qsizetype(rows.size() + 1));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read[qsizetype(i + 1)].toArray(), QJsonArray::fromStringList(rows[i])) << "row " << i;
}

TEST_F(XlsWriterTest, SheetHoldsAHeaderAnd65535Rows)
{
    struct Case {
        int rows;
        QStringList sheets;
    };
    // 0 rows still gives one sheet holding the header. 65535 rows fill Sheet1 exactly, and 65536
    // spill one row onto Sheet2. 131071 = 2 * 65535 + 1 fills two sheets and puts one row on a
    // third. Every sheet repeats the header.
    for (const Case &c : {Case{0, {"Sheet1"}}, Case{65535, {"Sheet1"}}, Case{65536, {"Sheet1", "Sheet2"}},
                          Case{131071, {"Sheet1", "Sheet2", "Sheet3"}}}) {
        const QString path = PathOf(QStringLiteral("rows%1.xls").arg(c.rows));
        const WriteResult result = WriteXlsTable(path, {{"Number", ColumnType::Text}}, CountingSource(c.rows));
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.sheets, c.sheets.size());
        QString error;
        auto reader = CWorkbookReader::Open(path, &error);
        ASSERT_NE(reader, nullptr) << error.toStdString();
        ASSERT_EQ(reader->SheetNames(), c.sheets) << c.rows;
        // Each sheet: the header, then the rows in order, carrying on from the last sheet.
        int expectedNext = 1;
        for (int s = 0; s < c.sheets.size(); ++s) {
            const SheetContents sheet = ReadSheet(*reader, s);
            ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
            ASSERT_FALSE(sheet.rows.empty());
            EXPECT_EQ(sheet.rows[0], QStringList{"Number"});
            // 65536 is the header plus 65535 rows.
            EXPECT_LE(sheet.rows.size(), 65536u);
            for (size_t r = 1; r < sheet.rows.size(); ++r)
                ASSERT_EQ(sheet.rows[r][0], QString::number(expectedNext++)) << "sheet " << s << " row " << r;
        }
        // After all sheets, each of the rows 1..c.rows was seen exactly once.
        EXPECT_EQ(expectedNext, c.rows + 1);
    }
}

TEST_F(XlsWriterTest, XlrdSeesTheSplit)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QString path = PathOf(QStringLiteral("split.xls"));
    ASSERT_TRUE(WriteXlsTable(path, {{"Number", ColumnType::Text}}, CountingSource(65536)).ok);
    // Names, row counts and the first and last cell of each sheet.
    QString error;
    const QString out = RunPython(QStringLiteral(
        "import sys, xlrd\n"
        "for s in xlrd.open_workbook(sys.argv[1]).sheets():\n"
        "    print(s.name, s.nrows, s.cell_value(0, 0), s.cell_value(s.nrows - 1, 0))\n"), {path}, &error);
    // Sheet1 holds the header and rows 1 to 65535 (nrows 65536); Sheet2 holds the header and row
    // 65536 (nrows 2).
    EXPECT_EQ(out, QStringLiteral("Sheet1 65536 Number 65535\nSheet2 2 Number 65536\n")) << error.toStdString();
}

TEST_F(XlsWriterTest, ShortRowsAreFilledAndLongOnesCut)
{
    // A row shorter than the columns is filled with empty texts, a longer one loses its extra
    // cells, and an empty row becomes all empty cells.
    const std::vector<QStringList> rows{{"1"}, {"2", "two", "extra"}, {}};
    const QString path = PathOf(QStringLiteral("ragged.xls"));
    ASSERT_TRUE(WriteXlsTable(path, m_columns, SourceOf(rows)).ok);
    QString error;
    auto reader = CWorkbookReader::Open(path, &error);
    ASSERT_NE(reader, nullptr);
    const SheetContents sheet = ReadSheet(*reader, 0);
    EXPECT_EQ(sheet.rows, (std::vector<QStringList>{{"Number", "Message"}, {"1", ""}, {"2", "two"}, {"", ""}}));
}

TEST_F(XlsWriterTest, ReplacesAnExistingFile)
{
    const QString path = PathOf(QStringLiteral("list.xls"));
    ASSERT_TRUE(WriteXlsTable(path, m_columns, CountingSource(10)).ok);
    ASSERT_TRUE(WriteXlsTable(path, m_columns, CountingSource(2)).ok);
    QString error;
    auto reader = CWorkbookReader::Open(path, &error);
    ASSERT_NE(reader, nullptr);
    // 3 rows is the header plus the second write's two; nothing of the earlier ten-row file
    // remains.
    EXPECT_EQ(reader->Range(0).RowCount(), 3);
    EXPECT_EQ(FilesLeft(), QStringList{"list.xls"});
}

TEST_F(XlsWriterTest, FailuresLeaveNoFile)
{
    // A text longer than a cell holds.
    const QString path = PathOf(QStringLiteral("long.xls"));
    // The too-long text is in the second row, so the failure comes after one row was already
    // written.
    const std::vector<QStringList> tooLong{{"1", "ok"}, {"2", QString(kMaxCellText + 1, u'x')}};
    WriteResult result = WriteXlsTable(path, m_columns, SourceOf(tooLong));
    EXPECT_FALSE(result.ok);
    // The error must name the limit.
    EXPECT_TRUE(result.error.contains(QStringLiteral("32,767"))) << result.error.toStdString();
    EXPECT_TRUE(FilesLeft().isEmpty()) << FilesLeft().join(u' ').toStdString();

    // A folder that does not exist.
    result = WriteXlsTable(PathOf(QStringLiteral("no/such/folder/list.xls")), m_columns, CountingSource(3));
    EXPECT_FALSE(result.ok);
    // The error must name the file, because its folder is missing.
    EXPECT_TRUE(result.error.contains(QStringLiteral("list.xls"))) << result.error.toStdString();

    // More columns than a sheet has.
    result = WriteXlsTable(path, std::vector<Column>(257, Column{"c", ColumnType::Text}), CountingSource(1));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(FilesLeft().isEmpty());
}

} // namespace
