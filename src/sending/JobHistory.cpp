/*
 * Housekeeping over the job store: PruneJobs lists every job and deletes the ended, idle ones
 * created before a cut-off, and DueJobs picks the idle scheduled jobs whose start has come.
 */
#include "sending/JobHistory.h"

namespace velmo::sending {

int PruneJobs(CJobStore &store, int days, const QDateTime &now, QString *error)
{
    if (days <= 0)
        return 0;
    QString listError;
    const std::vector<JobListing> jobs = store.ListJobs(&listError);
    if (!listError.isEmpty()) {
        if (error)
            *error = listError;
        return -1;
    }
    // Whole days of the calendar, so a change of the clocks moves nothing.
    const QDateTime before = now.addDays(-days);
    int pruned = 0;
    for (const JobListing &job : jobs) {
        const bool ended = job.header.state == JobState::Finished || job.header.state == JobState::Stopped
                           || job.header.state == JobState::Discarded;
        // A job created exactly `days` days before `now` is kept: only those strictly older than
        // the cut-off go.
        if (!ended || job.runningElsewhere || job.header.created >= before)
            continue;
        if (!store.DeleteJob(job.header.id, error))
            return -1;
        ++pruned;
    }
    return pruned;
}

std::vector<JobListing> DueJobs(CJobStore &store, const QDateTime &now, QString *error)
{
    std::vector<JobListing> due;
    // The order is the store listing's, and *error is filled by ListJobs alone.
    for (const JobListing &job : store.ListJobs(error))
        if (job.header.state == JobState::Scheduled && !job.runningElsewhere
            && IsDue(ScheduleOf(job.header.options), now))
            due.push_back(job);
    return due;
}

} // namespace velmo::sending
