/*
 * Reads one device's message storage, files what it can decode, and deletes from the device only
 * what was filed. SweepDevices opens the inbox and exclusion stores once per round and runs
 * SweepPort for each port in turn. SweepPort opens and readies the channel and calls SweepStorage,
 * which lists the storage and lets SortListing split it into received parts and status reports,
 * each paired with its device index. It then files the parts, hands the reports to the sink,
 * judges opt-out replies and passes the collected indexes to DeleteKept. One SweepTargets flows
 * through the whole path, while each SweepOutcome gathers the counts; anything not deleted ends up
 * in `left`.
 */
#include "devices/InboxSweep.h"

#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "platform/ComPortMap.h"
#include "platform/Trace.h"
#include "records/OptOut.h"

namespace velmo::devices {
namespace {

// Parallel vectors: partIndexes[i] is the device index of parts[i], and reportIndexes[i] that of
// reports[i]. `left` counts listed messages that went into neither vector.
struct Sorted {
    std::vector<records::ReceivedPart> parts;
    std::vector<int> partIndexes;   // device places of `parts`
    std::vector<modem::StatusReport> reports;
    std::vector<int> reportIndexes;
    int left = 0;
};

// Each listed message lands in exactly one place: parts, reports, or the `left` count. A decoded
// one skips the trace through `continue`. A failed decode falls out through `break` and is
// counted. Example: 2 delivers, 1 report and 1 undecodable message give 2 parts, 1 report and left
// 1.
Sorted SortListing(const std::vector<modem::StoredPdu> &listed, const QString &device, const QDateTime &now)
{
    Sorted sorted;
    for (const modem::StoredPdu &stored : listed) {
        QString why;
        switch (modem::KindOfPdu(stored.hex)) {
        case modem::IncomingKind::Deliver:
            if (const auto message = modem::DecodeDeliver(stored.hex, &why)) {
                // Every part of one listing is stamped with the same `now`.
                sorted.parts.push_back({device, *message, stored.hex, now});
                sorted.partIndexes.push_back(stored.index);
                continue;
            }
            break;
        case modem::IncomingKind::StatusReport:
            if (const auto report = modem::DecodeStatusReport(stored.hex, &why)) {
                sorted.reports.push_back(*report);
                sorted.reportIndexes.push_back(stored.index);
                continue;
            }
            break;
        case modem::IncomingKind::Other:
            why = QStringLiteral("not a received message or a report");
            break;
        }
        // Reached only through `break`; `why` holds either the decoder's text or the text set for
        // Other.
        qCDebug(trace::lcDevices).noquote()
            << QStringLiteral("%1: stored message %2 left on the device: %3").arg(device).arg(stored.index).arg(why);
        ++sorted.left;
    }
    return sorted;
}

// A success counts as deleted; a failure counts as left. Only the first failure's text is
// recorded, and only when no earlier stage set an error.
void DeleteKept(modem::CSMSSerialPort &channel, const std::vector<int> &indexes, SweepOutcome &outcome)
{
    for (const int index : indexes) {
        QString why;
        if (modem::DeleteStoredMessage(channel, index, &why)) {
            ++outcome.deleted;
            continue;
        }
        // Kept already: the next sweep reads it again and knows it.
        ++outcome.left;
        if (outcome.error.isEmpty())
            outcome.error = why;
    }
}

} // namespace

// A failed listing returns with `read` and `ok` both false and nothing deleted.
SweepOutcome SweepStorage(modem::CSMSSerialPort &channel, const QString &device, const SweepTargets &targets)
{
    SweepOutcome outcome;
    const modem::StorageListing listing = modem::ListStoredMessages(channel);
    if (!listing.ok) {
        outcome.error = listing.error;
        return outcome;
    }
    outcome.read = true;
    outcome.use = listing.use;
    outcome.listed = int(listing.messages.size());
    Sorted sorted = SortListing(listing.messages, device, targets.now());
    outcome.left = sorted.left;

    std::vector<int> deletable;
    // Parts become deletable only after Keep reports ok. Duplicates are included, because the
    // store already holds them.
    if (!sorted.parts.empty()) {
        const records::KeepResult kept = targets.inbox->Keep(sorted.parts);
        if (!kept.ok) {
            outcome.error = QStringLiteral("The inbox could not keep the messages: %1").arg(kept.error);
            // Everything decoded is counted as left, no report reaches the sink and nothing is
            // deleted. Example: 3 parts, 2 reports and 1 undecodable message give left 6.
            outcome.left += int(sorted.parts.size() + sorted.reports.size());
            return outcome;
        }
        outcome.kept = kept.kept;
        outcome.duplicates = kept.duplicates;
        deletable = sorted.partIndexes;
    }
    if (!sorted.reports.empty()) {
        // Without a sink the reports get nullopt, so they stay on the device and are counted as
        // left.
        const std::optional<int> matched = targets.reports ? targets.reports(channel.PortNumber(), sorted.reports)
                                                           : std::nullopt;
        // Any value, even 0 matched, means the reports were applied and may be deleted.
        if (matched) {
            outcome.reports = int(sorted.reports.size());
            outcome.reportsMatched = *matched;
            deletable.insert(deletable.end(), sorted.reportIndexes.begin(), sorted.reportIndexes.end());
        } else {
            outcome.left += int(sorted.reports.size());
        }
    }
    if (targets.afterKeep)
        targets.afterKeep();
    if (targets.exclusions) {
        // A default-constructed lock owns nothing, so no mutex is held when `judging` is null. The
        // lock is released at the end of this block, before any deletion.
        std::unique_lock<std::mutex> judging;
        if (targets.judging)
            judging = std::unique_lock(*targets.judging);
        // Judges the whole inbox store, not only the parts of this sweep.
        const records::OptOutPass pass = records::JudgeReplies(*targets.inbox, *targets.exclusions, targets.now());
        outcome.optedOut = pass.optedOut;
        outcome.optedIn = pass.optedIn;
        if (!pass.error.isEmpty())
            outcome.error = QStringLiteral("Opt-out: %1").arg(pass.error);
    }
    // Deletion still runs after an opt-out error, since the keep and the reports were already
    // durable.
    DeleteKept(channel, deletable, outcome);
    // A single failed deletion makes the sweep not ok, even though nothing was lost.
    outcome.ok = outcome.error.isEmpty();
    qCDebug(trace::lcDevices).noquote() << SweepSummary(device, outcome);
    return outcome;
}

// The pacing's quiet time doubles as the open time-out. A CSMSException becomes an outcome with
// the error text and `read` false.
SweepOutcome SweepPort(const platform::CSerialOpener &opener, const modem::Pacing &pacing, unsigned port,
                       const SweepTargets &targets)
{
    const QString device = platform::CComPortMap::PortName(port);
    modem::CSMSSerialPort channel(&opener, pacing);
    try {
        channel.Open(unsigned(pacing.quietTimeMs), port);
        modem::ReadyModemOrRaise(channel);
        SweepOutcome outcome = SweepStorage(channel, device, targets);
        channel.Close();
        return outcome;
    } catch (const modem::CSMSException &error) {
        SweepOutcome outcome;
        outcome.error = modem::ErrorTextOf(error);
        return outcome;
    }
}

// If any of the stores, the opener or the locks is missing, the round stays not ok. `judging` is
// left null because the ports here are swept one after another. A failing port does not stop the
// loop, but it clears round.ok.
SweepRound SweepDevices(const SweepRequest &request)
{
    SweepRound round;
    QString error;
    const std::unique_ptr<records::CInboxStore> inbox = records::CInboxStore::Open(request.paths.InboxStore(), &error);
    if (!inbox || !request.opener || !request.locks) {
        round.summaries << error;
        return round;
    }
    records::CExclusionStore exclusions(request.paths, *request.locks);
    SweepTargets targets;
    targets.inbox = inbox.get();
    targets.exclusions = &exclusions;
    targets.reports = request.reports;
    round.ok = true;
    for (const unsigned port : request.ports) {
        const SweepOutcome outcome = SweepPort(*request.opener, request.pacing, port, targets);
        round.summaries << SweepSummary(platform::CComPortMap::PortName(port), outcome);
        round.ok = round.ok && outcome.ok;
        round.kept += outcome.kept;
    }
    return round;
}

// "kept" and "deleted" always appear; the other counts appear only when nonzero. Example: kept 3,
// duplicates 1, reports 2 with 1 matched, deleted 6 gives "COM7: 3 kept, 1 already kept, 2 reports
// (1 matched), 6 deleted".
QString SweepSummary(const QString &device, const SweepOutcome &outcome)
{
    QStringList parts;
    parts << QStringLiteral("%1 kept").arg(outcome.kept);
    if (outcome.duplicates)
        parts << QStringLiteral("%1 already kept").arg(outcome.duplicates);
    if (outcome.reports)
        parts << QStringLiteral("%1 reports (%2 matched)").arg(outcome.reports).arg(outcome.reportsMatched);
    parts << QStringLiteral("%1 deleted").arg(outcome.deleted);
    if (outcome.left)
        parts << QStringLiteral("%1 left on the device").arg(outcome.left);
    if (outcome.optedOut)
        parts << QStringLiteral("%1 opted out").arg(outcome.optedOut);
    if (outcome.optedIn)
        parts << QStringLiteral("%1 opted in").arg(outcome.optedIn);
    QString text = QStringLiteral("%1: %2").arg(device, parts.join(QStringLiteral(", ")));
    if (!outcome.error.isEmpty())
        text += QStringLiteral(" (%1)").arg(outcome.error);
    return text;
}

} // namespace velmo::devices
