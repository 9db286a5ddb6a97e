#include "sending/QuotaTable.h"

#include <algorithm>

namespace velmo::sending {

namespace {
const QString kAuto = QStringLiteral("Auto");
const QString kManual = QStringLiteral("Manual");
} // namespace

QList<QuotaLine> BuildQuotaRows(const QList<QuotaDevice> &devices, const QString &savedAssignment)
{
    const QList<QuotaLine> saved = ParseQuotaAssignment(savedAssignment);
    QList<QuotaLine> rows;
    for (const QuotaDevice &device : devices) {
        QuotaLine row{device.PortName, device.Description, kAuto, kAuto, true};
        const auto found = std::find_if(saved.begin(), saved.end(),
                                        [&](const QuotaLine &line) { return line.PortName == device.PortName; });
        if (found != saved.end()) {
            const bool manual = QuotaTypeCode(saved, device.PortName) == QLatin1String("M");
            row.Type = manual ? kManual : kAuto;
            row.Quota = manual ? QuotaCellText(found->Quota) : kAuto;
            row.Ticked = found->Ticked;
        }
        rows.append(row);
    }
    return rows;
}

QuotaTotals QuotaTotalsOf(const QList<QuotaLine> &rows, qint64 totalMessages)
{
    QuotaTotals totals;
    totals.Total = totalMessages;
    for (const QuotaLine &row : rows)
        if (row.Ticked && row.Type != kAuto)
            totals.Assigned += QuotaCellText(row.Quota).toLongLong();
    totals.Available = totals.Total - totals.Assigned;
    return totals;
}

QString QuotaCellText(const QString &typed)
{
    qsizetype digits = 0;
    while (digits < typed.size() && digits < kMaxQuotaDigits && typed[digits] >= QLatin1Char('0')
           && typed[digits] <= QLatin1Char('9'))
        ++digits;
    return digits == 0 ? QStringLiteral("0") : typed.left(digits);
}

void SetQuotaType(QuotaLine &row, QString &last, const QString &type)
{
    if (type == row.Type)
        return;
    if (type == kAuto) {
        if (row.Quota != kAuto)
            last = row.Quota;
        row.Quota = kAuto;
    } else {
        row.Quota = last == kAuto || last.isEmpty() ? QStringLiteral("0") : last;
    }
    row.Type = type;
}

QString QuotaAssignmentText(const QList<QuotaLine> &rows)
{
    QString text;
    for (const QuotaLine &row : rows)
        text += QStringLiteral(";%1;%2;%3;%4;%5;\n")
                    .arg(row.PortName, row.Description, row.Type, row.Quota,
                         row.Ticked ? QStringLiteral("Y") : QStringLiteral("N"));
    return text;
}

QuotaVerdict JudgeQuotaRows(const QList<QuotaLine> &rows, qint64 totalMessages)
{
    if (rows.isEmpty())
        return {QuotaVerdict::Kind::Refuse, QLatin1String(kSelectDeviceText)};
    const QuotaTotals totals = QuotaTotalsOf(rows, totalMessages);
    if (totals.Assigned > totals.Total)
        return {QuotaVerdict::Kind::Refuse, QLatin1String(kQuotaOverTotalText)};
    const bool anyAutoTicked =
        std::any_of(rows.begin(), rows.end(), [](const QuotaLine &row) { return row.Ticked && row.Type == kAuto; });
    if (!anyAutoTicked && totals.Assigned < totals.Total)
        return {QuotaVerdict::Kind::Ask, QuotaShortfallQuestion(int(totals.Total), int(totals.Assigned))};
    return {};
}

} // namespace velmo::sending
