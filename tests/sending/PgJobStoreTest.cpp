// What only the PostgreSQL job store has to show: the errors of a database
// it cannot reach (and that they never hold a password), the schema it makes
// and versions itself, rows of every kind going in by COPY unchanged, and a
// job shared by hosts: claims that race, leases that run out, changes made
// only against the database's state, changes pulled without a miss, a stop
// for all, and a connection that breaks under a host.
// The cases every backend passes are in JobStoreTest.cpp.

#include "PgCluster.h"
#include "sending/PgJobStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

class PgJobStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_cluster = std::make_unique<test::CPgCluster>(); }
    static void TearDownTestSuite() { s_cluster.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_cluster->ok) << s_cluster->error.toStdString();
        target = s_cluster->NewDatabase();
        ASSERT_FALSE(target.isEmpty()) << s_cluster->error.toStdString();
    }
    std::unique_ptr<CPgJobStore> Open()
    {
        QString error;
        std::unique_ptr<CPgJobStore> store = CPgJobStore::Open(target, &error);
        EXPECT_TRUE(store) << error.toStdString();
        return store;
    }
    // One statement straight through libpq: the first value of its answer.
    QString Ask(const QString &sql)
    {
        PGconn *conn = PQconnectdb(target.toUtf8().constData());
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const QString value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                                  ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                  : QString::fromUtf8(PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return value;
    }
    static inline std::unique_ptr<test::CPgCluster> s_cluster;
    QString target;
};

// A connection of its own, for what the store never does: a transaction
// left open, a schema written by hand.
class CRawConnection {
public:
    explicit CRawConnection(const QString &target) : m_conn(PQconnectdb(target.toUtf8().constData())) {}
    ~CRawConnection() { PQfinish(m_conn); }
    // Runs `sql`; the first value of its answer, or "error: ..." when it failed.
    QString Run(const QString &sql)
    {
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        QString value;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = QString::fromUtf8(PQgetvalue(result, 0, 0));
        else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            value = QStringLiteral("error: ") + QString::fromUtf8(PQerrorMessage(m_conn));
        PQclear(result);
        return value;
    }

private:
    PGconn *m_conn;
};

QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+4477009%1").arg(10000 + i), QStringLiteral("Hello %1").arg(i)});
    return rows;
}

RowChange Change(RowChange::Kind kind, int index, JobRowState state, QString words = {})
{
    RowChange change;
    change.kind = kind;
    change.index = index;
    change.state = state;
    change.device = 400;
    change.error = std::move(words);
    change.atMs = QDateTime::currentMSecsSinceEpoch();
    return change;
}

// Long enough never to run out while a test runs; a short one runs out at once.
constexpr int kLongLeaseMs = 600000;
constexpr int kShortLeaseMs = 1;

JobHeader Header()
{
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("test");
    header.devices = QStringList{QStringLiteral("COM400 - SimModem 1")};
    return header;
}

} // namespace

// A database that cannot be had gives one readable error that names where it
// looked, and never the password it was given.
TEST_F(PgJobStoreTest, UnreachableDatabaseGivesAClearErrorWithoutThePassword)
{
    const QString secret = QStringLiteral("Sesame-4711");
    struct Case {
        const char *name;
        QString target;
        const char *names; // a part of the error that says where or why
    } cases[] = {
        {"no server at the socket", QStringLiteral("host=/nonexistent/velmo port=5432 dbname=jobs user=velmo password=%1").arg(secret),
         "/nonexistent/velmo"},
        {"a URI with the password in it", QStringLiteral("postgresql://velmo:%1@/jobs?host=/nonexistent/velmo").arg(secret),
         "dbname=jobs"},
        {"a connection string libpq cannot read", QStringLiteral("host=/nonexistent/velmo password=%1 dbname='jobs").arg(secret),
         "cannot be read"},
        {"a service the service file does not have", QStringLiteral("velmo-no-such-service"), "velmo-no-such-service"},
        {"a database the server does not have",
         s_cluster->ConnInfo(QStringLiteral("no_such_database")) + QStringLiteral(" password=%1").arg(secret),
         "no_such_database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(CPgJobStore::Open(c.target, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot reach the job database"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.names))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
    }
}

// The program makes its tables itself, once, even when two open a new
// database at the same moment; a database written by a newer program is
// refused rather than misread.
TEST_F(PgJobStoreTest, SchemaIsMadeOnceAndVersioned)
{
    std::unique_ptr<CPgJobStore> stores[2];
    QString errors[2];
    {
        std::thread first([&] { stores[0] = CPgJobStore::Open(target, &errors[0]); });
        stores[1] = CPgJobStore::Open(target, &errors[1]);
        first.join();
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stores[i]) << errors[i].toStdString();
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) || ':' || MAX(version) FROM velmo_store_version")),
              QStringLiteral("1:%1").arg(CPgJobStore::SchemaVersion()));
    // A job made by one is seen by the other: the same tables.
    QString error;
    const std::optional<qint64> job = stores[0]->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    EXPECT_EQ(stores[1]->LoadRows(*job, &error).size(), 1u);

    Ask(QStringLiteral("UPDATE velmo_store_version SET version = version + 1 RETURNING version"));
    EXPECT_FALSE(CPgJobStore::Open(target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer version"))) << error.toStdString();
}

// Rows go in by COPY: every character its text format gives a meaning to
// comes back as it went in, in a job large enough to take several chunks.
TEST_F(PgJobStoreTest, RowsOfEveryKindComeBackUnchanged)
{
    const QStringList awkward = {
        QStringLiteral("plain"),       QStringLiteral("tab\there"),        QStringLiteral("back\\slash \\N"),
        QStringLiteral("line\nbreak"), QStringLiteral("carriage\rreturn"), QStringLiteral("Ünïcode ✓ 😀"),
        QString(),                     QStringLiteral("'quote' \"double\""),
    };
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), awkward[i % awkward.size()]});
    auto store = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(), rows, &error);
    ASSERT_TRUE(job) << error.toStdString();
    const std::vector<JobRowRecord> back = store->LoadRows(*job, &error);
    ASSERT_EQ(back.size(), std::size_t(rows.size())) << error.toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(back[std::size_t(i)].index, i);
        ASSERT_EQ(back[std::size_t(i)].number, rows[i].Number);
        ASSERT_EQ(back[std::size_t(i)].message, rows[i].Message) << "row " << i;
        ASSERT_EQ(back[std::size_t(i)].state, JobRowState::Waiting);
    }
    EXPECT_EQ(store->LoadJob(*job, nullptr)->rowCount, 20000);
}

// A job held by a process cannot be deleted from another; once it is let go
// it can, with all its rows.
TEST_F(PgJobStoreTest, HeldJobIsNotDeleted)
{
    auto holder = CPgJobStore::Open(target, nullptr);
    auto other = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(holder && other);
    QString error;
    const std::optional<qint64> job =
        holder->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job);
    ASSERT_TRUE(holder->Claim(*job, &error)) << error.toStdString();
    EXPECT_FALSE(other->DeleteJob(*job, &error));
    EXPECT_FALSE(error.isEmpty());
    holder->Release(*job);
    EXPECT_TRUE(other->Claim(*job, &error)) << "a released job is free";
    other->Release(*job);
    EXPECT_TRUE(other->DeleteJob(*job, &error)) << error.toStdString();
    EXPECT_TRUE(other->ListJobs(nullptr).empty());
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) FROM velmo_job_rows")), QStringLiteral("0"));
}

// A process that dies holding a job (SIGKILL: no destructor runs) lets it go:
// the server ends its session, and with it the lock; the listing then shows
// the job left, not held.
TEST_F(PgJobStoreTest, JobOfAKilledProcessIsFree)
{
    auto store = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job =
        store->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QByteArray conninfo = target.toUtf8();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the job through its own store until it is killed.
        auto holder = CPgJobStore::Open(QString::fromUtf8(conninfo), nullptr);
        const char held = holder && holder->Claim(*job, nullptr) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(store->Claim(*job, &error));
    EXPECT_TRUE(store->ListJobs(nullptr).at(0).runningElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The server notices the closed socket on its own time: wait for that.
    const QDeadlineTimer bound(30000 * modem::Pacing::kTestTimeScale);
    while (store->ListJobs(nullptr).at(0).runningElsewhere && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(modem::Pacing::ForTests().directPollMs));
    EXPECT_FALSE(store->ListJobs(nullptr).at(0).runningElsewhere);
    EXPECT_TRUE(store->Claim(*job, &error)) << error.toStdString();
}

// Four hosts, each through its own connection, take rows of one job as fast
// as they can: every row is handed over exactly once, each host gets its rows
// in the job's order, a row handed over as often as allowed is not taken,
// and when none is left each hears so. A higher limit then takes those rows,
// from the place asked.
TEST_F(PgJobStoreTest, RacingClaimsHandEveryRowOverOnce)
{
    constexpr int kRows = 2000, kHosts = 4;
    auto setup = Open();
    ASSERT_TRUE(setup);
    QString error;
    const std::optional<qint64> job = setup->CreateJob(Header(), Numbers(kRows), &error);
    ASSERT_TRUE(job) << error.toStdString();
    // Every 7th row was handed over once already, refused and put back.
    std::vector<RowChange> retried;
    for (int i = 0; i < kRows; i += 7) {
        retried.push_back(Change(RowChange::Kind::HandOver, i, JobRowState::HandedOver));
        retried.push_back(Change(RowChange::Kind::Settle, i, JobRowState::Refused, QStringLiteral("38")));
        retried.push_back(Change(RowChange::Kind::Reset, i, JobRowState::Waiting));
    }
    ASSERT_TRUE(setup->Apply(*job, retried, std::nullopt, std::nullopt, &error)) << error.toStdString();

    struct Claimer {
        std::unique_ptr<CPgJobStore> store;
        qint64 host = 0;
        std::vector<int> taken;
        std::vector<ClaimOutcome> ends; // what made it stop
    };
    Claimer claimers[kHosts];
    for (int h = 0; h < kHosts; ++h) {
        claimers[h].store = Open();
        ASSERT_TRUE(claimers[h].store);
        const std::optional<qint64> host = claimers[h].store->JoinHost(
            *job, QStringLiteral("host%1").arg(h), {QStringLiteral("COM%1").arg(h)}, kLongLeaseMs, &error);
        ASSERT_TRUE(host) << error.toStdString();
        claimers[h].host = *host;
    }
    {
        std::vector<std::thread> threads;
        for (Claimer &c : claimers)
            threads.emplace_back([&c, &job] {
                for (;;) {
                    int index = -1;
                    const ClaimOutcome outcome = c.store->ClaimNext(*job, c.host, 0, 400, 1, &index, nullptr);
                    if (outcome != ClaimOutcome::Claimed) {
                        c.ends.push_back(outcome);
                        return;
                    }
                    c.taken.push_back(index);
                }
            });
        for (std::thread &t : threads)
            t.join();
    }
    std::vector<int> all;
    std::map<int, qint64> holder;
    for (const Claimer &c : claimers) {
        EXPECT_EQ(c.ends, std::vector<ClaimOutcome>{ClaimOutcome::NoneWaiting});
        EXPECT_TRUE(std::is_sorted(c.taken.begin(), c.taken.end())) << "each host takes in the job's order";
        EXPECT_FALSE(c.taken.empty()) << "every host got rows";
        all.insert(all.end(), c.taken.begin(), c.taken.end());
        for (int index : c.taken)
            holder[index] = c.host;
    }
    std::sort(all.begin(), all.end());
    std::vector<int> expected;
    for (int i = 0; i < kRows; ++i)
        if (i % 7 != 0)
            expected.push_back(i);
    EXPECT_EQ(all, expected) << "each row once; none handed over as often as allowed";
    const std::vector<JobRowRecord> rows = setup->LoadRows(*job, &error);
    ASSERT_EQ(rows.size(), std::size_t(kRows));
    for (const JobRowRecord &row : rows) {
        if (row.index % 7 == 0) {
            ASSERT_EQ(row.state, JobRowState::Waiting) << row.index;
            ASSERT_EQ(row.attempts, 1) << row.index;
        } else {
            ASSERT_EQ(row.state, JobRowState::HandedOver) << row.index;
            ASSERT_EQ(row.attempts, 1) << row.index;
            ASSERT_EQ(row.host, holder[row.index]) << row.index;
            ASSERT_GT(row.handedOverMs, 0) << row.index;
        }
    }
    // A second hand-over allowed: those rows come, from the place asked on.
    std::vector<int> second;
    for (int index = 0;;) {
        const ClaimOutcome outcome = claimers[0].store->ClaimNext(*job, claimers[0].host, 1000, 401, 2, &index, &error);
        if (outcome != ClaimOutcome::Claimed) {
            EXPECT_EQ(outcome, ClaimOutcome::NoneWaiting) << error.toStdString();
            break;
        }
        second.push_back(index);
    }
    std::vector<int> expectedSecond;
    for (int i = 1001; i < kRows; i += 7)
        expectedSecond.push_back(i);
    EXPECT_EQ(second, expectedSecond);
}

// A host that stops renewing (it crashed, or lost its network) is gone once
// its lease ran out: the rows it had on their way become unknown (they may
// have gone out), its settled rows and the others' rows stay as they are.
// Two hosts expiring it at the same moment change each row once. Whatever it
// writes afterwards is refused, and it takes nothing more.
TEST_F(PgJobStoreTest, HostWhoseLeaseRanOutIsGone)
{
    auto a = Open(), b = Open(), c = Open();
    ASSERT_TRUE(a && b && c);
    QString error;
    const std::optional<qint64> job = a->CreateJob(Header(), Numbers(6), &error);
    ASSERT_TRUE(job) << error.toStdString();
    const std::optional<qint64> hostA = a->JoinHost(*job, QStringLiteral("hostA"), {QStringLiteral("COM7")},
                                                    kShortLeaseMs, &error);
    const std::optional<qint64> hostB = b->JoinHost(*job, QStringLiteral("hostB"), {QStringLiteral("COM8")},
                                                    kLongLeaseMs, &error);
    const std::optional<qint64> hostC = c->JoinHost(*job, QStringLiteral("hostC"), {}, kLongLeaseMs, &error);
    ASSERT_TRUE(hostA && hostB && hostC) << error.toStdString();
    int index = -1;
    for (int expected : {0, 1, 2}) {
        ASSERT_EQ(a->ClaimNext(*job, *hostA, 0, 407, 3, &index, &error), ClaimOutcome::Claimed) << error.toStdString();
        ASSERT_EQ(index, expected);
    }
    ASSERT_TRUE(a->Apply(*job, {Change(RowChange::Kind::Settle, 0, JobRowState::Sent)}, std::nullopt, std::nullopt,
                         &error));
    ASSERT_EQ(b->ClaimNext(*job, *hostB, 0, 408, 3, &index, &error), ClaimOutcome::Claimed);
    ASSERT_EQ(index, 3);

    const QString words = QStringLiteral("hostA stopped answering: may have been sent");
    std::atomic<int> changed{0};
    std::atomic<bool> failed{false};
    const auto expire = [&](CPgJobStore &store) {
        const QDeadlineTimer bound(30000 * modem::Pacing::kTestTimeScale);
        while (changed < 2 && !failed && !bound.hasExpired()) {
            QString why;
            const int n = store.ExpireHosts(*job, words, &why);
            if (n < 0)
                failed = true;
            else
                changed += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(modem::Pacing::ForTests().directPollMs));
        }
    };
    {
        std::thread other([&] { expire(*c); });
        expire(*b);
        other.join();
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(b->ExpireHosts(*job, words, &error), 0) << "nothing is left to expire";
    EXPECT_EQ(changed, 2) << "each of hostA's rows on their way changed once";

    using S = JobRowState;
    const std::vector<JobRowRecord> rows = b->LoadRows(*job, &error);
    ASSERT_EQ(rows.size(), 6u);
    const S states[] = {S::Sent, S::Unknown, S::Unknown, S::HandedOver, S::Waiting, S::Waiting};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[std::size_t(i)].state, states[i]) << "row " << i;
    EXPECT_EQ(rows[1].lastError, words);
    EXPECT_EQ(rows[3].host, *hostB);
    EXPECT_EQ(rows[4].attempts, 0);

    // hostA comes back: its late verdict, its lease and its next claim are refused.
    EXPECT_FALSE(a->Apply(*job, {Change(RowChange::Kind::Settle, 1, S::Sent)}, std::nullopt, std::nullopt, &error));
    EXPECT_EQ(error, CPgJobStore::LeaseRanOutText(*job));
    EXPECT_EQ(b->LoadRows(*job, nullptr)[1].state, S::Unknown);
    error.clear();
    EXPECT_FALSE(a->RenewLease(*job, *hostA, kLongLeaseMs, &error));
    EXPECT_EQ(error, QStringLiteral("This host's lease on job %1 ran out; the other hosts have taken over its rows.")
                         .arg(*job));
    EXPECT_EQ(a->ClaimNext(*job, *hostA, 0, 407, 3, &index, &error), ClaimOutcome::HostGone);
    EXPECT_TRUE(b->RenewLease(*job, *hostB, kLongLeaseMs, &error)) << error.toStdString();

    SharedJobChanges changes;
    QByteArray cursor;
    ASSERT_TRUE(c->PullChanges(*job, &cursor, &changes, &error)) << error.toStdString();
    ASSERT_EQ(changes.hosts.size(), 3u);
    EXPECT_EQ(changes.hosts[0].name, QStringLiteral("hostA"));
    EXPECT_EQ(changes.hosts[0].devices, QStringList{QStringLiteral("COM7")});
    EXPECT_TRUE(changes.hosts[0].gone);
    EXPECT_FALSE(changes.hosts[1].gone);
}

// Every change is made against the row's state in the database, not against
// a host's copy: what another host decided first stands, and a row on its
// way is settled only by the host that holds it. Refused changes are dropped
// without an error, as the journal drops them.
TEST_F(PgJobStoreTest, ChangesAreMadeOnlyAgainstTheDatabasesState)
{
    using S = JobRowState;
    using K = RowChange::Kind;
    struct Step {
        char who;  // 'a' or 'b'
        int kind;  // 0: claim, else a RowChange::Kind + 1
        S state;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        S state;       // the row's state at the end
        char holder;   // the host it was last handed to
        int attempts;
    } cases[] = {
        {"a sent row is not put back by another host",
         {{'a', 0, S::HandedOver}, {'a', int(K::Settle) + 1, S::Sent}, {'b', int(K::Reset) + 1, S::Waiting}},
         S::Sent, 'a', 1},
        {"a refusal is not overwritten by another host's verdict",
         {{'a', 0, S::HandedOver}, {'a', int(K::Settle) + 1, S::Refused}, {'b', int(K::Settle) + 1, S::Unknown}},
         S::Refused, 'a', 1},
        {"a row on its way is settled only by its host",
         {{'a', 0, S::HandedOver}, {'b', int(K::Settle) + 1, S::Sent}}, S::HandedOver, 'a', 1},
        {"its host's verdict then stands",
         {{'a', 0, S::HandedOver}, {'b', int(K::Settle) + 1, S::Failed}, {'a', int(K::Settle) + 1, S::Sent}},
         S::Sent, 'a', 1},
        {"a row on its way is not handed over again",
         {{'a', 0, S::HandedOver}, {'b', int(K::HandOver) + 1, S::HandedOver}}, S::HandedOver, 'a', 1},
        {"a late verdict on a row another host took again is dropped",
         {{'a', 0, S::HandedOver}, {'a', int(K::Settle) + 1, S::Refused}, {'b', int(K::Reset) + 1, S::Waiting},
          {'b', 0, S::HandedOver}, {'a', int(K::Settle) + 1, S::Sent}},
         S::HandedOver, 'b', 2},
    };
    auto a = Open(), b = Open();
    ASSERT_TRUE(a && b);
    // Retries left, so a refused row may come back.
    JobHeader header = Header();
    header.options.insert(QStringLiteral("retries"), 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<qint64> job = a->CreateJob(header, Numbers(1), &error);
        ASSERT_TRUE(job) << error.toStdString();
        std::map<char, std::pair<CPgJobStore *, qint64>> hosts;
        for (auto [who, store] : {std::pair{'a', a.get()}, std::pair{'b', b.get()}}) {
            const std::optional<qint64> host =
                store->JoinHost(*job, QString(QLatin1Char(who)), {}, kLongLeaseMs, &error);
            ASSERT_TRUE(host) << error.toStdString();
            hosts[who] = {store, *host};
        }
        for (const Step &step : c.steps) {
            auto [store, host] = hosts[step.who];
            if (step.kind == 0) {
                int index = -1;
                ASSERT_EQ(store->ClaimNext(*job, host, 0, 400, 5, &index, &error), ClaimOutcome::Claimed);
            } else {
                ASSERT_TRUE(store->Apply(*job, {Change(K(step.kind - 1), 0, step.state)}, std::nullopt,
                                         std::nullopt, &error))
                    << error.toStdString();
            }
        }
        const JobRowRecord row = a->LoadRows(*job, &error).at(0);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.host, hosts[c.holder].second);
        EXPECT_EQ(row.attempts, c.attempts);
        for (const auto &[who, joined] : hosts)
            joined.first->LeaveHost(*job, joined.second, false);
    }
    // Hosts report passes in any order: the job's pass only moves on.
    QString error;
    const std::optional<qint64> job = a->CreateJob(Header(), Numbers(1), &error);
    ASSERT_TRUE(job);
    ASSERT_TRUE(a->Apply(*job, {}, 2, std::nullopt, &error));
    ASSERT_TRUE(b->Apply(*job, {}, 1, std::nullopt, &error));
    EXPECT_EQ(a->LoadJob(*job, nullptr)->pass, 2);
}

// A transaction that began before a host looked and commits after is read
// the next time it looks: the cursor is the oldest transaction still open,
// not the newest change seen (which would pass over it for good).
TEST_F(PgJobStoreTest, PulledChangesMissNothingCommittedLate)
{
    auto store = Open();
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(), Numbers(3), &error);
    ASSERT_TRUE(job) << error.toStdString();
    QByteArray cursor;
    SharedJobChanges changes;
    ASSERT_TRUE(store->PullChanges(*job, &cursor, &changes, &error)) << error.toStdString();
    EXPECT_EQ(changes.rows.size(), 3u) << "the first look sees every row";
    EXPECT_EQ(changes.state, JobState::Running);
    EXPECT_FALSE(cursor.isEmpty());

    // Another host's transaction changes row 0 and stays open ...
    CRawConnection slow(target);
    ASSERT_EQ(slow.Run(QStringLiteral("BEGIN")), QString());
    ASSERT_EQ(slow.Run(QStringLiteral("UPDATE velmo_job_rows SET state = 8, changed = pg_current_xact_id() "
                                      "WHERE job = %1 AND idx = 0")
                           .arg(*job)),
              QString());
    // ... while a later one, committed at once, changes row 1.
    ASSERT_TRUE(store->Apply(*job, {Change(RowChange::Kind::Settle, 1, JobRowState::Skipped)}, 3, std::nullopt,
                             &error));
    const auto indexes = [](const SharedJobChanges &c) {
        std::vector<int> out;
        for (const SharedRowChange &row : c.rows)
            out.push_back(row.index);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(store->PullChanges(*job, &cursor, &changes, &error)) << error.toStdString();
    EXPECT_EQ(indexes(changes), std::vector<int>{1});
    EXPECT_EQ(changes.rows.at(0).state, JobRowState::Skipped);
    EXPECT_EQ(changes.pass, 3);
    ASSERT_EQ(slow.Run(QStringLiteral("COMMIT")), QString());
    ASSERT_TRUE(store->PullChanges(*job, &cursor, &changes, &error)) << error.toStdString();
    const std::vector<int> seen = indexes(changes);
    ASSERT_TRUE(std::find(seen.begin(), seen.end(), 0) != seen.end()) << "the late commit is read";
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), 2) == seen.end()) << "an unchanged row is not read again";
    for (const SharedRowChange &row : changes.rows)
        if (row.index == 0)
            EXPECT_EQ(row.state, JobRowState::NotSent);
}

// Stop from any host stops the job for all: no row is taken any more, no
// host joins. A host leaving asks the job to finish; it finishes only when it
// runs and no row of it waits or is on its way on any host.
TEST_F(PgJobStoreTest, StopIsForEveryHostAndTheLastHostFinishes)
{
    auto a = Open(), b = Open();
    ASSERT_TRUE(a && b);
    QString error;
    int index = -1;
    {
        const std::optional<qint64> job = a->CreateJob(Header(), Numbers(3), &error);
        ASSERT_TRUE(job);
        const std::optional<qint64> host = a->JoinHost(*job, QStringLiteral("a"), {}, kLongLeaseMs, &error);
        ASSERT_TRUE(host) << error.toStdString();
        ASSERT_EQ(a->ClaimNext(*job, *host, 0, 400, 1, &index, &error), ClaimOutcome::Claimed);
        ASSERT_TRUE(b->RequestStop(*job, &error)) << error.toStdString();
        EXPECT_EQ(a->ClaimNext(*job, *host, 0, 400, 1, &index, &error), ClaimOutcome::NoneWaiting);
        EXPECT_FALSE(b->JoinHost(*job, QStringLiteral("b"), {}, kLongLeaseMs, &error));
        EXPECT_EQ(error, QStringLiteral("Job %1 has ended (stopped); no host can join it.").arg(*job));
        QByteArray cursor;
        SharedJobChanges changes;
        ASSERT_TRUE(a->PullChanges(*job, &cursor, &changes, &error));
        EXPECT_EQ(changes.state, JobState::Stopped);
        a->LeaveHost(*job, *host, true);
        EXPECT_EQ(b->LoadJob(*job, nullptr)->state, JobState::Stopped) << "a stopped job does not finish";
        const JobRowRecord left = b->LoadRows(*job, nullptr).at(0);
        EXPECT_EQ(left.state, JobRowState::Unknown) << "a row its host left on its way";
        EXPECT_EQ(left.lastError, EndedBeforeVerdictText());
    }
    struct Case {
        const char *name;
        int claimed, settled; // of 2 rows, by a; b holds one more when `othersOnTheirWay`
        bool othersOnTheirWay;
        JobState state;
    } cases[] = {
        {"every row settled", 2, 2, false, JobState::Finished},
        {"a row still waits", 1, 1, false, JobState::Running},
        {"another host's row is on its way", 1, 1, true, JobState::Running},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<qint64> job = a->CreateJob(Header(), Numbers(2), &error);
        ASSERT_TRUE(job);
        const std::optional<qint64> hostA = a->JoinHost(*job, QStringLiteral("a"), {}, kLongLeaseMs, &error);
        const std::optional<qint64> hostB = b->JoinHost(*job, QStringLiteral("b"), {}, kLongLeaseMs, &error);
        ASSERT_TRUE(hostA && hostB);
        for (int i = 0; i < c.claimed; ++i)
            ASSERT_EQ(a->ClaimNext(*job, *hostA, 0, 400, 1, &index, &error), ClaimOutcome::Claimed);
        if (c.othersOnTheirWay)
            ASSERT_EQ(b->ClaimNext(*job, *hostB, 0, 401, 1, &index, &error), ClaimOutcome::Claimed);
        for (int i = 0; i < c.settled; ++i)
            ASSERT_TRUE(a->Apply(*job, {Change(RowChange::Kind::Settle, i, JobRowState::Sent)}, std::nullopt,
                                 std::nullopt, &error));
        a->LeaveHost(*job, *hostA, true);
        EXPECT_EQ(b->LoadJob(*job, nullptr)->state, c.state);
        b->LeaveHost(*job, *hostB, false);
    }
}

// Hosts working a job hold it: a lone process cannot resume it, nor anyone
// delete it, and the listing shows it held; once they left it is free.
TEST_F(PgJobStoreTest, JobWorkedByHostsIsHeld)
{
    auto a = Open(), b = Open(), lone = Open();
    ASSERT_TRUE(a && b && lone);
    QString error;
    const std::optional<qint64> job = a->CreateJob(Header(), Numbers(2), &error);
    ASSERT_TRUE(job);
    const std::optional<qint64> hostA = a->JoinHost(*job, QStringLiteral("a"), {}, kLongLeaseMs, &error);
    const std::optional<qint64> hostB = b->JoinHost(*job, QStringLiteral("b"), {}, kLongLeaseMs, &error);
    ASSERT_TRUE(hostA && hostB) << "hosts share a job";
    EXPECT_FALSE(lone->Claim(*job, &error));
    EXPECT_FALSE(lone->DeleteJob(*job, &error));
    EXPECT_TRUE(lone->ListJobs(nullptr).at(0).runningElsewhere);
    a->LeaveHost(*job, *hostA, false);
    EXPECT_FALSE(lone->Claim(*job, &error)) << "one host still works it";
    b->LeaveHost(*job, *hostB, false);
    EXPECT_FALSE(lone->ListJobs(nullptr).at(0).runningElsewhere);
    ASSERT_TRUE(lone->Claim(*job, &error)) << error.toStdString();
    EXPECT_FALSE(a->JoinHost(*job, QStringLiteral("a"), {}, kLongLeaseMs, &error)) << "a lone process holds it";
    EXPECT_EQ(error, QStringLiteral("Job %1 is being sent by another process.").arg(*job));
}

// A database the previous version of the program wrote: opening it adds what
// sharing needs and leaves every job as it was; its rows are then shared
// like new ones.
TEST_F(PgJobStoreTest, FirstVersionDatabaseIsMigrated)
{
    {
        CRawConnection old(target);
        const QString made = old.Run(QStringLiteral(R"(
CREATE TABLE velmo_store_version(version INTEGER NOT NULL);
INSERT INTO velmo_store_version VALUES (1);
CREATE TABLE velmo_jobs(
  id BIGSERIAL PRIMARY KEY, created_ms BIGINT NOT NULL, origin TEXT NOT NULL, options TEXT NOT NULL,
  devices TEXT NOT NULL, message TEXT NOT NULL, pass INTEGER NOT NULL DEFAULT 0, state SMALLINT NOT NULL,
  row_count INTEGER NOT NULL);
CREATE TABLE velmo_job_rows(
  job BIGINT NOT NULL REFERENCES velmo_jobs(id) ON DELETE CASCADE, idx INTEGER NOT NULL, number TEXT NOT NULL,
  message TEXT NOT NULL, state SMALLINT NOT NULL DEFAULT 0, device INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '', parts INTEGER NOT NULL DEFAULT 0,
  refs TEXT NOT NULL DEFAULT '', handed_over_ms BIGINT NOT NULL DEFAULT 0, settled_ms BIGINT NOT NULL DEFAULT 0,
  recorded BOOLEAN NOT NULL DEFAULT FALSE, PRIMARY KEY(job, idx));
INSERT INTO velmo_jobs(created_ms, origin, options, devices, message, pass, state, row_count)
  VALUES (1700000000000, 'velmo-cli', '{"retries":1}', 'COM7 - SimModem', '{}', 1, 0, 3);
INSERT INTO velmo_job_rows(job, idx, number, message, state, device, attempts, last_error, parts, recorded)
  VALUES (1, 0, '+447700900001', 'Hi', 2, 7, 1, '', 1, TRUE),
         (1, 1, '+447700900002', 'Hi', 3, 7, 1, 'Error : +CMS ERROR: 38', 0, FALSE),
         (1, 2, '+447700900003', 'Hi', 0, 0, 0, '', 0, FALSE);
)"));
        ASSERT_EQ(made, QString());
    }
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(Ask(QStringLiteral("SELECT version FROM velmo_store_version")),
              QString::number(CPgJobStore::SchemaVersion()));
    QString error;
    const std::optional<JobHeader> header = store->LoadJob(1, &error);
    ASSERT_TRUE(header) << error.toStdString();
    EXPECT_EQ(header->pass, 1);
    EXPECT_EQ(header->options.value("retries").toInt(), 1);
    EXPECT_EQ(header->devices, QStringList{QStringLiteral("COM7 - SimModem")});
    const std::vector<JobRowRecord> rows = store->LoadRows(1, &error);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].state, JobRowState::Sent);
    EXPECT_TRUE(rows[0].recorded);
    EXPECT_EQ(rows[1].lastError, QStringLiteral("Error : +CMS ERROR: 38"));
    for (const JobRowRecord &row : rows)
        EXPECT_EQ(row.host, 0);
    const std::optional<qint64> host = store->JoinHost(1, QStringLiteral("a"), {}, kLongLeaseMs, &error);
    ASSERT_TRUE(host) << error.toStdString();
    int index = -1;
    EXPECT_EQ(store->ClaimNext(1, *host, 0, 400, 1, &index, &error), ClaimOutcome::Claimed) << error.toStdString();
    EXPECT_EQ(index, 2);
    QByteArray cursor;
    SharedJobChanges changes;
    ASSERT_TRUE(store->PullChanges(1, &cursor, &changes, &error)) << error.toStdString();
    EXPECT_EQ(changes.rows.size(), 3u);
    // The new job gets the next id: the sequence came through.
    EXPECT_EQ(store->CreateJob(Header(), Numbers(1), &error), std::optional<qint64>(2));
}

// The server ends the host's session (a restart, a network that dropped the
// connection): the next call resets the connection and goes on. A claim that
// broke may have been committed unheard: the row the host holds and its
// devices were never given goes back to waiting before the claim is made
// again, and the rows on their way stay theirs. The job stays held by the host.
TEST_F(PgJobStoreTest, BrokenConnectionIsResetOnce)
{
    auto store = Open();
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(), Numbers(4), &error);
    ASSERT_TRUE(job);
    const std::optional<qint64> host = store->JoinHost(*job, QStringLiteral("a"), {}, kLongLeaseMs, &error);
    ASSERT_TRUE(host);
    CRawConnection admin(target);
    const auto breakSessions = [&] {
        const QString ended = admin.Run(QStringLiteral(
            "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = 'velmo' "
            "AND datname = current_database()"));
        ASSERT_EQ(ended, QStringLiteral("1"));
        // The session ends on the server's time: wait for that.
        const QDeadlineTimer bound(30000 * modem::Pacing::kTestTimeScale);
        while (admin.Run(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'velmo' "
                                        "AND datname = current_database()"))
                   != QStringLiteral("0")
               && !bound.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(modem::Pacing::ForTests().directPollMs));
    };
    int index = -1;
    ASSERT_EQ(store->ClaimNext(*job, *host, 0, 400, 1, &index, &error), ClaimOutcome::Claimed);
    ASSERT_EQ(index, 0);
    // Row 1 as a claim leaves it when its answer is lost with the connection.
    ASSERT_EQ(admin.Run(QStringLiteral("UPDATE velmo_job_rows SET state = 1, host = %1, attempts = attempts + 1 "
                                       "WHERE job = %2 AND idx = 1")
                            .arg(*host)
                            .arg(*job)),
              QString());
    breakSessions();
    EXPECT_EQ(store->ClaimNext(*job, *host, 0, 400, 1, &index, &error), ClaimOutcome::Claimed)
        << error.toStdString();
    EXPECT_EQ(index, 1) << "the row taken unheard was given back, and taken again";
    {
        const std::vector<JobRowRecord> rows = store->LoadRows(*job, &error);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].state, JobRowState::HandedOver) << "a row on its way stays its device's";
        EXPECT_EQ(rows[1].state, JobRowState::HandedOver);
        EXPECT_EQ(rows[1].attempts, 1) << "a hand-over nothing was sent for does not count";
        EXPECT_EQ(rows[2].state, JobRowState::Waiting);
    }

    breakSessions();
    EXPECT_TRUE(store->Apply(*job, {Change(RowChange::Kind::Settle, 0, JobRowState::Sent)}, std::nullopt,
                             std::nullopt, &error))
        << error.toStdString();
    breakSessions();
    EXPECT_TRUE(store->RenewLease(*job, *host, kLongLeaseMs, &error)) << error.toStdString();
    auto lone = Open();
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->LoadRows(*job, nullptr).at(0).state, JobRowState::Sent);
    EXPECT_FALSE(lone->Claim(*job, &error)) << "the host's hold was taken again";
}

// The least rights a host needs, as the manual sets them up: an owner role
// makes the tables once; a role that owns nothing and may create nothing
// then works a shared job through them. Before the owner made them, that
// role is refused with the database's reason.
TEST_F(PgJobStoreTest, ARoleWithTheLeastRightsWorksAStoreItsOwnerMade)
{
    const auto run = [&](const QString &database, const QString &sql) {
        PGconn *conn = PQconnectdb(s_cluster->ConnInfo(database).toUtf8().constData());
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const QString error = PQresultStatus(result) == PGRES_COMMAND_OK ? QString()
                                                                          : QString::fromUtf8(PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return error;
    };
    for (const char *sql : {"CREATE ROLE least_owner LOGIN", "CREATE ROLE least_sender LOGIN",
                            "CREATE DATABASE least OWNER least_owner", "REVOKE ALL ON DATABASE least FROM PUBLIC",
                            "GRANT CONNECT ON DATABASE least TO least_sender, least_owner"})
        ASSERT_EQ(run(QStringLiteral("postgres"), QString::fromLatin1(sql)), QString()) << sql;
    ASSERT_EQ(run(QStringLiteral("least"),
                  QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
                                 "GRANT CREATE, USAGE ON SCHEMA public TO least_owner; "
                                 "GRANT USAGE ON SCHEMA public TO least_sender; "
                                 "ALTER DEFAULT PRIVILEGES FOR ROLE least_owner IN SCHEMA public "
                                 "GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO least_sender; "
                                 "ALTER DEFAULT PRIVILEGES FOR ROLE least_owner IN SCHEMA public "
                                 "GRANT USAGE ON SEQUENCES TO least_sender;")),
              QString());
    const QString asSender = s_cluster->ConnInfo(QStringLiteral("least")).replace(
        QStringLiteral("user=%1").arg(test::CPgCluster::Role()), QStringLiteral("user=least_sender"));
    const QString asOwner = s_cluster->ConnInfo(QStringLiteral("least")).replace(
        QStringLiteral("user=%1").arg(test::CPgCluster::Role()), QStringLiteral("user=least_owner"));

    QString error;
    EXPECT_FALSE(CPgJobStore::Open(asSender, &error)) << "it may not make the tables";
    EXPECT_TRUE(error.contains(QStringLiteral("permission denied"))) << error.toStdString();
    ASSERT_TRUE(CPgJobStore::Open(asOwner, &error)) << error.toStdString();

    auto store = CPgJobStore::Open(asSender, &error);
    ASSERT_TRUE(store) << error.toStdString();
    const std::optional<qint64> job = store->CreateJob(Header(), {{"+447700900001", "a"}, {"+447700900002", "b"}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    const std::optional<qint64> host = store->JoinHost(*job, QStringLiteral("h"), {QStringLiteral("COM400 - M")}, 60000, &error);
    ASSERT_TRUE(host) << error.toStdString();
    int index = -1;
    ASSERT_EQ(store->ClaimNext(*job, *host, 0, 400, 1, &index, &error), ClaimOutcome::Claimed) << error.toStdString();
    RowChange sent;
    sent.kind = RowChange::Kind::Settle;
    sent.index = index;
    sent.state = JobRowState::Sent;
    ASSERT_TRUE(store->Apply(*job, {sent}, std::nullopt, std::nullopt, &error)) << error.toStdString();
    QByteArray cursor;
    SharedJobChanges changes;
    ASSERT_TRUE(store->PullChanges(*job, &cursor, &changes, &error)) << error.toStdString();
    EXPECT_EQ(changes.rows.size(), 2u);
    EXPECT_GE(store->ExpireHosts(*job, QStringLiteral("gone"), &error), 0) << error.toStdString();
    ASSERT_TRUE(store->RenewLease(*job, *host, 60000, &error)) << error.toStdString();
    store->LeaveHost(*job, *host, false);
    EXPECT_TRUE(store->DeleteJob(*job, &error)) << error.toStdString();
}

