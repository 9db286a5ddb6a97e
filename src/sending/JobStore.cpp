/*
 * The rules every job store backend shares: which row state may follow which, the mapping between
 * stored row states and send outcomes, the words shown for states, the crash recovery of in-flight
 * rows, and how a stored row becomes a display row. RecoverInFlight holds the job through Claim
 * while it loads the rows and commits all its settles in one Apply, and releases the job on every
 * path once it has claimed it. StatusRowOf fills a StatusRow from the stored fields, and
 * OutcomeOfState supplies its outcome.
 */
#include "sending/JobStore.h"

#include "sending/RowRules.h"

namespace velmo::sending {

// Allows only the moves listed for `from`. For example, HandedOver may go to Sent, Refused,
// Failed, PartlySent, Unknown or Stopped, but never back to Waiting. Sent, Skipped and Excluded
// allow nothing.
bool MayMove(JobRowState from, JobRowState to)
{
    using S = JobRowState;
    switch (from) {
    case S::Waiting:
        return to == S::HandedOver || to == S::Skipped || to == S::Excluded || to == S::Stopped || to == S::NotSent;
    case S::HandedOver:
        // A verdict; Stopped when the stop came before its first byte.
        return to != S::Waiting && to != S::HandedOver && to != S::Skipped && to != S::Excluded && to != S::NotSent;
    case S::Refused:
    case S::Failed:
    case S::Stopped:
    case S::NotSent:
    case S::Unknown:    // only when the user asks for it: the caller decides
    case S::PartlySent: // the same
        return to == S::Waiting;
    case S::Sent:
    case S::Skipped:
    case S::Excluded:
        return false;
    }
    return false;
}

// Not a strict inverse of OutcomeOfState: HandedOver gives None, and None gives Waiting, so a
// handed-over row taken through both comes back as Waiting.
JobRowState StateOfOutcome(SendOutcome outcome)
{
    switch (outcome) {
    case SendOutcome::None: return JobRowState::Waiting;
    case SendOutcome::Sent: return JobRowState::Sent;
    case SendOutcome::Refused: return JobRowState::Refused;
    case SendOutcome::Failed: return JobRowState::Failed;
    case SendOutcome::PartlySent: return JobRowState::PartlySent;
    case SendOutcome::Unknown: return JobRowState::Unknown;
    case SendOutcome::Stopped: return JobRowState::Stopped;
    case SendOutcome::NotSent: return JobRowState::NotSent;
    case SendOutcome::Skipped: return JobRowState::Skipped;
    case SendOutcome::Excluded: return JobRowState::Excluded;
    }
    // Reached only by a value outside the enumerators, such as a stored byte no enumerator names.
    return JobRowState::Waiting;
}

SendOutcome OutcomeOfState(JobRowState state)
{
    switch (state) {
    case JobRowState::Waiting:
    case JobRowState::HandedOver: return SendOutcome::None;
    case JobRowState::Sent: return SendOutcome::Sent;
    case JobRowState::Refused: return SendOutcome::Refused;
    case JobRowState::Failed: return SendOutcome::Failed;
    case JobRowState::PartlySent: return SendOutcome::PartlySent;
    case JobRowState::Unknown: return SendOutcome::Unknown;
    case JobRowState::Stopped: return SendOutcome::Stopped;
    case JobRowState::NotSent: return SendOutcome::NotSent;
    case JobRowState::Skipped: return SendOutcome::Skipped;
    case JobRowState::Excluded: return SendOutcome::Excluded;
    }
    return SendOutcome::None;
}

QString StateName(JobRowState state)
{
    switch (state) {
    case JobRowState::Waiting: return QStringLiteral("waiting");
    case JobRowState::HandedOver: return QStringLiteral("handed over");
    case JobRowState::Sent: return QStringLiteral("sent");
    case JobRowState::Refused: return QStringLiteral("refused");
    case JobRowState::Failed: return QStringLiteral("failed");
    case JobRowState::PartlySent: return QStringLiteral("partly sent");
    case JobRowState::Unknown: return QStringLiteral("unknown");
    case JobRowState::Stopped: return QStringLiteral("stopped");
    case JobRowState::NotSent: return QStringLiteral("not sent");
    case JobRowState::Skipped: return QStringLiteral("skipped");
    case JobRowState::Excluded: return QStringLiteral("excluded");
    }
    return QString();
}

QString JobStateName(JobState state, bool heldByAProcess)
{
    switch (state) {
    case JobState::Running: return heldByAProcess ? QStringLiteral("running") : QStringLiteral("interrupted");
    case JobState::Finished: return QStringLiteral("finished");
    case JobState::Stopped: return QStringLiteral("stopped");
    case JobState::Scheduled: return QStringLiteral("scheduled");
    case JobState::Discarded: return QStringLiteral("discarded");
    }
    return QString();
}

// The sum over all kJobRowStateCount states, so every row is counted once, whatever its state.
int JobCounts::Total() const
{
    int total = 0;
    for (const int count : counts)
        total += count;
    return total;
}

QString EndedBeforeVerdictText()
{
    return QStringLiteral("The job ended before the modem answered: may have been sent");
}

QString HostLeftBeforeVerdictText()
{
    return QStringLiteral("Its host stopped answering before the modem did: may have been sent");
}

// Claiming first means no other live process changes the rows while Unknown verdicts are written
// over its hand-overs.
int RecoverInFlight(CJobStore &store, qint64 job, QString *error)
{
    if (!store.Claim(job, error))
        return -1;
    const std::vector<JobRowRecord> rows = store.LoadRows(job, error);
    // An empty list counts as a failed load only when *error came back set. With no error, a job
    // without rows gives 0.
    if (rows.empty() && error && !error->isEmpty()) {
        store.Release(job);
        return -1;
    }
    std::vector<RowChange> changes;
    // Every row settled here shares this one timestamp.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const JobRowRecord &row : rows) {
        if (row.state != JobRowState::HandedOver)
            continue;
        RowChange change;
        change.kind = RowChange::Kind::Settle;
        change.index = row.index;
        change.state = JobRowState::Unknown;
        change.error = EndedBeforeVerdictText();
        change.atMs = now;
        changes.push_back(change);
    }
    // When no row was in flight, nothing is committed and the result is 0.
    const bool ok = changes.empty() || store.Apply(job, changes, std::nullopt, std::nullopt, error);
    store.Release(job);
    return ok ? int(changes.size()) : -1;
}

StatusRow StatusRowOf(const JobRowRecord &row, const QString &deviceLabel)
{
    StatusRow status = WaitingRow({row.number, row.message});
    // Attempts count hand-overs, so Retries is one fewer, clamped at zero. Three attempts give 2,
    // and none gives 0.
    status.Retries = std::max(0, row.attempts - 1);
    status.PartsSent = row.parts;
    status.Port = status.TakenOnPort = row.device;
    status.Delivery = row.delivery;
    if (row.device > 0)
        status.Device = deviceLabel;
    switch (row.state) {
    case JobRowState::Waiting:
        // A row given back after a hand-over has attempts > 0, so it shows as a retry.
        status.Stage = row.attempts > 0 ? RowStage::WaitingRetry : RowStage::Waiting;
        return status;
    case JobRowState::HandedOver:
        status.Stage = RowStage::Sending;
        return status;
    default:
        break;
    }
    status.Outcome = OutcomeOfState(row.state);
    // A Sent row always takes the outcome text, with lastError passed along to it. Any other
    // verdict shows its own lastError, or the outcome text when that is empty.
    status.Status = row.state == JobRowState::Sent || row.lastError.isEmpty() ? OutcomeText(status.Outcome, row.lastError)
                                                                              : row.lastError;
    status.Record = row.recorded ? RowRecord::Written : RowRecord::None;
    // NotSent rows share the Stopped stage with stopped ones. Every other verdict is Done.
    status.Stage = row.state == JobRowState::Stopped || row.state == JobRowState::NotSent ? RowStage::Stopped
                                                                                         : RowStage::Done;
    return status;
}

} // namespace velmo::sending
