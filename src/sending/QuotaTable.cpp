/*
 * Computes what the Assign Quota window shows and decides from its rows: the totals, the quota
 * cell cut down to digits, and the verdict of OK. JudgeQuotaRows builds on QuotaTotalsOf and takes
 * its question from QuotaShortfallQuestion.
 */
#include "sending/QuotaTable.h"

#include <algorithm>

namespace velmo::sending {

QuotaTotals QuotaTotalsOf(const QList<QuotaLine> &rows, qint64 totalMessages)
{
    QuotaTotals totals;
    totals.Total = totalMessages;
    for (const QuotaLine &row : rows)
        if (row.Ticked && row.Type == QuotaType::Manual)
            totals.Assigned += row.Quota;
    totals.Available = totals.Total - totals.Assigned;
    return totals;
}

QString QuotaCellText(const QString &typed)
{
    qsizetype digits = 0;
    // Only leading ASCII digits count, and at most nine of them: "12ab" gives "12", "1234567890"
    // gives "123456789", "x5" gives "0".
    while (digits < typed.size() && digits < kMaxQuotaDigits && typed[digits] >= QLatin1Char('0')
           && typed[digits] <= QLatin1Char('9'))
        ++digits;
    return digits == 0 ? QStringLiteral("0") : typed.left(digits);
}

unsigned QuotaOfCell(const QString &typed)
{
    // Nine digits at most always fit an unsigned, so the conversion cannot overflow.
    return QuotaCellText(typed).toUInt();
}

QuotaVerdict JudgeQuotaRows(const QList<QuotaLine> &rows, qint64 totalMessages)
{
    if (rows.isEmpty())
        return {QuotaVerdict::Kind::Refuse, QLatin1String(kSelectDeviceText)};
    const QuotaTotals totals = QuotaTotalsOf(rows, totalMessages);
    // Over-assignment is refused before any shortfall is asked about: 600 assigned against 500
    // messages is refused.
    if (totals.Assigned > totals.Total)
        return {QuotaVerdict::Kind::Refuse, QLatin1String(kQuotaOverTotalText)};
    const bool anyAutoTicked = std::any_of(rows.begin(), rows.end(), [](const QuotaLine &row) {
        return row.Ticked && row.Type == QuotaType::Auto;
    });
    // A ticked Auto row takes whatever is left, so only without one is a shortfall asked about;
    // 320 of 500 asks, while equal totals accept.
    if (!anyAutoTicked && totals.Assigned < totals.Total)
        return {QuotaVerdict::Kind::Ask, QuotaShortfallQuestion(int(totals.Total), int(totals.Assigned))};
    return {};
}

} // namespace velmo::sending
