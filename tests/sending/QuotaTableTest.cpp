// The quota window's arithmetic: rows from the selected devices and a saved
// assignment, totals, the quota cell, type switches, the text written back
// and the verdict of OK.

#include "sending/QuotaTable.h"

#include <gtest/gtest.h>

using namespace velmo::sending;

namespace {

QuotaLine Row(const char *port, const char *type, const char *quota, bool ticked = true)
{
    return {QString::fromLatin1(port), QStringLiteral("Phone"), QString::fromLatin1(type), QString::fromLatin1(quota),
            ticked};
}

QString Describe(const QuotaLine &row)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(row.PortName, row.Description, row.Type, row.Quota, row.Ticked ? QStringLiteral("Y") : QStringLiteral("N"));
}

TEST(QuotaTable, RowsKeepWhatTheSavedAssignmentSaysOfEachDevice)
{
    const QList<QuotaDevice> devices = {{"COM7", "Phone A"}, {"COM8", "Phone B"}, {"COM9", "Phone C"},
                                        {"COM10", "Phone D"}};
    // COM8 saved under an old description; COM10 is not in the assignment;
    // COM11 is no longer selected; an unknown type counts as Manual.
    const QString saved = ";COM7;Phone A;Manual;3;Y;\n;COM8;Old name;Auto;Auto;N;\n;COM9;Phone C;Fixed;12x;Y;\n"
                          ";COM11;Phone E;Manual;4;Y;\n\n";
    QStringList rows;
    for (const QuotaLine &row : BuildQuotaRows(devices, saved))
        rows << Describe(row);
    EXPECT_EQ(rows, QStringList({"COM7 Phone A Manual 3 Y", "COM8 Phone B Auto Auto N", "COM9 Phone C Manual 12 Y",
                                 "COM10 Phone D Auto Auto Y"}));

    // Nothing saved: every device Auto, Auto, ticked.
    for (const QuotaLine &row : BuildQuotaRows(devices, QString()))
        EXPECT_EQ(Describe(row).section(' ', 3), "Auto Auto Y");
    EXPECT_TRUE(BuildQuotaRows({}, saved).isEmpty());
}

TEST(QuotaTable, TotalsCountTickedManualRowsOnly)
{
    struct Case {
        const char *what;
        QList<QuotaLine> rows;
        qint64 total, assigned, available;
    } cases[] = {
        {"two Manual", {Row("COM7", "Manual", "3"), Row("COM8", "Manual", "4")}, 10, 7, 3},
        {"unticked and Auto rows add nothing",
         {Row("COM7", "Manual", "3", false), Row("COM8", "Auto", "Auto"), Row("COM9", "Manual", "5")}, 10, 5, 5},
        {"over the total", {Row("COM7", "Manual", "8"), Row("COM8", "Manual", "4")}, 10, 12, -2},
        {"32 devices at the largest quota stay exact",
         QList<QuotaLine>(32, Row("COM7", "Manual", "999999999")), 10, 31999999968, 10 - 31999999968},
        {"no rows", {}, 4, 0, 4},
    };
    for (const Case &c : cases) {
        const QuotaTotals totals = QuotaTotalsOf(c.rows, c.total);
        EXPECT_EQ(totals.Total, c.total) << c.what;
        EXPECT_EQ(totals.Assigned, c.assigned) << c.what;
        EXPECT_EQ(totals.Available, c.available) << c.what;
    }
}

TEST(QuotaTable, QuotaCellIsCutBackToItsLeadingDigits)
{
    const std::pair<const char *, const char *> cases[] = {
        {"15", "15"}, {"12ab34", "12"}, {"", "0"}, {"x9", "0"}, {"0", "0"}, {"1234567890123", "123456789"},
        {"Auto", "0"}, {"٣", "0"}, // digits of other scripts are not quotas
    };
    for (const auto &[typed, cell] : cases)
        EXPECT_EQ(QuotaCellText(QString::fromUtf8(typed)), cell) << typed;
}

TEST(QuotaTable, SwitchingTypeKeepsTheManualNumberAside)
{
    QuotaLine row = Row("COM7", "Manual", "25");
    QString last = "Auto";
    SetQuotaType(row, last, "Auto");
    EXPECT_EQ(row.Quota, "Auto");
    EXPECT_EQ(last, "25");
    SetQuotaType(row, last, "Manual");
    EXPECT_EQ(row.Quota, "25");

    QuotaLine fresh = Row("COM8", "Auto", "Auto");
    QString none = "Auto";
    SetQuotaType(fresh, none, "Manual");
    EXPECT_EQ(Describe(fresh), "COM8 Phone Manual 0 Y") << "a new Manual row starts at 0";
    SetQuotaType(fresh, none, "Manual");
    EXPECT_EQ(fresh.Quota, "0") << "choosing the same type changes nothing";
}

TEST(QuotaTable, AssignmentTextHoldsEveryRowInOrder)
{
    QList<QuotaLine> rows = {Row("COM7", "Manual", "3"), Row("COM8", "Auto", "Auto", false)};
    rows[1].Description = "Modem; rev 2";
    const QString text = QuotaAssignmentText(rows);
    EXPECT_EQ(text, ";COM7;Phone;Manual;3;Y;\n;COM8;Modem; rev 2;Auto;Auto;N;\n");
    // What the send job reads back is what the window showed.
    const QList<QuotaLine> back = ParseQuotaAssignment(text + "\n");
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(Describe(back[0]), Describe(rows[0]));
    EXPECT_EQ(Describe(back[1]), Describe(rows[1]));
    EXPECT_EQ(QuotaAssignmentText({}), "");
}

TEST(QuotaTable, VerdictOfOk)
{
    using Kind = QuotaVerdict::Kind;
    struct Case {
        const char *what;
        QList<QuotaLine> rows;
        qint64 total;
        Kind kind;
        QString text;
    } cases[] = {
        {"no devices", {}, 10, Kind::Refuse, kSelectDeviceText},
        {"assigned over the total", {Row("COM7", "Manual", "8"), Row("COM8", "Manual", "4")}, 10, Kind::Refuse,
         kQuotaOverTotalText},
        {"over the total even with an Auto row", {Row("COM7", "Manual", "11"), Row("COM8", "Auto", "Auto")}, 10,
         Kind::Refuse, kQuotaOverTotalText},
        {"two Manual short of the list", {Row("COM7", "Manual", "3"), Row("COM8", "Manual", "4")}, 10, Kind::Ask,
         QuotaShortfallQuestion(10, 7)},
        {"an unticked Auto row does not cover the rest",
         {Row("COM7", "Manual", "3"), Row("COM8", "Auto", "Auto", false)}, 10, Kind::Ask,
         QuotaShortfallQuestion(10, 3)},
        {"a ticked Auto row anywhere takes the rest",
         {Row("COM7", "Auto", "Auto", false), Row("COM8", "Manual", "3"), Row("COM9", "Auto", "Auto")}, 10,
         Kind::Accept, ""},
        {"exactly the total", {Row("COM7", "Manual", "6"), Row("COM8", "Manual", "4")}, 10, Kind::Accept, ""},
        {"every row unticked", {Row("COM7", "Auto", "Auto", false)}, 10, Kind::Ask, QuotaShortfallQuestion(10, 0)},
    };
    for (const Case &c : cases) {
        const QuotaVerdict verdict = JudgeQuotaRows(c.rows, c.total);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.text, c.text) << c.what;
    }
}

} // namespace
