#pragma once
// What the main window offers at its start: the newest job that a process
// left unfinished (Running, and no live process holds it), with its counts
// as a resume would see them, and the one way such a job is discarded. The
// window only asks and shows; taking the job up again is CJournaledJob::Resume.

#include "sending/JobStore.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmo::sending {

struct ResumeOffer {
    qint64 id = 0;
    QDateTime started;
    int rows = 0;
    int sent = 0;
    int refused = 0; // refused, failed or partly sent
    int unknown = 0; // handed over without a verdict: may have gone out
    int waiting = 0; // not sent yet (waiting, stopped, not sent)
};

// The counts of a job left by a process that ended: rows it had handed over
// without a verdict are unknown.
ResumeOffer OfferOf(const JobListing &job);
// The newest unfinished job, or nothing (also when the store cannot be read:
// *error says why).
std::optional<ResumeOffer> FindResumeOffer(CJobStore &store, QString *error);
// The rows of a job no process holds as a resume will take them: a row
// handed over without a verdict is unknown (its message may have gone out).
// For showing; the store changes only when the job is taken up.
std::vector<JobRowRecord> RowsAsLeft(std::vector<JobRowRecord> rows);
// "Job 12, started 2026-12-14 09:30, was not finished: 4,000 rows sent, ..."
QString ResumeOfferText(const ResumeOffer &offer);
extern const char *const kDiscardJobQuestion;

// The job is no longer offered; it stays in the store as history. Refused
// (false with *error) while a process holds it.
bool DiscardJob(CJobStore &store, qint64 id, QString *error);

} // namespace velmo::sending
