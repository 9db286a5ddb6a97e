// The store's housekeeping and the resume offer's core: deleting a job,
// pruning ended jobs by age, the unfinished job the window offers with its
// counts, discarding it, and scheduled jobs found once due and taken up.

#include "sending/JobHistory.h"
#include "sending/JobJournal.h"
#include "sending/JournaledJob.h"
#include "sending/ResumeOffer.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

// Fixed instant from which every job's creation date and every due or prune check is measured, so
// the day counts in these tests do not depend on when they run.
const QDateTime kNow = QDateTime(QDate(2026, 12, 14), QTime(12, 0));

// Builds `count` rows with distinct numbers, from +447701000000 upward, and messages numbered from
// 0. Only the row count matters to these tests.
QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Message %1").arg(i)});
    return rows;
}

// Each test gets a fresh job database file in its own temporary directory. QTemporaryDir removes
// the directory when the fixture is destroyed.
class JobHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = Open();
        ASSERT_TRUE(store);
    }
    // Each call opens another store on the same file. A second call gives a separate holder of
    // claims, and the first store must respect those claims.
    std::unique_ptr<CSqliteJobStore> Open()
    {
        QString error;
        auto opened = CSqliteJobStore::Open(dir.filePath("Jobs.db"), &error);
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value. The caller asserts on the result instead.
        EXPECT_TRUE(opened) << error.toStdString();
        return opened;
    }
    // A job of `rows` rows created `daysAgo` days before kNow, left in `state`.
    qint64 Job(JobState state, int daysAgo, int rows = 2, const QJsonObject &options = {})
    {
        JobHeader header;
        header.created = kNow.addDays(-daysAgo);
        header.origin = QStringLiteral("test");
        header.options = options;
        header.state = state;
        QString error;
        // On failure the id is 0, and the failure is already recorded by the EXPECT below, so
        // later lookups on that id simply find nothing.
        const std::optional<qint64> id = store->CreateJob(header, Numbers(rows), &error);
        EXPECT_TRUE(id) << error.toStdString();
        return id.value_or(0);
    }
    // Collected into a set so comparisons ignore the order in which ListJobs returns the jobs.
    std::set<qint64> Ids()
    {
        std::set<qint64> ids;
        for (const JobListing &job : store->ListJobs(nullptr))
            ids.insert(job.header.id);
        return ids;
    }
    QTemporaryDir dir;
    // Declared after `dir`, so it is destroyed first and the database is closed before its
    // directory is removed.
    std::unique_ptr<CSqliteJobStore> store;
};

} // namespace

TEST_F(JobHistoryTest, DeletingAJobTakesItsRowsAndSparesAJobAProcessHolds)
{
    const qint64 gone = Job(JobState::Finished, 1, 3);
    const qint64 kept = Job(JobState::Finished, 1, 2);
    QString error;
    ASSERT_TRUE(store->DeleteJob(gone, &error)) << error.toStdString();
    EXPECT_EQ(Ids(), std::set<qint64>{kept});
    // The deleted job's rows go with it, while the other job still has both of its rows.
    EXPECT_TRUE(store->LoadRows(gone, nullptr).empty());
    EXPECT_EQ(store->LoadRows(kept, nullptr).size(), 2u);
    // Held by another store (another process would be the same lock).
    auto other = Open();
    // With `kept` claimed by the second store, a delete through the first store is refused, the
    // error says the job is being sent, and the job stays listed.
    ASSERT_TRUE(other->Claim(kept, &error));
    EXPECT_FALSE(store->DeleteJob(kept, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("being sent"))) << error.toStdString();
    EXPECT_EQ(Ids(), std::set<qint64>{kept});
}

TEST_F(JobHistoryTest, PruningTakesOnlyEndedJobsOlderThanTheDays)
{
    // One job per case: its state, its age in days, and whether a 30-day prune must remove it.
    struct Case {
        JobState state;
        int daysAgo;
        bool prunedAfter30;
    } cases[] = {
        {JobState::Finished, 31, true},  {JobState::Stopped, 40, true},   {JobState::Discarded, 400, true},
        {JobState::Finished, 29, false}, {JobState::Finished, 0, false},
        // Never pruned, however old: they still have rows to send.
        {JobState::Running, 90, false},  {JobState::Scheduled, 90, false},
    };
    std::map<qint64, bool> pruned;
    for (const Case &c : cases)
        pruned[Job(c.state, c.daysAgo)] = c.prunedAfter30;
    QString error;
    // 0 days: keep everything.
    EXPECT_EQ(PruneJobs(*store, 0, kNow, &error), 0);
    EXPECT_EQ(Ids().size(), pruned.size());
    // Three jobs go: finished at 31 days, stopped at 40 and discarded at 400. Finished jobs at 29
    // and 0 days are too young, and running or scheduled jobs never go.
    EXPECT_EQ(PruneJobs(*store, 30, kNow, &error), 3) << error.toStdString();
    for (const auto &[id, gone] : pruned)
        EXPECT_EQ(Ids().count(id), gone ? 0u : 1u) << "job " << id;
    // Nothing left to prune: the second run takes nothing.
    EXPECT_EQ(PruneJobs(*store, 30, kNow, &error), 0);
}

TEST_F(JobHistoryTest, TheOfferIsTheNewestJobNoProcessHoldsWithItsCounts)
{
    EXPECT_FALSE(FindResumeOffer(*store, nullptr)) << "an empty store offers nothing";
    // A finished job is never offered; only the two running jobs below can be.
    Job(JobState::Finished, 2, 3);
    const qint64 older = Job(JobState::Running, 1, 3);
    const qint64 newest = Job(JobState::Running, 0, 7);
    {
        // Rows 0-1 sent, 2 refused, 3 in flight when the process ended, 4 stopped, 5-6 waiting.
        CJobJournal journal(*store, newest, std::vector<JobRowState>(7, JobRowState::Waiting));
        QString error;
        // Rows 0 to 3 are handed over, but row 3 is never settled, so it counts as unknown. Row 4,
        // stopped without a handover, counts with rows 5 and 6 as waiting: 2 + 1 + 1 + 3 = 7.
        for (int row = 0; row <= 3; ++row)
            ASSERT_TRUE(journal.HandOver(row, 400, &error));
        journal.Settle(0, JobRowState::Sent, QStringLiteral("sent"));
        journal.Settle(1, JobRowState::Sent, QStringLiteral("sent"));
        journal.Settle(2, JobRowState::Refused, QStringLiteral("+CMS ERROR: 500"));
        journal.Settle(4, JobRowState::Stopped, QStringLiteral("stopped"));
        // Written to the store before the journal goes out of scope, so the offer below reads
        // these states.
        ASSERT_TRUE(journal.Flush());
    }
    std::optional<ResumeOffer> offer = FindResumeOffer(*store, nullptr);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->id, newest);
    // Equal to kNow because the newest job was created 0 days before it.
    EXPECT_EQ(offer->started, kNow);
    EXPECT_EQ(offer->rows, 7);
    EXPECT_EQ(offer->sent, 2);
    EXPECT_EQ(offer->refused, 1);
    EXPECT_EQ(offer->unknown, 1);
    EXPECT_EQ(offer->waiting, 3);
    EXPECT_EQ(ResumeOfferText(*offer),
              QStringLiteral("Job %1, started 2026-12-14 12:00, was not finished.\n\n"
                             "Sent: 2\nRefused: 1\nUnknown (may have been sent): 1\nStill waiting: 3")
                  .arg(newest));

    // A job a live process sends is not offered.
    auto other = Open();
    QString error;
    ASSERT_TRUE(other->Claim(newest, &error));
    // While the other store holds `newest`, it can be neither discarded nor offered, so the offer
    // falls back to the older running job.
    EXPECT_FALSE(DiscardJob(*store, newest, &error)) << "discarded under a live process";
    offer = FindResumeOffer(*store, nullptr);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->id, older);
    // Released so that the discard below is allowed.
    other->Release(newest);

    // Discarded: no longer offered, still there as history with its rows.
    ASSERT_TRUE(DiscardJob(*store, newest, &error)) << error.toStdString();
    // Both running jobs are discarded, so nothing is left to offer; the finished job never was
    // offered.
    ASSERT_TRUE(DiscardJob(*store, older, &error)) << error.toStdString();
    EXPECT_FALSE(FindResumeOffer(*store, nullptr));
    const std::optional<JobHeader> header = store->LoadJob(newest, nullptr);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->state, JobState::Discarded);
    EXPECT_EQ(JobStateName(header->state, false), QStringLiteral("discarded"));
    EXPECT_EQ(store->LoadRows(newest, nullptr).size(), 7u);
}

TEST_F(JobHistoryTest, AScheduledJobIsDueAtItsStartAndRunsWhenTakenUp)
{
    JobSchedule schedule;
    schedule.startAt = kNow.addSecs(3600);
    QJsonObject later;
    StoreSchedule(schedule, later);
    schedule.startAt = kNow.addSecs(-60);
    QJsonObject past;
    StoreSchedule(schedule, past);
    // Its start has passed, but it is running rather than scheduled, so DueJobs does not list it.
    Job(JobState::Running, 0, 2, past); // already begun: not "due"
    const qint64 notYet = Job(JobState::Scheduled, 0, 2, later);
    const qint64 due = Job(JobState::Scheduled, 0, 2, past);
    const qint64 atOnce = Job(JobState::Scheduled, 0, 2); // no start: due at once

    std::vector<qint64> ids;
    for (const JobListing &job : DueJobs(*store, kNow, nullptr))
        ids.push_back(job.header.id);
    // Only scheduled jobs whose start has come, or which have no start, are listed; the test
    // expects them in the order they were created.
    EXPECT_EQ(ids, (std::vector<qint64>{due, atOnce}));
    ids.clear();
    // An hour later the start of `notYet` equals the time asked, and a start at the time asked
    // counts as due.
    for (const JobListing &job : DueJobs(*store, kNow.addSecs(3600), nullptr))
        ids.push_back(job.header.id);
    EXPECT_EQ(ids, (std::vector<qint64>{notYet, due, atOnce}));

    // Taken up, it is running: a process that ends before it leaves it interrupted, and offered.
    QString error;
    {
        // Scoped so the resumed job object is destroyed without finishing its rows. The job is
        // left Running, which is exactly what the offer looks for.
        auto job = CJournaledJob::Resume(*store, due, false, &error);
        ASSERT_TRUE(job) << error.toStdString();
        EXPECT_EQ(job->Rows().size(), 2);
        EXPECT_EQ(store->LoadJob(due, nullptr)->state, JobState::Running);
    }
    const std::optional<ResumeOffer> offer = FindResumeOffer(*store, nullptr);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->id, due);
    // Neither row was handed over, so both are still waiting.
    EXPECT_EQ(offer->waiting, 2);
}
