/*
 * Turns the modems' delivery reports into job-store updates and gives the texts and the folding of
 * part states that describe a row's delivery. DigitsOf reduces a number to its ASCII digits and an
 * international flag; SameRecipient and RecipientKey both build on it, so two forms of one number
 * compare and index alike. Reports reach the store through ApplyStatusReports, which
 * StoreReportSink wraps as a callable for the inbox sweep. CDeliveryReportEar parses each
 * unsolicited line with ReportOfLine and hands any report it finds to its own sink.
 */
#include "sending/DeliveryReports.h"

#include "platform/Trace.h"

namespace velmo::sending {
namespace {

constexpr int kKeyDigits = 7;
constexpr int kLongestCountryCode = 3;

struct Digits {
    QString digits;
    bool international = false;
};

// Keeps only ASCII digits, so blanks, dashes, brackets and non-ASCII digits drop out. A "+" counts
// only as the first character after trimming, while a leading "00" is read from the digits and
// stripped: "0049 30-1234567" gives digits "49301234567", international.
Digits DigitsOf(const QString &number)
{
    Digits out;
    const QString trimmed = number.trimmed();
    for (const QChar c : trimmed)
        if (c.isDigit() && c.unicode() < 128)
            out.digits.append(c);
    if (trimmed.startsWith(QLatin1Char('+'))) {
        out.international = true;
    } else if (out.digits.startsWith(QLatin1String("00"))) {
        out.international = true;
        out.digits.remove(0, 2);
    }
    return out;
}

} // namespace

QString DeliveryText(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::NotAsked: return QString();
    case DeliveryOutcome::Awaiting: return QStringLiteral("Awaiting report");
    case DeliveryOutcome::Pending: return QStringLiteral("Pending");
    case DeliveryOutcome::Delivered: return QStringLiteral("Delivered");
    case DeliveryOutcome::NotDelivered: return QStringLiteral("Not delivered");
    }
    return QString();
}

QString DeliveryName(DeliveryOutcome outcome)
{
    // NotAsked has an empty display text, so it gets its own name; every other name is the
    // lowercased display text, which keeps the two in step.
    return outcome == DeliveryOutcome::NotAsked ? QStringLiteral("not asked") : DeliveryText(outcome).toLower();
}

QString DeliveryCountsText(const DeliveryCounts &counts)
{
    return QStringLiteral("%1 delivered, %2 pending, %3 not delivered, %4 awaiting a report")
        .arg(counts[std::size_t(DeliveryOutcome::Delivered)])
        .arg(counts[std::size_t(DeliveryOutcome::Pending)])
        .arg(counts[std::size_t(DeliveryOutcome::NotDelivered)])
        .arg(counts[std::size_t(DeliveryOutcome::Awaiting)]);
}

// A Failed part returns at once, whatever follows it. With parts {Delivered, Pending} and total 2,
// delivered is 1 < 2 and pending is set, so the result is Pending. A total of 0 or less never
// yields Delivered.
DeliveryOutcome RowDeliveryOf(const std::vector<PartDelivery> &parts, int total)
{
    int delivered = 0;
    bool pending = false;
    for (const PartDelivery part : parts) {
        if (part == PartDelivery::Failed)
            return DeliveryOutcome::NotDelivered;
        delivered += part == PartDelivery::Delivered;
        pending = pending || part == PartDelivery::Pending;
    }
    if (total > 0 && delivered >= total)
        return DeliveryOutcome::Delivered;
    return pending ? DeliveryOutcome::Pending : DeliveryOutcome::Awaiting;
}

bool SameRecipient(const QString &sent, const QString &reported)
{
    const Digits a = DigitsOf(sent);
    const Digits b = DigitsOf(reported);
    if (a.digits.isEmpty() || b.digits.isEmpty())
        return false;
    // Both in the same form: only an exact digit match counts.
    if (a.international == b.international)
        return a.digits == b.digits;
    // Example: "+49 30 1234567" gives full "49301234567" (11 digits) and "030 1234567" gives
    // national "301234567" (9 digits) once its zero is stripped; 2 country digits and a matching
    // tail make them one recipient.
    const QString &full = a.international ? a.digits : b.digits;
    QString national = a.international ? b.digits : a.digits;
    while (national.startsWith(QLatin1Char('0')))
        national.remove(0, 1);
    const qsizetype countryDigits = full.size() - national.size();
    // A national number of zeros only is empty after stripping and never matches.
    return !national.isEmpty() && countryDigits >= 1 && countryDigits <= kLongestCountryCode
           && full.endsWith(national);
}

qint64 RecipientKey(const QString &number)
{
    const Digits d = DigitsOf(number);
    // For "+49 30 1234567" and "030 1234567" the last seven digits are both "1234567", so both
    // forms land on key 1234567.
    return d.digits.right(kKeyDigits).toLongLong();
}

int ApplyStatusReports(CJobStore &store, unsigned port, const std::vector<modem::StatusReport> &reports,
                       QString *error)
{
    // An empty batch leaves the store untouched.
    if (reports.empty())
        return 0;
    ReportsApplied applied;
    if (!store.ApplyReports(port, reports, &applied, error))
        return -1;
    return applied.matched;
}

std::function<std::optional<int>(unsigned, const std::vector<modem::StatusReport> &)> StoreReportSink(CJobStore &store)
{
    // The lambda holds `store` by reference. A failed store is traced and turned into nullopt, so
    // the sweep knows the reports were not kept.
    return [&store](unsigned port, const std::vector<modem::StatusReport> &reports) -> std::optional<int> {
        QString error;
        const int matched = ApplyStatusReports(store, port, reports, &error);
        if (matched < 0) {
            qCDebug(trace::lcSending).noquote() << QStringLiteral("COM%1: status reports not kept: %2").arg(port).arg(error);
            return std::nullopt;
        }
        return matched;
    };
}

std::optional<modem::StatusReport> ReportOfLine(const modem::UnsolicitedLine &line)
{
    if (!line.line.startsWith("+CDS:"))
        return std::nullopt;
    // A comma means the text-mode report carries its fields on the "+CDS:" line itself; otherwise
    // the PDU is in the body, and an empty body yields nothing.
    if (line.line.contains(','))
        return modem::ParseTextStatusReport(line.line);
    if (line.body.isEmpty())
        return std::nullopt;
    return modem::DecodeStatusReport(line.body);
}

void CDeliveryReportEar::Heard(unsigned portNumber, const modem::UnsolicitedLine &line)
{
    if (std::optional<modem::StatusReport> report = ReportOfLine(line)) {
        // Each report goes on as a one-element batch. Lines that carry no report, such as a
        // stored-report notice, are only traced below.
        m_sink(portNumber, {std::move(*report)});
        return;
    }
    qCDebug(trace::lcSending).noquote() << QStringLiteral("COM%1 said unasked: %2 %3")
                                                .arg(portNumber)
                                                .arg(QString::fromLatin1(line.line), QString::fromLatin1(line.body));
}

} // namespace velmo::sending
