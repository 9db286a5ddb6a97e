// The quota window's arithmetic: totals, the quota cell and the verdict of OK.

#include "sending/QuotaTable.h"

#include <gtest/gtest.h>

using namespace velmo::sending;

namespace {

// A row as the window holds it: "Auto" rows keep no number.
QuotaLine Row(const char *port, const char *type, const char *quota, bool ticked = true)
{
    // The type must be exactly "Manual" for a Manual row. Any other text, "Auto" among it, gives
    // an Auto row whose quota is 0 whatever the quota text says, since the window keeps no number
    // for Auto rows. toUInt gives 0 for text that is not a number.
    const bool manual = QLatin1String(type) == QLatin1String("Manual");
    return {QString::fromLatin1(port), QStringLiteral("Phone"), manual ? QuotaType::Manual : QuotaType::Auto,
            manual ? QString::fromLatin1(quota).toUInt() : 0u, ticked};
}

// Assigned is the sum of the quotas of ticked Manual rows only. Available is Total minus Assigned
// and may go below zero, as in 10 − (8 + 4) = −2. The case of 32 rows gives 32 × 999999999 =
// 31999999968, which is past the range of 32 bits, so it is exact only if the sums are kept in 64
// bits, as the qint64 fields are.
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
        // Each case works its totals out afresh from its own rows, and c.what names the case that
        // fails.
        const QuotaTotals totals = QuotaTotalsOf(c.rows, c.total);
        EXPECT_EQ(totals.Total, c.total) << c.what;
        EXPECT_EQ(totals.Assigned, c.assigned) << c.what;
        EXPECT_EQ(totals.Available, c.available) << c.what;
    }
}

// The cell keeps the ASCII digits at its start, at most nine of them, so "1234567890123" becomes
// "123456789". It reads "0" when no such digit leads, as with an empty cell, "x9", "Auto" or a
// digit of another script. Nine digits always fit an unsigned quota.
TEST(QuotaTable, QuotaCellIsCutBackToItsLeadingDigits)
{
    const std::pair<const char *, const char *> cases[] = {
        {"15", "15"}, {"12ab34", "12"}, {"", "0"}, {"x9", "0"}, {"0", "0"}, {"1234567890123", "123456789"},
        {"Auto", "0"}, {"٣", "0"}, // digits of other scripts are not quotas
    };
    for (const auto &[typed, cell] : cases)
        EXPECT_EQ(QuotaCellText(QString::fromUtf8(typed)), cell) << typed;
}

// Gives the same leading digits as a number, cut to nine in the same way, and 0 when no digit
// leads.
TEST(QuotaTable, QuotaOfACellIsItsLeadingDigits)
{
    const std::pair<const char *, unsigned> cases[] = {
        {"15", 15}, {"12ab34", 12}, {"", 0}, {"Auto", 0}, {"1234567890123", 123456789},
    };
    for (const auto &[typed, quota] : cases)
        EXPECT_EQ(QuotaOfCell(QString::fromUtf8(typed)), quota) << typed;
}

// No rows at all is refused with the select-device text before any total is checked. Assigned over
// Total is refused even when a ticked Auto row is there (11 > 10). A ticked Auto row at any place,
// or Assigned exactly equal to Total, is accepted. Anything else asks the shortfall question built
// from Total and Assigned. Rows that are all unticked still ask with 0, and are not refused.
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
        // The text is compared as well, and an accepted verdict carries an empty one.
        const QuotaVerdict verdict = JudgeQuotaRows(c.rows, c.total);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.text, c.text) << c.what;
    }
}

} // namespace
