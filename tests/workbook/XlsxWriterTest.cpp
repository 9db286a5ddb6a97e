// Writing .xlsx: read back by our reader and by openpyxl, the number rule of
// the number column, and failures that must not leave a file behind.

#include "workbook/RoundTripRows.h"
#include "workbook/WorkbookTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace velmo::workbook;
using namespace velmo::workbook::test;

namespace {

// Values and their Python types, row by row, as openpyxl reads the first sheet.
const char *kOpenpyxlDump = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[[type(c.value).__name__, "" if c.value is None else str(c.value)] for c in row] for row in sheet.iter_rows()]
json.dump({"names": book.sheetnames, "rows": rows}, sys.stdout)
)";

// Each test gets a fresh temporary directory, so FilesLeft sees only the files that test wrote.
class XlsxWriterTest : public ::testing::Test {
protected:
    QString PathOf(const QString &name) const { return m_dir.filePath(name); }
    QStringList FilesLeft() const
    {
        // Hidden files are listed too, so a temporary file left by a failed write still shows.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    // In these tests the first column is the one whose cells may be written as numbers; passing -1
    // as the fourth argument of WriteXlsxTable turns that off.
    const QStringList m_headers{"Number", "Message"};
};

TEST_F(XlsxWriterTest, TextsAndNumbersComeBackAsWritten)
{
    const std::vector<QStringList> rows = TrickyRows();
    const QString path = PathOf(QStringLiteral("list.xlsx"));
    const WriteResult result = WriteXlsxTable(path, m_headers, SourceOf(rows));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // rowsWritten counts the data rows only; the header row is not included.
    EXPECT_EQ(result.rowsWritten, qint64(rows.size()));
    EXPECT_EQ(result.sheets, 1);
    // Only the target file remains, so no temporary file outlives a successful write.
    EXPECT_EQ(FilesLeft(), QStringList{"list.xlsx"});

    ExpectOneSheetReadsBack(path, rows);
}

TEST_F(XlsxWriterTest, OpenpyxlSeesNumbersOnlyWhereNothingIsLost)
{
    if (!PythonHas(QStringLiteral("openpyxl")))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    // Only a plain digit string that reads back identically becomes a number: a leading zero, a
    // plus sign, sixteen digits and a fraction all stay text, and the second column is always
    // text.
    const std::vector<QStringList> rows{
        {"98765", "98765"},               // a number only in the number column
        {"00441234", "x"},
        {"1234567890123456", "x"},
        {"+447700900123", "x"},
        {"447700900123", "O'Brien"},
        {"12.5", QString::fromUtf8("日本語")},
    };
    const QString path = PathOf(QStringLiteral("types.xlsx"));
    ASSERT_TRUE(WriteXlsxTable(path, m_headers, SourceOf(rows)).ok);
    QString error;
    const QString out = RunPython(QString::fromLatin1(kOpenpyxlDump), {path}, &error);
    ASSERT_FALSE(out.isNull()) << error.toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(dump["names"].toArray(), QJsonArray{"Sheet1"});
    const QJsonArray read = dump["rows"].toArray();
    // Seven rows: the header plus the six data rows.
    ASSERT_EQ(read.size(), 7);
    // Reads the pair of Python type name and string value for one cell of the dump.
    auto cell = [&](int row, int column) {
        const QJsonArray pair = read[row].toArray()[column].toArray();
        return std::make_pair(pair[0].toString(), pair[1].toString());
    };
    EXPECT_EQ(cell(0, 0), std::make_pair(QStringLiteral("str"), QStringLiteral("Number")));
    EXPECT_EQ(cell(1, 0), std::make_pair(QStringLiteral("int"), QStringLiteral("98765")));
    EXPECT_EQ(cell(1, 1), std::make_pair(QStringLiteral("str"), QStringLiteral("98765")));
    EXPECT_EQ(cell(2, 0), std::make_pair(QStringLiteral("str"), QStringLiteral("00441234")));
    EXPECT_EQ(cell(3, 0), std::make_pair(QStringLiteral("str"), QStringLiteral("1234567890123456")));
    EXPECT_EQ(cell(4, 0), std::make_pair(QStringLiteral("str"), QStringLiteral("+447700900123")));
    EXPECT_EQ(cell(5, 0), std::make_pair(QStringLiteral("int"), QStringLiteral("447700900123")));
    EXPECT_EQ(cell(5, 1), std::make_pair(QStringLiteral("str"), QStringLiteral("O'Brien")));
    EXPECT_EQ(cell(6, 0), std::make_pair(QStringLiteral("str"), QStringLiteral("12.5")));
    EXPECT_EQ(cell(6, 1), std::make_pair(QStringLiteral("str"), QStringLiteral("日本語")));
}

TEST_F(XlsxWriterTest, WithoutANumberColumnEverythingIsText)
{
    const QString path = PathOf(QStringLiteral("text.xlsx"));
    // A column index of -1 means there is no number column, so 98765 has to be written as a text
    // cell.
    ASSERT_TRUE(WriteXlsxTable(path, {"Template Message"}, SourceOf({{"98765"}}), -1).ok);
    // A numeric cell would read back the same text, so look at the sheet itself.
    QString error;
    // The raw sheet XML is read from the zip with Python's zipfile, because the reader would hide
    // the cell type.
    const QString out = RunPython(QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1])"
                                                 ".read('xl/worksheets/sheet1.xml').decode())"),
                                  {path}, &error);
    ASSERT_FALSE(out.isNull()) << error.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("<t>98765</t>"))) << out.toStdString();
}

TEST_F(XlsxWriterTest, FailuresLeaveNoFile)
{
    const QString path = PathOf(QStringLiteral("long.xlsx"));
    // The second row's message is one character over kMaxCellText, so the write fails only after a
    // valid first row.
    const std::vector<QStringList> tooLong{{"1", "ok"}, {"2", QString(kMaxCellText + 1, u'x')}};
    WriteResult result = WriteXlsxTable(path, m_headers, SourceOf(tooLong));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("32,767"))) << result.error.toStdString();
    // Even the partly written file is removed, and no temporary file is left.
    EXPECT_TRUE(FilesLeft().isEmpty()) << FilesLeft().join(u' ').toStdString();

    // The parent folders do not exist; the error has to name the file that could not be written.
    result = WriteXlsxTable(PathOf(QStringLiteral("no/such/folder/list.xlsx")), m_headers, CountingSource(3));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("list.xlsx"))) << result.error.toStdString();
}

} // namespace
