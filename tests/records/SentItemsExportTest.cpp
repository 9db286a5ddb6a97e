// The sent items export: outcome and date filters, the text and HTML pages
// byte for byte, and every format read back by readers we did not write.

#include "records/SentItemsExport.h"

#include "support/TestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo::records;
using velmo::test::PythonHas;
using velmo::test::ReadAll;
using velmo::test::RunPython;
using velmo::test::Utf16Le;

namespace {

// Built from the same constant the store uses for a successful send, so the expected text page and
// the old-status rules stay in step with that wording.
const QString kOk = QString::fromLatin1(kSentSuccessfullyText);
// Status words of the two Failed rows; the workbook readers must return them unchanged in the
// Status column.
const QString kFail = QStringLiteral("Error : +CMS ERROR: 500");

// Four records dated 1, 2, 3 and 10 March 2026, typed Sent, Failed, Sent, Failed, so each
// single-outcome filter over the month keeps two of four. Row 2 holds markup, quotes and an
// ampersand for escaping. Row 3 holds a line break, a double blank, an emoji, Greek and an
// apostrophe, and a 17-digit number.
QList<SentItemRecord> Rows()
{
    return {
        {QStringLiteral("+4411"), QStringLiteral("first day"), QStringLiteral("01/03/2026"), kOk, SentItemOutcome::Sent},
        {QStringLiteral("0044"), QStringLiteral("<script>alert(\"x\")</script> & co"), QStringLiteral("02/03/2026"), kFail,
         SentItemOutcome::Failed},
        {QStringLiteral("12345678901234567"), QStringLiteral("two\nlines  😀 Ωμέγα O'Brien"), QStringLiteral("03/03/2026"), kOk,
         SentItemOutcome::Sent},
        {QStringLiteral("98765"), QStringLiteral("later"), QStringLiteral("10/03/2026"), kFail, SentItemOutcome::Failed},
    };
}

// Days of March 2026 only. Range(1, 31) covers all four rows, Range(1, 5) the first three, and
// Range(20, 25) none.
SentItemsRange Range(int fromDay, int toDay)
{
    return {QDate(2026, 3, fromDay), QDate(2026, 3, toDay)};
}

// Each test gets a fresh temporary folder. SetUp stops the test at once if the folder could not be
// made, and File names a path inside it.
class SentItemsExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString File(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Deleted with its contents when the fixture is destroyed, so no export outlives its test.
    QTemporaryDir m_dir;
};

// Filters, outcome codes, the default span, the duration line and file extensions, all checked
// without touching a disk.
TEST(SentItemsChoice, OutcomesCodesAndRanges)
{
    const QList<SentItemRecord> rows = Rows();
    // Sent and Failed alternate in Rows, which gives 4 for All and 2 for each single outcome.
    EXPECT_EQ(CountExported(rows, ExportOutcome::All, Range(1, 31)), 4);
    EXPECT_EQ(CountExported(rows, ExportOutcome::Successful, Range(1, 31)), 2);
    EXPECT_EQ(CountExported(rows, ExportOutcome::Failed, Range(1, 31)), 2);
    // Both ends included.
    EXPECT_EQ(CountExported(rows, ExportOutcome::All, Range(2, 3)), 2);
    // 4 to 9 March falls between the rows of the 3rd and the 10th, so nothing is counted.
    EXPECT_EQ(CountExported(rows, ExportOutcome::All, Range(4, 9)), 0);
    // A single Sent row holds no Failed one.
    EXPECT_FALSE(AnyMatchesOutcome({rows[0]}, ExportOutcome::Failed));
    // The typed outcome decides, whatever the words say: a message that may
    // have gone out is neither sent nor failed, even when its words hold
    // "Error" (a modem's text quoted in it).
    SentItemRecord maybe = rows[1];
    maybe.Status = QStringLiteral("No answer after the message (Error 5 on the line): it may have been sent");
    maybe.Outcome = SentItemOutcome::Unknown;
    // The typed Unknown outcome is matched here only by the Unknown and All filters.
    EXPECT_FALSE(MatchesOutcome(maybe, ExportOutcome::Failed));
    EXPECT_FALSE(MatchesOutcome(maybe, ExportOutcome::Successful));
    EXPECT_TRUE(MatchesOutcome(maybe, ExportOutcome::Unknown));
    EXPECT_TRUE(MatchesOutcome(maybe, ExportOutcome::All));
    // Adding the Unknown copy to the four typed rows gives exactly one Unknown match over the
    // whole month.
    EXPECT_EQ(CountExported(rows + QList<SentItemRecord>{maybe}, ExportOutcome::Unknown, Range(1, 31)), 1);

    // Codes match regardless of case, as SUC and fal show. A code outside the four gives an empty
    // optional.
    EXPECT_EQ(OutcomeFromCode(QStringLiteral("SUC")), ExportOutcome::Successful);
    EXPECT_EQ(OutcomeFromCode(QStringLiteral("fal")), ExportOutcome::Failed);
    EXPECT_EQ(OutcomeFromCode(QStringLiteral("ALL")), ExportOutcome::All);
    EXPECT_EQ(OutcomeFromCode(QStringLiteral("unk")), ExportOutcome::Unknown);
    EXPECT_FALSE(OutcomeFromCode(QStringLiteral("X")).has_value());

    // The default span runs from the earliest row date to the latest one: here 1 to 10 March, not
    // to the end of the month.
    const SentItemsRange range = DefaultRange(rows);
    EXPECT_EQ(range.start, QDate(2026, 3, 1));
    EXPECT_EQ(range.end, QDate(2026, 3, 10));
    EXPECT_EQ(DurationText(range), QStringLiteral("[ Duration - 01/03/2026 to 10/03/2026 ]"));

    // An extension is added only when the path lacks the format's own one. The match ignores case,
    // so .TXT is kept, and a different extension stays in place with the new one appended, as in
    // .xls.xlsx.
    EXPECT_EQ(WithExtension(QStringLiteral("/a/out"), SentItemsFormat::Html), QStringLiteral("/a/out.html"));
    EXPECT_EQ(WithExtension(QStringLiteral("/a/out.TXT"), SentItemsFormat::Text), QStringLiteral("/a/out.TXT"));
    EXPECT_EQ(WithExtension(QStringLiteral("/a/out.xls"), SentItemsFormat::Xlsx), QStringLiteral("/a/out.xls.xlsx"));
}

// Only Sent rows from 1 to 5 March are written: the 1st and the 3rd. They are numbered 1 and 2 by
// their place in the page, not in the input.
TEST_F(SentItemsExport, TextPage)
{
    const QString path = File("out.txt");
    const SentItemsExportResult result =
        ExportSentItems(path, SentItemsFormat::Text, Rows(), ExportOutcome::Successful, Range(1, 5));
    ASSERT_EQ(result.outcome, SentItemsExportResult::Written) << result.error.toStdString();
    EXPECT_EQ(result.rows, 2);
    // A rule of 132 equals signs frames the title block and follows every record.
    const QString rule(132, QLatin1Char('='));
    // Every line ends in CR LF, and a line break inside a message also becomes CR LF. So the
    // second line of the row 3 message starts at the margin with no label.
    const QString expected = rule + "\r\n\r\n\t\t\t\t\t\t[ Velmo - Sent Items ]\r\n\r\n\t\t\t\t\t    "
                             "[ Duration - 01/03/2026 to 05/03/2026 ]\r\n\r\n"
        + rule + "\r\n"
        + "S.No.\t: 1\r\nDate\t: 01/03/2026\r\nStatus\t: Message sent successfully.\r\nNumber\t: +4411\r\n"
          "Message\t: first day\r\n"
        + rule + "\r\n"
        + "S.No.\t: 2\r\nDate\t: 03/03/2026\r\nStatus\t: Message sent successfully.\r\nNumber\t: 12345678901234567\r\n"
          "Message\t: two\r\nlines  😀 Ωμέγα O'Brien\r\n"
        + rule + "\r\n";
    // The page is compared byte for byte with the UTF-16LE encoding of the expected text.
    EXPECT_EQ(ReadAll(path), Utf16Le(expected));
}

// Quotes and ampersands in the status become entities. In the message a blank becomes &nbsp;,
// angle brackets become entities and a line break becomes <br>.
TEST_F(SentItemsExport, HtmlPageLayoutAndEscaping)
{
    // Built from four fields, so the outcome stays at its default; the expected row shows no
    // outcome.
    const SentItemRecord row{QStringLiteral("1"), QStringLiteral("a <b>\nc"), QStringLiteral("01/03/2026"),
                             QStringLiteral("Error : \"x\" & y")};
    // The row is pinned character for character, doubled blanks and attribute spacing included.
    EXPECT_EQ(HtmlRow(3, row),
              QStringLiteral("<tr><td  height = 50 class = style2><table><tr><td width=60>S.No.</td><td>:&nbsp;&nbsp;"
                             "</td><td>3</td><tr><td width=60>Date</td><td>:&nbsp;&nbsp;</td><td>01/03/2026</td><tr><td "
                             "width=60>Status</td><td>:&nbsp;&nbsp;</td><td>Error : &quot;x&quot; &amp; y</td><tr><td "
                             "width=60>Number</td><td>:&nbsp;&nbsp;</td><td>1</td><tr><td "
                             "width=60>Message</td><td>:&nbsp;&nbsp;</td><td>a&nbsp;&lt;b&gt;<br>c</td></table></td></tr>"));
    // Only the start, the duration cell and the end of the header are pinned; the style block
    // between them is not checked.
    const QString header = HtmlHeader(Range(1, 2));
    EXPECT_TRUE(header.startsWith(QStringLiteral("<html><head><title>[ Velmo - Sent Items ]</title><style type=text/css>")));
    EXPECT_TRUE(header.contains(QStringLiteral("class= style4>[ Duration - 01/03/2026 to 02/03/2026 ]</td></tr></table>")));
    EXPECT_TRUE(header.endsWith(QStringLiteral("class =style3>Sent Items:</th></tr>")));
}

// Python's html.parser reads every message back as it was written: markup in
// a message is text, blanks and line breaks survive.
TEST_F(SentItemsExport, HtmlPageReadByAnotherParser)
{
    // Every row of the month is exported, so all four messages, the one with a script tag
    // included, pass through the parser.
    const QString path = File("out.html");
    const SentItemsExportResult result =
        ExportSentItems(path, SentItemsFormat::Html, Rows(), ExportOutcome::All, Range(1, 31));
    ASSERT_EQ(result.outcome, SentItemsExportResult::Written) << result.error.toStdString();
    // The page starts with the UTF-16LE byte order mark, which lets the script open it with the
    // utf-16 codec.
    EXPECT_TRUE(ReadAll(path).startsWith("\xFF\xFE"));
    // The script collects the text of each td, turning br into a line break. It pairs each label
    // cell with the cell two further on, past the colon cell, and turns non-breaking spaces back
    // into blanks. It also reports whether any script tag was seen.
    const QString script = QStringLiteral(R"(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = []; self.cur = None; self.tags = []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == 'td': self.cur = ''
        if tag == 'br' and self.cur is not None: self.cur += '\n'
    def handle_endtag(self, tag):
        if tag == 'td' and self.cur is not None: self.cells.append(self.cur); self.cur = None
    def handle_data(self, data):
        if self.cur is not None: self.cur += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-16').read())
rows = []
for i, c in enumerate(p.cells):
    if c in ('S.No.', 'Date', 'Status', 'Number', 'Message'):
        rows.append([c, p.cells[i + 2].replace('\xa0', ' ')])
print(json.dumps({'rows': rows, 'script': 'script' in p.tags}))
)");
    QString error;
    const QString out = RunPython(script, {path}, &error);
    // A null output means the script could not run; the error text says why.
    ASSERT_FALSE(out.isNull()) << error.toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(out.toUtf8()).object();
    // No script element may appear: the markup in the message of row 2 must come through as text.
    EXPECT_FALSE(parsed.value(QStringLiteral("script")).toBool());
    const QJsonArray cells = parsed.value(QStringLiteral("rows")).toArray();
    // Four rows of five labelled cells each.
    ASSERT_EQ(cells.size(), 4 * 5);
    const QList<SentItemRecord> rows = Rows();
    for (int i = 0; i < 4; ++i) {
        // Cell k of row i sits at i * 5 + k, and the second item of each pair is the value.
        auto cell = [&](int k) { return cells.at(i * 5 + k).toArray().at(1).toString(); };
        EXPECT_EQ(cell(0), QString::number(i + 1));
        EXPECT_EQ(cell(1), rows[i].Date);
        EXPECT_EQ(cell(2), rows[i].Status);
        EXPECT_EQ(cell(3), rows[i].Number);
        EXPECT_EQ(cell(4), rows[i].Message);
    }
}

// The same Failed rows are written as .xlsx and as .xls, then read by openpyxl and by xlrd.
TEST_F(SentItemsExport, WorkbooksReadByOtherReaders)
{
    struct Case {
        const char *file;
        SentItemsFormat format;
        const char *module;
        const char *script;
    };
    const Case cases[] = {
        {"out.xlsx", SentItemsFormat::Xlsx, "openpyxl",
         "import sys, json, openpyxl\n"
         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
         "print(json.dumps([[c if isinstance(c, str) else repr(c) for c in r] for r in ws.iter_rows(values_only=True)]))\n"},
        {"out.xls", SentItemsFormat::Xls, "xlrd",
         "import sys, json, xlrd\n"
         "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
         "print(json.dumps([[str(c) for c in s.row_values(i)] for i in range(s.nrows)]))\n"},
    };
    const QList<SentItemRecord> rows = Rows();
    for (const Case &c : cases) {
        // ADD_FAILURE marks the test failed but lets the loop go on, so a missing reader cannot
        // pass as success.
        if (!PythonHas(QString::fromLatin1(c.module))) {
            ADD_FAILURE() << "python3-" << c.module << " is not installed";
            continue;
        }
        const QString path = File(c.file);
        // The Failed rows of the month are 0044 on 2 March and 98765 on 10 March. With the header
        // row that makes three rows in all.
        const SentItemsExportResult result = ExportSentItems(path, c.format, rows, ExportOutcome::Failed, Range(1, 31));
        ASSERT_EQ(result.outcome, SentItemsExportResult::Written) << result.error.toStdString();
        QString error;
        const QString out = RunPython(QString::fromLatin1(c.script), {path}, &error);
        ASSERT_FALSE(out.isNull()) << error.toStdString();
        const QJsonArray table = QJsonDocument::fromJson(out.toUtf8()).array();
        ASSERT_EQ(table.size(), 3) << c.file;
        // The columns are Number, Message, Date, Status, an order unlike the text and HTML pages.
        EXPECT_EQ(table.at(0).toArray().toVariantList(),
                  (QVariantList{"Number", "Message", "Date", "Status"}));
        EXPECT_EQ(table.at(1).toArray().toVariantList(),
                  (QVariantList{"0044", rows[1].Message, "02/03/2026", kFail}))
            << c.file;
        // A plain number is a number in .xlsx and text in .xls.
        const QString number = table.at(2).toArray().at(0).toString();
        // Both spellings are accepted, so the check holds whichever cell type each reader reports.
        EXPECT_TRUE(number == QStringLiteral("98765") || number == QStringLiteral("98765.0")) << number.toStdString();
    }
}

// 20 to 25 March holds no row. For every format the result is NoRecords, and a file already at the
// path is gone afterwards.
TEST_F(SentItemsExport, NoRowInTheDurationLeavesNoFile)
{
    for (SentItemsFormat format :
         {SentItemsFormat::Text, SentItemsFormat::Html, SentItemsFormat::Xls, SentItemsFormat::Xlsx}) {
        // Each path carries the format's own extension.
        const QString path = File("out") + QLatin1Char('.') + ExtensionOf(format);
        ASSERT_TRUE(velmo::test::WriteAll(path, "an older export"));
        const SentItemsExportResult result = ExportSentItems(path, format, Rows(), ExportOutcome::All, Range(20, 25));
        EXPECT_EQ(result.outcome, SentItemsExportResult::NoRecords);
        EXPECT_FALSE(QFile::exists(path));
    }
}

// The folder is never created, so the file cannot be opened. The result is Failed with a non-empty
// error, returned rather than thrown.
TEST_F(SentItemsExport, AFailedWriteSaysSo)
{
    const QString path = m_dir.filePath(QStringLiteral("missing-folder/out.txt"));
    const SentItemsExportResult result =
        ExportSentItems(path, SentItemsFormat::Text, Rows(), ExportOutcome::All, Range(1, 31));
    EXPECT_EQ(result.outcome, SentItemsExportResult::Failed);
    EXPECT_FALSE(result.error.isEmpty());
}

} // namespace
