#pragma once
// The store's housekeeping: finished jobs stay as history until the user
// prunes them, and jobs created to start later are found once they are due.

#include "sending/JobSchedule.h"
#include "sending/JobStore.h"

#include <QDateTime>

#include <vector>

namespace velmo::sending {

// Deletes the jobs that ended (finished, stopped or discarded) and were
// created more than `days` days before `now`; 0 days keeps everything. A job
// still running, interrupted or scheduled is never pruned. Returns how many
// went, or -1 with *error (those deleted before the error stay deleted).
int PruneJobs(CJobStore &store, int days, const QDateTime &now, QString *error);

// The scheduled jobs whose start has come, oldest first.
std::vector<JobListing> DueJobs(CJobStore &store, const QDateTime &now, QString *error);

} // namespace velmo::sending
