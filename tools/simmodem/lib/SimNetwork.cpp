/*
 * Makes the network's decisions about sent messages: names of report outcomes, the outcome each
 * message gets, and the other written form of a phone number. OutcomeFor takes a per-message
 * override first, then a per-recipient one, then spreads failures and pending outcomes over the
 * series by percentage.
 */
#include "SimNetwork.h"

namespace velmo::sim {

namespace {

// Whether the `n`th of a series falls in a share of `percent`: exactly
// floor(n * percent / 100) of the first n do.
bool InShare(int n, int percent)
{
    // Worked example with percent = 30: n = 4 gives 1 > 0, and n = 7 and n = 10 also pass, so 3 of
    // the first 10 fall in the share. 0 never matches, and 100 always does.
    return (qint64(n) * percent) / 100 > (qint64(n - 1) * percent) / 100;
}

} // namespace

bool ParseReportOutcome(const QString &text, SimReportOutcome &outcome)
{
    static const QMap<QString, SimReportOutcome> names = {
        {"delivered", SimReportOutcome::Delivered},
        {"failed", SimReportOutcome::Failed},
        {"pending", SimReportOutcome::Pending},
        {"pending-delivered", SimReportOutcome::PendingThenDelivered},
        {"pending-failed", SimReportOutcome::PendingThenFailed},
        {"none", SimReportOutcome::NoReport},
    };
    // The text is trimmed and lowercased, so " Delivered " matches. On an unknown name, outcome is
    // left untouched.
    const auto it = names.constFind(text.trimmed().toLower());
    if (it == names.cend())
        return false;
    outcome = it.value();
    return true;
}

SimReportOutcome SimNetwork::OutcomeFor(int n, const QString &recipient) const
{
    if (const auto it = reportForMessage.constFind(n); it != reportForMessage.cend())
        return it.value();
    if (const auto it = reportForNumber.constFind(recipient); it != reportForNumber.cend())
        return it.value();
    // Worked example with 20 % fail and 30 % pending: of messages 1 to 10, 5 and 10 fail, and 2,
    // 4, 6 and 8 get pendingThen.
    if (InShare(n, reportFailPercent))
        return SimReportOutcome::Failed;
    // Over the failed ones: the two shares together are spread the same way.
    if (!InShare(n, reportFailPercent) && InShare(n, reportFailPercent + reportPendingPercent))
        return pendingThen;
    return SimReportOutcome::Delivered;
}

QString SimNetwork::OtherForm(const QString &number) const
{
    // Worked example with country "44" and nationalPrefix "0": "+44123" becomes "0123" and back. A
    // number in neither form comes back unchanged.
    if (country.isEmpty() || nationalPrefix.isEmpty())
        return number;
    const QString international = QLatin1Char('+') + country;
    if (number.startsWith(international))
        return nationalPrefix + number.mid(international.size());
    if (number.startsWith(nationalPrefix) && !number.startsWith('+'))
        return international + number.mid(nationalPrefix.size());
    return number;
}

} // namespace velmo::sim
