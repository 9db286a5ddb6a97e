/*
 * Builds the resume offer shown at start-up from the store's listings, shows a left job's rows as
 * a resume would take them, and discards a job while holding its claim. FindResumeOffer picks the
 * job, OfferOf folds its row counts into the offer's groups, and ResumeOfferText formats them.
 */
#include "sending/ResumeOffer.h"

#include <QLocale>

namespace velmo::sending {

const char *const kDiscardJobQuestion =
    "Discard this job? Its rows still waiting will not be sent; the job stays in the list of jobs as it is.";

ResumeOffer OfferOf(const JobListing &job)
{
    const JobCounts &c = job.counts;
    ResumeOffer offer;
    offer.id = job.header.id;
    offer.started = job.header.created;
    offer.rows = c.Total();
    offer.sent = c.Of(JobRowState::Sent);
    offer.refused = c.Of(JobRowState::Refused) + c.Of(JobRowState::Failed) + c.Of(JobRowState::PartlySent);
    // HandedOver rows count as unknown, because the process that handed them over ended without a
    // verdict; RowsAsLeft shows them the same way.
    offer.unknown = c.Of(JobRowState::Unknown) + c.Of(JobRowState::HandedOver);
    offer.waiting = c.Of(JobRowState::Waiting) + c.Of(JobRowState::Stopped) + c.Of(JobRowState::NotSent);
    return offer;
}

std::optional<ResumeOffer> FindResumeOffer(CJobStore &store, QString *error)
{
    const std::vector<JobListing> jobs = store.ListJobs(error);
    // Walks the listing from its end, taking the last matching job as the newest; a Running job
    // that another live process holds is passed over.
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
        if (job->header.state == JobState::Running && !job->runningElsewhere)
            return OfferOf(*job);
    return std::nullopt;
}

std::vector<JobRowRecord> RowsAsLeft(std::vector<JobRowRecord> rows)
{
    for (JobRowRecord &row : rows)
        if (row.state == JobRowState::HandedOver) {
            row.state = JobRowState::Unknown;
            row.lastError = EndedBeforeVerdictText();
        }
    return rows;
}

QString ResumeOfferText(const ResumeOffer &offer)
{
    // The C locale keeps the figures the same whatever the user's locale is.
    const QLocale c = QLocale::c();
    const auto n = [&c](int value) { return c.toString(value); };
    return QStringLiteral("Job %1, started %2, was not finished.\n\n"
                          "Sent: %3\nRefused: %4\nUnknown (may have been sent): %5\nStill waiting: %6")
        .arg(offer.id)
        .arg(offer.started.toString(QStringLiteral("yyyy-MM-dd HH:mm")), n(offer.sent), n(offer.refused),
             n(offer.unknown), n(offer.waiting));
}

bool DiscardJob(CJobStore &store, qint64 id, QString *error)
{
    // Held while it changes, so a process that takes it up meanwhile is not overruled.
    if (!store.Claim(id, error))
        return false;
    // An empty change list with only a new state moves the job to Discarded and leaves its pass as
    // it is.
    const bool ok = store.Apply(id, {}, std::nullopt, JobState::Discarded, error);
    // The claim is released whether Apply succeeded or not, so a failed discard leaves no claim
    // behind.
    store.Release(id);
    return ok;
}

} // namespace velmo::sending
