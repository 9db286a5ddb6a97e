// The job store and its journal: what is on disk after each step, what a
// crash leaves and what a resume makes of it, the write ahead of the modem,
// and a job on simulated modems checked against their own records. The
// cases every backend must pass run on each of them (SQLite, and PostgreSQL
// in a private cluster).

#include "PgCluster.h"
#include "SimDevices.h"
#include "records/SentItems.h"
#include "sending/JobJournal.h"
#include "sending/JournaledJob.h"
#include "sending/PgJobStore.h"
#include "sending/RowRules.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace velmo;
using namespace velmo::sending;

namespace {

QList<messages::RecipientRow> Numbers(int count, int first = 0)
{
    QList<messages::RecipientRow> rows;
    for (int i = first; i < first + count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Message %1").arg(i)});
    return rows;
}

JobHeader Header(int retries = 0, bool skipDuplicates = false)
{
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("test");
    header.options = QJsonObject{{"retries", retries}, {"skipDuplicates", skipDuplicates}};
    header.devices = QStringList{QStringLiteral("COM400 - SimModem 1"), QStringLiteral("COM401 - SimModem 1")};
    return header;
}

std::vector<JobRowState> StatesOf(CJobStore &store, qint64 job)
{
    std::vector<JobRowState> states;
    for (const JobRowRecord &row : store.LoadRows(job, nullptr))
        states.push_back(row.state);
    return states;
}

int ModeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class JobStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = Open();
        ASSERT_TRUE(store);
    }
    std::unique_ptr<CSqliteJobStore> Open()
    {
        QString error;
        auto opened = CSqliteJobStore::Open(dir.filePath("Jobs.db"), &error);
        EXPECT_TRUE(opened) << error.toStdString();
        return opened;
    }
    QTemporaryDir dir;
    std::unique_ptr<CSqliteJobStore> store;
};

enum class Backend { Sqlite, Postgres };

// The same cases over every backend: each test opens its stores through Open().
class StoreBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    static void TearDownTestSuite() { s_cluster.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Backend::Postgres) {
            // One cluster for the program, a fresh database for each test.
            if (!s_cluster)
                s_cluster = std::make_unique<test::CPgCluster>();
            ASSERT_TRUE(s_cluster->ok) << s_cluster->error.toStdString();
            target = s_cluster->NewDatabase();
            ASSERT_FALSE(target.isEmpty()) << s_cluster->error.toStdString();
        } else {
            target = dir.filePath("Jobs.db");
        }
        store = Open();
        ASSERT_TRUE(store);
    }
    std::unique_ptr<CJobStore> Open()
    {
        QString error;
        std::unique_ptr<CJobStore> opened;
        if (GetParam() == Backend::Postgres)
            opened = CPgJobStore::Open(target, &error);
        else
            opened = CSqliteJobStore::Open(target, &error);
        EXPECT_TRUE(opened) << error.toStdString();
        return opened;
    }
    static inline std::unique_ptr<test::CPgCluster> s_cluster;
    QTemporaryDir dir;
    QString target;
    std::unique_ptr<CJobStore> store;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, StoreBackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             return std::string(info.param == Backend::Sqlite ? "Sqlite" : "Postgres");
                         });

// A row's life, step by step through the journal: each step the rule allows
// is on disk when flushed (read back through a second connection); a step
// the rule refuses changes nothing.
TEST_P(StoreBackendTest, RowLivesFollowTheRule)
{
    using S = JobRowState;
    struct Step {
        bool handOver;
        S to;
        S expected; // in the store afterwards
    };
    struct Life {
        const char *name;
        std::vector<Step> steps;
    } lives[] = {
        {"sent", {{true, S::HandedOver, S::HandedOver}, {false, S::Sent, S::Sent}}},
        {"sent is final", {{true, S::HandedOver, S::HandedOver}, {false, S::Sent, S::Sent}, {false, S::Waiting, S::Sent},
                           {false, S::Refused, S::Sent}}},
        {"no verdict without a hand-over", {{false, S::Sent, S::Waiting}, {false, S::Unknown, S::Waiting}}},
        {"refused, retried, sent", {{true, S::HandedOver, S::HandedOver}, {false, S::Refused, S::Refused},
                                    {false, S::Waiting, S::Waiting}, {true, S::HandedOver, S::HandedOver},
                                    {false, S::Sent, S::Sent}}},
        {"no second hand-over without a verdict", {{true, S::HandedOver, S::HandedOver}, {true, S::HandedOver, S::HandedOver},
                                                   {false, S::Waiting, S::HandedOver}}},
        {"skipped is final", {{false, S::Skipped, S::Skipped}, {true, S::HandedOver, S::Skipped}}},
        {"stopped may be resumed", {{false, S::Stopped, S::Stopped}, {false, S::Waiting, S::Waiting}}},
    };
    for (const Life &life : lives) {
        SCOPED_TRACE(life.name);
        QString error;
        const std::optional<qint64> job = store->CreateJob(Header(), Numbers(1), &error);
        ASSERT_TRUE(job) << error.toStdString();
        CJobJournal journal(*store, *job, {S::Waiting});
        auto reader = Open();
        int handOvers = 0;
        for (const Step &step : life.steps) {
            if (step.handOver) {
                if (journal.HandOver(0, 400, &error))
                    ++handOvers;
            } else if (step.to == S::Waiting) {
                journal.Reset(0);
            } else {
                journal.Settle(0, step.to, QStringLiteral("words"));
            }
            ASSERT_TRUE(journal.Flush());
            EXPECT_EQ(StatesOf(*reader, *job), std::vector<S>{step.expected});
        }
        EXPECT_EQ(reader->LoadRows(*job, nullptr).at(0).attempts, handOvers);
    }
}

// What a job is created with comes back as it went in, with its rows in
// order; an embedded store and its companion files are its owner's alone.
TEST_P(StoreBackendTest, JobComesBackFromDiskPrivate)
{
    QList<messages::RecipientRow> rows = Numbers(3);
    rows[1].Message = QStringLiteral("Ünïcode ✓ line\nbreak");
    JobHeader header = Header(2);
    header.message = QJsonObject{{"unicode", true}};
    QString error;
    const std::optional<qint64> job = store->CreateJob(header, rows, &error);
    ASSERT_TRUE(job) << error.toStdString();
    {
        CJobJournal journal(*store, *job, std::vector<JobRowState>(3));
        ASSERT_TRUE(journal.HandOver(1, 401, &error));
        journal.Settle(1, JobRowState::Refused, QStringLiteral("Error : +CMS ERROR: 38"));
        journal.Recorded(1);
        journal.SetPass(1);
    }
    store.reset();
    auto reopened = Open();
    const std::optional<JobHeader> back = reopened->LoadJob(*job, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->options.value("retries").toInt(), 2);
    EXPECT_TRUE(back->message.value("unicode").toBool());
    EXPECT_EQ(back->devices, header.devices);
    EXPECT_EQ(back->pass, 1);
    EXPECT_EQ(back->rowCount, 3);
    const std::vector<JobRowRecord> stored = reopened->LoadRows(*job, &error);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].message, rows[1].Message);
    EXPECT_EQ(stored[1].state, JobRowState::Refused);
    EXPECT_EQ(stored[1].device, 401);
    EXPECT_EQ(stored[1].lastError, QStringLiteral("Error : +CMS ERROR: 38"));
    EXPECT_TRUE(stored[1].recorded);
    EXPECT_GT(stored[1].handedOverMs, 0);
    EXPECT_EQ(stored[2].state, JobRowState::Waiting);
    if (GetParam() == Backend::Sqlite) {
        for (const char *name : {"Jobs.db", "Jobs.db-wal", "Jobs.db-shm", "Jobs.db.lock"})
            EXPECT_EQ(ModeOf(dir.filePath(name)), 0600) << name;
    }
}

// One process at a time works on a job; a store that is gone (a process
// that died) lets it go; the listing tells a held job from a left one.
TEST_P(StoreBackendTest, OneHolderAtATime)
{
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(), Numbers(2), &error);
    ASSERT_TRUE(job);
    auto other = Open();
    ASSERT_TRUE(store->Claim(*job, &error));
    EXPECT_FALSE(other->Claim(*job, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(other->ListJobs(nullptr).size(), 1u);
    EXPECT_TRUE(other->ListJobs(nullptr)[0].runningElsewhere);
    EXPECT_EQ(other->ListJobs(nullptr)[0].counts.Of(JobRowState::Waiting), 2);
    store.reset();
    EXPECT_FALSE(other->ListJobs(nullptr)[0].runningElsewhere);
    EXPECT_TRUE(other->Claim(*job, &error)) << error.toStdString();
}

// A crash: rows handed over without a verdict are unknown after it; the
// resume sends the rows still waiting, those a stop or refusal left with
// retries to spare, duplicates skipped; unknown ones only when asked.
TEST_P(StoreBackendTest, ResumeAfterCrash)
{
    using S = JobRowState;
    QList<messages::RecipientRow> rows = Numbers(6);
    rows[5].Number = rows[0].Number; // a duplicate of a sent row
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(1, true), rows, &error);
    ASSERT_TRUE(job);
    {
        CJobJournal journal(*store, *job, std::vector<S>(6));
        for (int row : {0, 1, 2, 3})
            ASSERT_TRUE(journal.HandOver(row, 400, &error));
        journal.Settle(0, S::Sent, QString());
        journal.Settle(2, S::Refused, QStringLiteral("Error : +CMS ERROR: 38"));
        journal.Settle(3, S::Unknown, QStringLiteral("No answer"));
        // row 1 in flight when the process dies
    }
    store.reset(); // the crash: nothing of the first process holds the job
    for (const bool resendUnknown : {false, true}) {
        SCOPED_TRACE(resendUnknown ? "resending unknown rows" : "unknown rows stay");
        auto resumed = Open();
        auto taken = CJournaledJob::Resume(*resumed, *job, resendUnknown, &error);
        ASSERT_TRUE(taken) << error.toStdString();
        std::vector<int> expected = resendUnknown ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{2, 4};
        EXPECT_EQ(taken->JobRows(), expected);
        EXPECT_EQ(taken->MadeUnknown(), resendUnknown ? 0 : 1) << "made unknown once, by the first resume";
        taken.reset();
        const std::vector<JobRowRecord> stored = resumed->LoadRows(*job, nullptr);
        EXPECT_EQ(stored[1].lastError, EndedBeforeVerdictText());
        EXPECT_EQ(stored[5].state, S::Skipped);
        // A second holder is refused while one holds it.
        auto first = CJournaledJob::Resume(*resumed, *job, false, &error);
        ASSERT_TRUE(first);
        auto other = Open();
        EXPECT_FALSE(CJournaledJob::Resume(*other, *job, false, &error));
    }
}

namespace {

// A backend that keeps the job in memory and commits only when the test lets
// it: shows the interface carries a second backend, and lets the test see
// that nothing goes out before a hand-over is committed.
class CGatedStore final : public CJobStore {
public:
    std::optional<qint64> CreateJob(const JobHeader &, const QList<messages::RecipientRow> &rows, QString *) override
    {
        std::lock_guard lock(m_mutex);
        states.assign(std::size_t(rows.size()), JobRowState::Waiting);
        return 1;
    }
    bool Apply(qint64, const std::vector<RowChange> &changes, std::optional<int>, std::optional<JobState>,
               QString *error) override
    {
        std::unique_lock lock(m_mutex);
        ++waitingCommits;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return open || failing; });
        --waitingCommits;
        if (failing) {
            if (error)
                *error = QStringLiteral("disk full");
            return false;
        }
        for (const RowChange &change : changes)
            if (change.kind != RowChange::Kind::Recorded)
                states[std::size_t(change.index)] = change.state;
        ++commits;
        m_changed.notify_all();
        return true;
    }
    std::vector<JobListing> ListJobs(QString *) override { return {}; }
    std::optional<JobHeader> LoadJob(qint64, QString *) override { return JobHeader{}; }
    std::vector<JobRowRecord> LoadRows(qint64, QString *) override { return {}; }
    bool Claim(qint64, QString *) override { return true; }
    void Release(qint64) override {}
    bool DeleteJob(qint64, QString *) override { return true; }
    bool ApplyReports(unsigned, const std::vector<modem::StatusReport> &, ReportsApplied *, QString *) override
    {
        return true;
    }

    void Let(bool openGate, bool fail = false)
    {
        std::lock_guard lock(m_mutex);
        open = openGate;
        failing = fail;
        m_changed.notify_all();
    }
    void WaitForPendingCommit()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return waitingCommits > 0; });
    }
    JobRowState StateOf(int row)
    {
        std::lock_guard lock(m_mutex);
        return states[std::size_t(row)];
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<JobRowState> states;
    bool open = false, failing = false;
    int waitingCommits = 0, commits = 0;
};

} // namespace

// Write ahead of the modem: while the hand-over is not committed the modem
// has received nothing; once it is, the message goes. A store that cannot be
// written stops the job before anything is sent.
TEST(JobJournalTest, NothingReachesTheModemBeforeItsHandOverIsCommitted)
{
    test::CSimDevices devices(1, test::FastJobPacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    CGatedStore store;
    store.CreateJob({}, Numbers(3), nullptr);
    CJobJournal journal(store, 1, std::vector<JobRowState>(3));
    devices.setup.Journal = &journal;
    settings::CMainOptions options;
    options.SaveSentItems = false;
    CSendJob job(devices.state, options, devices.setup);
    job.Start(Numbers(3));
    store.WaitForPendingCommit();
    EXPECT_EQ(devices.servers[0]->Submissions().size(), 0u) << "a message went out before its hand-over was on disk";
    store.Let(true);
    ASSERT_TRUE(job.Wait(60000));
    EXPECT_EQ(devices.Accepted().size(), 3u);
    ASSERT_TRUE(journal.Flush());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(store.StateOf(row), JobRowState::Sent);

    test::CSimDevices second(1, test::FastJobPacing());
    ASSERT_TRUE(second.ok());
    CGatedStore broken;
    broken.CreateJob({}, Numbers(3), nullptr);
    broken.Let(false, true);
    CJobJournal failing(broken, 1, std::vector<JobRowState>(3));
    second.setup.Journal = &failing;
    CSendJob stopped(second.state, options, second.setup);
    stopped.Start(Numbers(3));
    ASSERT_TRUE(stopped.Wait(60000));
    EXPECT_TRUE(second.servers[0]->Submissions().empty());
    const JobSummary summary = stopped.Summary();
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.failed + summary.stopped, 3);
    EXPECT_TRUE(stopped.List().Row(0).Status.contains(QStringLiteral("disk full")))
        << stopped.List().Row(0).Status.toStdString();
}

// Device threads handing over at once share commits, and every hand-over
// still waits for its own: all of them are on disk, in fewer transactions.
TEST(JobJournalTest, HandOversAreGroupedAcrossThreads)
{
    CGatedStore store;
    constexpr int kThreads = 8;
    store.CreateJob({}, Numbers(kThreads), nullptr);
    CJobJournal journal(store, 1, std::vector<JobRowState>(kThreads));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    // The first commit is held until every thread has queued its hand-over.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            QString error;
            if (journal.HandOver(i, 400 + i, &error))
                done.fetch_add(1);
        });
    store.WaitForPendingCommit();
    // Every thread has queued its hand-over (the journal's own copy says so).
    for (int i = 0; i < kThreads; ++i)
        while (journal.StateOf(i) != JobRowState::HandedOver)
            std::this_thread::yield();
    EXPECT_EQ(done.load(), 0) << "a hand-over returned before its commit";
    store.Let(true);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(done.load(), kThreads);
    EXPECT_LE(store.commits, 2) << "the one held, and one for all that queued meanwhile";
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(store.StateOf(i), JobRowState::HandedOver);
}

// A job on two simulated modems with the journal and sent items: the store
// agrees with the modems' own records row by row, and each sent row's record
// is on disk and marked so.
TEST_F(JobStoreTest, JobOnModemsAgreesWithTheirRecords)
{
    test::CSimDevices devices(2, test::FastJobPacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    storage::CStoreLocks locks;
    devices.setup.SentItemsStore = dir.filePath("SentItem.kavri");
    devices.setup.StoreLocks = &locks;
    const QList<messages::RecipientRow> rows = Numbers(40);
    QString error;
    auto journaled = CJournaledJob::Create(*store, Header(), rows, &error);
    ASSERT_TRUE(journaled) << error.toStdString();
    devices.setup.Journal = &journaled->Journal();
    settings::CMainOptions options;
    options.SaveSentItems = true;
    {
        CSendJob job(devices.state, options, devices.setup);
        job.Start(rows);
        ASSERT_TRUE(job.Wait(60000));
    }
    const qint64 id = journaled->Id();
    journaled.reset();
    const std::map<QString, int> accepted = devices.Accepted();
    // The reference each modem gave, by number and port: what the store keeps.
    std::map<QString, QString> references;
    for (int i = 0; i < 2; ++i)
        for (const sim::SimSubmission &s : devices.servers[std::size_t(i)]->Submissions())
            references[s.destination] = QStringLiteral("%1@%2").arg(s.messageReference).arg(400 + i);
    std::map<QString, int> recorded;
    for (const records::SentItemRecord &r : records::LoadSentItems(locks, dir.filePath("SentItem.kavri")).rows)
        recorded[r.Number]++;
    const std::vector<JobRowRecord> stored = store->LoadRows(id, &error);
    ASSERT_EQ(stored.size(), 40u);
    std::set<int> devicesUsed;
    for (const JobRowRecord &row : stored) {
        SCOPED_TRACE(row.number.toStdString());
        EXPECT_EQ(row.state, JobRowState::Sent);
        EXPECT_EQ(accepted.count(row.number) ? accepted.at(row.number) : 0, 1);
        EXPECT_EQ(recorded[row.number], 1);
        EXPECT_TRUE(row.recorded);
        EXPECT_EQ(row.attempts, 1);
        EXPECT_EQ(row.references + QStringLiteral("@%1").arg(row.device), references[row.number]);
        devicesUsed.insert(row.device);
    }
    EXPECT_EQ(devicesUsed, (std::set<int>{400, 401}));
    EXPECT_EQ(store->LoadJob(id, nullptr)->state, JobState::Finished);
}

// A modem that takes a message and never answers: the row ends unknown and
// no other device sends it; a resume sends it only when asked, and then once.
TEST_F(JobStoreTest, MessageWithoutAnswerIsNotSentByAnotherDevice)
{
    const QList<messages::RecipientRow> rows = Numbers(20);
    QString error;
    qint64 id = 0;
    {
        test::CSimDevices devices(2, test::FastJobPacing());
        ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
        sim::SimFaults stall;
        stall.stallAfterMessages = 2;
        stall.failBeforeVerdict = true;
        devices.servers[0]->SetFaults(stall);
        auto journaled = CJournaledJob::Create(*store, Header(2), rows, &error);
        ASSERT_TRUE(journaled) << error.toStdString();
        id = journaled->Id();
        devices.setup.Journal = &journaled->Journal();
        settings::CMainOptions options;
        options.SaveSentItems = false;
        options.RetryAttempts = 2;
        CSendJob job(devices.state, options, devices.setup);
        job.Start(rows);
        ASSERT_TRUE(job.Wait(60000));
        for (const auto &[number, count] : devices.Taken())
            EXPECT_EQ(count, 1) << number.toStdString();
        EXPECT_EQ(job.Summary().unknown, 1);
    }
    int unknownRow = -1;
    for (const JobRowRecord &row : store->LoadRows(id, nullptr)) {
        if (row.state == JobRowState::Unknown) {
            unknownRow = row.index;
            EXPECT_EQ(row.device, 400);
            EXPECT_EQ(row.attempts, 1);
        } else {
            EXPECT_EQ(row.state, JobRowState::Sent) << row.number.toStdString();
        }
    }
    ASSERT_GE(unknownRow, 0);
    EXPECT_FALSE(CJournaledJob::Resume(*store, id, false, &error)) << "nothing is left to send without the option";

    test::CSimDevices again(1, test::FastJobPacing());
    ASSERT_TRUE(again.ok());
    auto resumed = CJournaledJob::Resume(*store, id, true, &error);
    ASSERT_TRUE(resumed) << error.toStdString();
    EXPECT_EQ(resumed->JobRows(), std::vector<int>{unknownRow});
    again.setup.Journal = &resumed->Journal();
    again.setup.JobRows = resumed->JobRows();
    settings::CMainOptions options;
    options.SaveSentItems = false;
    options.ResendUnknown = true;
    CSendJob job(again.state, options, again.setup);
    job.Start(resumed->Rows());
    ASSERT_TRUE(job.Wait(60000));
    EXPECT_EQ(again.Accepted(), (std::map<QString, int>{{rows[unknownRow].Number, 1}}));
    resumed.reset();
    EXPECT_EQ(store->LoadRows(id, nullptr)[std::size_t(unknownRow)].state, JobRowState::Sent);
}
