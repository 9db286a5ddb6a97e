// A job shared through PostgreSQL: how fast hosts take rows (each claim one
// committed transaction), with 1 and 4 connections racing, in a fresh job
// and deep into a large one; and how much room a large job takes. Against
// the tests' private cluster (Unix socket, fsync off: the figures are the
// database's work, not a disk's flush).

#include "../tests/sending/PgCluster.h"
#include "sending/PgJobStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace velmo;
using namespace velmo::sending;

namespace {

test::CPgCluster &Cluster()
{
    static test::CPgCluster cluster;
    return cluster;
}

// A number of 11 digits and a message of 60 characters, as a typical list has.
QList<messages::RecipientRow> Rows(int count)
{
    QList<messages::RecipientRow> rows;
    rows.reserve(count);
    const QString message = QStringLiteral("Your appointment is on Tuesday at 10:30. Reply STOP to end.");
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("0770%1").arg(1000000 + i), message});
    return rows;
}

JobHeader Header()
{
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("bench");
    return header;
}

struct Hosts {
    std::vector<std::unique_ptr<CPgJobStore>> stores;
    std::vector<qint64> ids;
};

Hosts Join(const QString &target, qint64 job, int count, QString *error)
{
    Hosts hosts;
    for (int i = 0; i < count; ++i) {
        auto store = CPgJobStore::Open(target, error);
        if (!store)
            return {};
        const std::optional<qint64> host = store->JoinHost(job, QStringLiteral("host%1").arg(i), {}, 600000, error);
        if (!host)
            return {};
        hosts.stores.push_back(std::move(store));
        hosts.ids.push_back(*host);
    }
    return hosts;
}

// Every connection claims rows from the start of the job until `limit` rows
// are taken in all; false when a claim failed.
bool ClaimRows(Hosts &hosts, qint64 job, int limit)
{
    std::atomic<int> taken{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (std::size_t h = 0; h < hosts.stores.size(); ++h)
        threads.emplace_back([&, h] {
            int index = 0;
            while (taken < limit) {
                const ClaimOutcome outcome =
                    hosts.stores[h]->ClaimNext(job, hosts.ids[h], 0, 400 + int(h), 1, &index, nullptr);
                if (outcome == ClaimOutcome::NoneWaiting)
                    return;
                if (outcome != ClaimOutcome::Claimed) {
                    failed = true;
                    return;
                }
                ++taken;
            }
        });
    for (std::thread &t : threads)
        t.join();
    return !failed;
}

// Claims of a whole job of 20,000 rows by 1 or 4 connections.
void BM_PgClaims(benchmark::State &state)
{
    const int connections = int(state.range(0));
    constexpr int kRows = 20000;
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toUtf8().constData());
        return;
    }
    const QString target = Cluster().NewDatabase();
    auto maker = CPgJobStore::Open(target, nullptr);
    const QList<messages::RecipientRow> rows = Rows(kRows);
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<qint64> job = maker->CreateJob(Header(), rows, &error);
        Hosts hosts = job ? Join(target, *job, connections, &error) : Hosts();
        if (hosts.stores.empty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        state.ResumeTiming();
        if (!ClaimRows(hosts, *job, kRows)) {
            state.SkipWithError("a claim failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PgClaims)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Claims deep into a job of 1,000,000 rows, each from the job's start: the
// claimed rows before the place asked must not slow the search down.
void BM_PgClaimsInLargeJob(benchmark::State &state)
{
    constexpr int kRows = 1000000, kPerIteration = 20000;
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toUtf8().constData());
        return;
    }
    const QString target = Cluster().NewDatabase();
    auto maker = CPgJobStore::Open(target, nullptr);
    QString error;
    const std::optional<qint64> job = maker->CreateJob(Header(), Rows(kRows), &error);
    Hosts hosts = job ? Join(target, *job, 4, &error) : Hosts();
    if (hosts.stores.empty()) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        if (!ClaimRows(hosts, *job, kPerIteration)) {
            state.SkipWithError("a claim failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_PgClaimsInLargeJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Making a job of 1,000,000 rows, and the room its rows take with their
// indexes (MB_per_1M_rows).
void BM_PgCreateLargeJob(benchmark::State &state)
{
    constexpr int kRows = 1000000;
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toUtf8().constData());
        return;
    }
    const QString target = Cluster().NewDatabase();
    auto store = CPgJobStore::Open(target, nullptr);
    const QList<messages::RecipientRow> rows = Rows(kRows);
    QString error;
    for (auto _ : state) {
        if (!store->CreateJob(Header(), rows, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    PGconn *conn = PQconnectdb(target.toUtf8().constData());
    PGresult *size = PQexec(conn, "SELECT pg_total_relation_size('velmo_job_rows')");
    const double bytes = PQresultStatus(size) == PGRES_TUPLES_OK ? std::atof(PQgetvalue(size, 0, 0)) : 0;
    PQclear(size);
    PQfinish(conn);
    state.counters["MB_per_1M_rows"] = bytes / 1e6 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PgCreateLargeJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
