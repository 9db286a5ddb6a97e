// One job worked by several hosts through a PostgreSQL database, each host
// with its own simulated modems and its own connection, as separate machines
// would be: every row goes out once, a Stop on one host stops them all, the
// rows of a host that stopped answering become unknown and the others finish,
// a host joining late takes only what still waits, and a row's retries are
// counted across hosts.

#include "PgCluster.h"
#include "SimDevices.h"
#include "sending/JobAssembly.h"
#include "sending/PgJobStore.h"
#include "sending/RowRules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace velmo;
using namespace velmo::sending;

namespace {

QList<messages::RecipientRow> Numbers(int count)
{
    return test::NumberedRows(count, 3000000);
}

SharePacing TestSharePacing(int leaseMs = 4000)
{
    return SharePacing{leaseMs * modem::Pacing::kTestTimeScale, 20};
}

// A host: its own connection to the database, its own modems, its own job object.
struct CHost {
    CHost(const QString &target, int devices, const sim::SimFaults &faults = {}) : ports(devices, faults)
    {
        store = CPgJobStore::Open(target, &error);
        options.SaveSentItems = false;
    }
    ~CHost()
    {
        job.reset(); // before the share it reads
        ready.reset();
    }

    // Starts a new shared job of `rows` (join == 0) or joins job `join`.
    bool Prepare(const QString &name, const QList<messages::RecipientRow> &rows, qint64 join,
                 SharePacing pacing = TestSharePacing())
    {
        if (!store || !ports.error.isEmpty())
            return false;
        JobRequest request;
        request.origin = QStringLiteral("test");
        request.rows = rows;
        request.store = store.get();
        request.shared = true;
        request.join = join;
        request.hostName = name;
        request.sharePacing = pacing;
        auto assembly = CJobAssembly::Begin(request, options, &error);
        if (!assembly)
            return false;
        std::vector<DeviceAssignment> devices;
        for (int i = 0; i < int(ports.servers.size()); ++i) {
            DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = 400 + i;
            device.DeviceLabel = QStringLiteral("COM%1 - SimModem 1").arg(400 + i);
            devices.push_back(device);
        }
        assembly->OpenDevices(devices, true, ports.opener.get(), test::FastJobPacing(), false, ports.environment);
        ready = assembly->Finish(&error);
        if (!ready)
            return false;
        job = std::make_unique<CSendJob>(ports.state, options, std::move(ready->setup));
        return true;
    }
    void Start() { job->Start(ready->rows); }
    qint64 JobId() const { return ready->share->Job(); }

    test::CSimPorts ports;
    std::unique_ptr<CPgJobStore> store;
    settings::CMainOptions options;
    std::optional<ReadyJob> ready;
    std::unique_ptr<CSendJob> job;
    QString error;
};

// Waits for each host's job to end; on a timeout, says what each host and the
// database think of every row still pending somewhere.
bool EndOfAll(std::initializer_list<CHost *> hosts, const std::function<std::vector<JobRowRecord>()> &stored)
{
    bool ended = true;
    for (CHost *host : hosts)
        ended = host->job->Wait(120000 * modem::Pacing::kTestTimeScale) && ended;
    if (ended)
        return true;
    std::map<int, JobRowRecord> inStore;
    for (const JobRowRecord &row : stored())
        inStore[row.index] = row;
    for (CHost *host : hosts) {
        host->job->List().ReadAll([&](int i, const StatusRow &r) {
            if (IsPendingRow(r))
                ADD_FAILURE() << "row " << i << " pending here: stage " << int(r.Stage) << " host " << r.HostId
                              << "; stored: state " << int(inStore[i].state) << " host " << inStore[i].host
                              << " attempts " << inStore[i].attempts;
            return true;
        });
    }
    return false;
}

// Accepted submissions per destination over every host's modems.
std::map<QString, int> AcceptedOnAll(std::initializer_list<const CHost *> hosts)
{
    std::map<QString, int> accepted;
    for (const CHost *host : hosts)
        for (const auto &[number, times] : host->ports.Accepted())
            accepted[number] += times;
    return accepted;
}

template <typename Condition>
bool WaitFor(Condition condition, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms * modem::Pacing::kTestTimeScale);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class SharedJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_cluster = std::make_unique<test::CPgCluster>(); }
    static void TearDownTestSuite() { s_cluster.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_cluster->ok) << s_cluster->error.toStdString();
        target = s_cluster->NewDatabase();
        ASSERT_FALSE(target.isEmpty()) << s_cluster->error.toStdString();
    }
    std::optional<JobHeader> Stored(qint64 id)
    {
        QString error;
        auto store = CPgJobStore::Open(target, &error);
        return store ? store->LoadJob(id, &error) : std::nullopt;
    }
    std::vector<JobRowRecord> StoredRows(qint64 id)
    {
        QString error;
        auto store = CPgJobStore::Open(target, &error);
        return store ? store->LoadRows(id, &error) : std::vector<JobRowRecord>{};
    }
    static inline std::unique_ptr<test::CPgCluster> s_cluster;
    QString target;
};

} // namespace

// Two hosts, two modems each, the same port names on both: every row goes
// out once, the duplicate and the excluded number are settled once for all,
// both hosts end with the whole job's true counts, and each shows the
// other's rows under the other's name.
TEST_F(SharedJobTest, TwoHostsSendEveryRowOnceAndShowEachOthersRows)
{
    QList<messages::RecipientRow> rows = Numbers(240);
    rows.append(rows[3]); // a duplicate
    CHost alpha(target, 2), beta(target, 2);
    alpha.options.SkipDuplicates = true;
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), rows, 0)) << alpha.error.toStdString();
    ASSERT_TRUE(beta.Prepare(QStringLiteral("beta"), {}, alpha.JobId())) << beta.error.toStdString();
    EXPECT_TRUE(beta.options.SkipDuplicates.load()) << "a host joining works by the job's own settings";
    alpha.Start();
    beta.Start();
    ASSERT_TRUE(EndOfAll({&alpha, &beta}, [&] { return StoredRows(alpha.JobId()); }));

    const auto accepted = AcceptedOnAll({&alpha, &beta});
    EXPECT_EQ(accepted.size(), 240u);
    for (const auto &[number, times] : accepted)
        EXPECT_EQ(times, 1) << number.toStdString();

    for (const CHost *host : {&alpha, &beta}) {
        const JobSummary whole = host->job->Summary();
        EXPECT_EQ(whole.rows, 241);
        EXPECT_EQ(whole.sent, 240);
        EXPECT_EQ(whole.skipped, 1);
    }
    const JobSummary a = alpha.job->HostSummary(), b = beta.job->HostSummary();
    EXPECT_EQ(a.sent + b.sent, 240);
    EXPECT_GT(a.sent, 0);
    EXPECT_GT(b.sent, 0);

    // Each host's table shows the other's rows by the other's name.
    int betaRowsOnAlpha = 0;
    alpha.job->List().ReadAll([&](int, const StatusRow &row) {
        if (row.Device.startsWith(QStringLiteral("beta: COM40"))) {
            ++betaRowsOnAlpha;
            EXPECT_EQ(row.Outcome, SendOutcome::Sent);
            EXPECT_EQ(row.Cell(kCurrentStatusColumn), QStringLiteral("Done (%1)").arg(row.Device));
        }
        return true;
    });
    EXPECT_EQ(betaRowsOnAlpha, b.sent);

    const std::optional<JobHeader> header = Stored(alpha.JobId());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->state, JobState::Finished);
    int sent = 0;
    for (const JobRowRecord &row : StoredRows(alpha.JobId()))
        sent += row.state == JobRowState::Sent ? 1 : 0;
    EXPECT_EQ(sent, 240);
}

// A Stop on one host stops every host: no row is taken after it, the rows
// still waiting are stopped, and nothing went out twice.
TEST_F(SharedJobTest, AStopOnOneHostStopsEveryHost)
{
    sim::SimFaults slow;
    slow.submitLatencyMs = 20;
    CHost alpha(target, 2, slow), beta(target, 2, slow);
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), Numbers(400), 0)) << alpha.error.toStdString();
    ASSERT_TRUE(beta.Prepare(QStringLiteral("beta"), {}, alpha.JobId())) << beta.error.toStdString();
    alpha.Start();
    beta.Start();
    ASSERT_TRUE(WaitFor([&] { return beta.job->HostSummary().sent >= 5; }));
    alpha.job->StopJob();
    ASSERT_TRUE(alpha.job->Wait(60000 * modem::Pacing::kTestTimeScale));
    ASSERT_TRUE(beta.job->Wait(60000 * modem::Pacing::kTestTimeScale)) << "the other host stops too";

    const auto accepted = AcceptedOnAll({&alpha, &beta});
    EXPECT_LT(accepted.size(), 400u);
    for (const auto &[number, times] : accepted)
        EXPECT_EQ(times, 1) << number.toStdString();
    const std::optional<JobHeader> header = Stored(alpha.JobId());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->state, JobState::Stopped);
    int stopped = 0;
    for (const JobRowRecord &row : StoredRows(alpha.JobId())) {
        EXPECT_NE(row.state, JobRowState::Waiting) << row.index;
        EXPECT_NE(row.state, JobRowState::HandedOver) << row.index;
        stopped += row.state == JobRowState::Stopped ? 1 : 0;
    }
    EXPECT_EQ(stopped, 400 - int(accepted.size()));
    EXPECT_EQ(beta.job->Summary().stopped, stopped);
}

// A host that took rows and then stopped answering (its connection gone, no
// renewal): once its lease has run out the rows it had on their way are
// unknown, never sent again, and the host still working finishes the rest.
TEST_F(SharedJobTest, ARowsOfAHostWhoseLeaseRanOutBecomeUnknownAndTheOthersFinish)
{
    CHost alpha(target, 2);
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), Numbers(60), 0, TestSharePacing(1500)))
        << alpha.error.toStdString();
    {
        // The host that dies: it joins, takes three rows, and is never heard of again.
        QString error;
        auto dead = CPgJobStore::Open(target, &error);
        ASSERT_TRUE(dead) << error.toStdString();
        const std::optional<qint64> host =
            dead->JoinHost(alpha.JobId(), QStringLiteral("gamma"), {QStringLiteral("COM7 - Modem")}, 300, &error);
        ASSERT_TRUE(host) << error.toStdString();
        for (int i = 0; i < 3; ++i) {
            int index = -1;
            ASSERT_EQ(dead->ClaimNext(alpha.JobId(), *host, 0, 7, 1, &index, &error), ClaimOutcome::Claimed)
                << error.toStdString();
        }
    }
    alpha.Start();
    ASSERT_TRUE(EndOfAll({&alpha}, [&] { return StoredRows(alpha.JobId()); }));

    const JobSummary whole = alpha.job->Summary();
    EXPECT_EQ(whole.sent, 57);
    EXPECT_EQ(whole.unknown, 3);
    const auto accepted = alpha.ports.Accepted();
    int sent = 0;
    for (const auto &[number, times] : accepted) {
        EXPECT_LE(times, 1) << number.toStdString();
        sent += times;
    }
    EXPECT_EQ(sent, 57);
    int unknown = 0;
    for (const JobRowRecord &row : StoredRows(alpha.JobId()))
        if (row.state == JobRowState::Unknown) {
            ++unknown;
            EXPECT_EQ(row.lastError, HostLeftBeforeVerdictText());
            EXPECT_EQ(accepted.count(row.number) ? accepted.at(row.number) : 0, 0) << "never sent again";
        }
    EXPECT_EQ(unknown, 3);
    EXPECT_EQ(Stored(alpha.JobId())->state, JobState::Finished);
}

// A host joining a job well under way sees the rows already done and takes
// only those still waiting.
TEST_F(SharedJobTest, AHostJoiningLateTakesOnlyWhatStillWaits)
{
    sim::SimFaults slow;
    slow.submitLatencyMs = 10;
    CHost alpha(target, 1, slow), beta(target, 2);
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), Numbers(150), 0)) << alpha.error.toStdString();
    alpha.Start();
    ASSERT_TRUE(WaitFor([&] { return alpha.job->HostSummary().sent >= 10; }));
    ASSERT_TRUE(beta.Prepare(QStringLiteral("beta"), {}, alpha.JobId())) << beta.error.toStdString();
    beta.Start();
    ASSERT_TRUE(EndOfAll({&alpha, &beta}, [&] { return StoredRows(alpha.JobId()); }));

    const auto accepted = AcceptedOnAll({&alpha, &beta});
    EXPECT_EQ(accepted.size(), 150u);
    for (const auto &[number, times] : accepted)
        EXPECT_EQ(times, 1) << number.toStdString();
    EXPECT_EQ(beta.job->Summary().sent, 150);
    EXPECT_EQ(alpha.job->Summary().sent, 150);
    EXPECT_EQ(alpha.job->HostSummary().sent + beta.job->HostSummary().sent, 150);
}

// A number every modem refuses is tried once and twice more in retry passes,
// by whichever host: three hand-overs in all, then refused for good; the job
// still ends.
TEST_F(SharedJobTest, RetriesAreCountedAcrossHosts)
{
    const QList<messages::RecipientRow> rows = Numbers(40);
    sim::SimFaults refuse;
    refuse.errorForNumber.insert(rows[7].Number, QStringLiteral("+CMS ERROR: 500"));
    CHost alpha(target, 2, refuse), beta(target, 2, refuse);
    alpha.options.RetryAttempts = 2;
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), rows, 0)) << alpha.error.toStdString();
    ASSERT_TRUE(beta.Prepare(QStringLiteral("beta"), {}, alpha.JobId())) << beta.error.toStdString();
    alpha.Start();
    beta.Start();
    ASSERT_TRUE(EndOfAll({&alpha, &beta}, [&] { return StoredRows(alpha.JobId()); }));

    int tries = 0;
    for (const CHost *host : {&alpha, &beta})
        for (const auto &server : host->ports.servers)
            for (const sim::SimSubmission &s : server->Refused())
                tries += s.destination == rows[7].Number ? 1 : 0;
    EXPECT_EQ(tries, 3);
    for (const JobRowRecord &row : StoredRows(alpha.JobId())) {
        if (row.index == 7) {
            EXPECT_EQ(row.state, JobRowState::Refused);
            EXPECT_EQ(row.attempts, 3);
        } else {
            EXPECT_EQ(row.state, JobRowState::Sent) << row.index;
        }
    }
    for (CHost *host : {&alpha, &beta}) {
        EXPECT_EQ(host->job->Summary().failed, 1);
        host->job->List().ReadAll([&](int i, const StatusRow &r) {
            if (i == 7)
                EXPECT_EQ(r.Outcome, SendOutcome::Refused) << "stage " << int(r.Stage) << " host " << r.HostId
                                                           << " retries " << r.Retries << " pass "
                                                           << host->ports.state.RetryPass.load();
            return true;
        });
    }
}

// The database goes away in the middle of the job: the host takes no more
// rows, the messages it had handed over finish and keep their verdicts here
// (the store's failure is told), and every message that went out had its
// hand-over committed before.
TEST_F(SharedJobTest, ADatabaseThatGoesAwayStopsTheHostAndNothingGoesOutUnrecorded)
{
    sim::SimFaults slow;
    slow.submitLatencyMs = 10;
    CHost alpha(target, 2, slow);
    ASSERT_TRUE(alpha.Prepare(QStringLiteral("alpha"), Numbers(300), 0)) << alpha.error.toStdString();
    alpha.Start();
    ASSERT_TRUE(WaitFor([&] { return alpha.job->HostSummary().sent >= 10; }));

    // As a superuser: no new connection to the job's database, and the host's own is cut.
    const QString database = target.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
    const auto run = [&](const QString &sql) {
        PGconn *conn = PQconnectdb(s_cluster->ConnInfo(QStringLiteral("postgres")).toUtf8().constData());
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        PQfinish(conn);
        return ok;
    };
    ASSERT_TRUE(run(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database)));
    ASSERT_TRUE(run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                        .arg(database)));
    ASSERT_TRUE(alpha.job->Wait(60000 * modem::Pacing::kTestTimeScale)) << "the host stops taking rows";
    EXPECT_TRUE(alpha.job->StoreError().startsWith(QStringLiteral("The job's database gave this host no further row")))
        << "the store's failure is told: " << alpha.job->StoreError().toStdString();
    ASSERT_TRUE(run(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database)));

    const auto accepted = alpha.ports.Accepted();
    int sentHere = 0;
    alpha.job->List().ReadAll([&](int, const StatusRow &row) {
        const auto found = accepted.find(row.Number);
        const int times = found == accepted.end() ? 0 : found->second;
        EXPECT_LE(times, 1) << row.Number.toStdString();
        // Every verdict the modems gave is kept here, whatever the store lacks.
        EXPECT_EQ(row.Outcome == SendOutcome::Sent, times == 1) << row.Number.toStdString();
        sentHere += times;
        return true;
    });
    EXPECT_LT(sentHere, 300);
    for (const JobRowRecord &row : StoredRows(alpha.JobId()))
        if (accepted.count(row.number) && accepted.at(row.number) == 1)
            EXPECT_TRUE(row.state == JobRowState::HandedOver || row.state == JobRowState::Sent)
                << "went out without its hand-over committed: " << row.index;
}
