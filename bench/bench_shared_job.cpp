// A job shared by several hosts through PostgreSQL, against a private
// cluster (tests/sending/PgCluster.h). Each host is a CSendJob of its own in
// this process with its own store connection, lease and simulated modems on
// pseudo-terminals, as separate processes would have: the database sees one
// connection per host, the machine's cores carry every host and simulator.
//
//   BM_SharedJobFastModems    hosts x 8 modems at zero latency, fast preset:
//                             total messages/s (the claims are the limit)
//   BM_SharedJobSlowVerdicts  4 hosts x 4 modems, 300 ms per verdict: the
//                             share of the modems' own limit reached
//   BM_SharedLeaseTakeover    a host that stops renewing: how long until
//                             its rows on their way are settled unknown
//   BM_SharedJobSize          the database's size for 1,000,000 rows, as
//                             created and once every row was sent

#include "BenchSupport.h"

#include "SimModemServer.h"
#include "platform/PosixSerial.h"
#include "sending/JobShare.h"
#include "sending/JournaledJob.h"
#include "sending/PgJobStore.h"
#include "sending/RowSender.h"
#include "sending/SendJob.h"
#include "sending/SendingState.h"
#include "settings/MainOptions.h"
#include "../tests/sending/PgCluster.h"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace velmo;
using namespace velmo::sending;

namespace {

test::CPgCluster &Cluster()
{
    static test::CPgCluster cluster;
    return cluster;
}

QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Message number %1").arg(i)});
    return rows;
}

// One host: its store connection, modems, senders, journal, share and job.
struct Host {
    std::unique_ptr<CPgJobStore> store;
    std::vector<std::unique_ptr<sim::CSimModemServer>> modems;
    platform::CComPortMap map;
    std::unique_ptr<platform::CPosixSerialOpener> opener;
    CSendingState state;
    settings::CMainOptions options;
    modem::CSendEnvironment environment;
    std::vector<std::unique_ptr<CModemRowSender>> senders;
    std::unique_ptr<CJournaledJob> journal;
    std::unique_ptr<CJobShare> share;
    std::unique_ptr<CSendJob> job;
};

bool StartModems(Host &host, int devices, int verdictMs, QString *error)
{
    sim::SimFaults faults;
    faults.submitLatencyMs = verdictMs;
    for (int i = 0; i < devices; ++i) {
        host.modems.push_back(sim::CSimModemServer::StartOnPty(sim::SimProfile::Default(), QString(), error));
        if (!host.modems.back())
            return false;
        host.modems.back()->SetFaults(faults);
        host.map.Map(unsigned(400 + i), host.modems.back()->DevicePath());
    }
    host.opener = std::make_unique<platform::CPosixSerialOpener>(host.map);
    return true;
}

// Joins `job` (created by host 0 when `list` is given) and starts sending.
bool StartHost(Host &host, int index, const QString &target, qint64 *job, const QList<messages::RecipientRow> *list,
               int devices, int verdictMs, QString *error)
{
    host.store = CPgJobStore::Open(target, error);
    if (!host.store)
        return false;
    if (host.modems.empty() && !StartModems(host, devices, verdictMs, error))
        return false;
    host.options.SaveSentItems = false;
    host.environment.stopSendingFlag = &host.state.StopSendingFlag;
    host.environment.concatReference = &host.state.ConcatReference;
    modem::Pacing pacing = modem::Pacing::Fast();
    pacing.quietTimeMs = std::max(1000, verdictMs * 3);
    SendJobSetup setup;
    QStringList labels;
    host.senders.clear();
    for (int i = 0; i < devices; ++i) {
        host.senders.push_back(std::make_unique<CModemRowSender>(host.opener.get(), pacing, unsigned(400 + i), 1,
                                                                 false, host.environment));
        host.senders.back()->Open();
        DeviceAssignment device;
        device.DeviceIndex = i;
        device.PortNumber = 400 + i;
        device.DeviceLabel = QStringLiteral("COM%1 - SimModem").arg(400 + i);
        labels << device.DeviceLabel;
        setup.Devices.push_back(device);
        setup.Senders.push_back(host.senders.back().get());
    }
    if (list)
        host.journal = CJournaledJob::Create(*host.store, JobHeader{}, *list, error, false);
    else
        host.journal = CJournaledJob::Share(*host.store, *job, error);
    if (!host.journal)
        return false;
    *job = host.journal->Id();
    host.share = CJobShare::Join(*host.store, *job, QStringLiteral("host%1").arg(index + 1), labels, SharePacing{},
                                 error);
    if (!host.share)
        return false;
    setup.Journal = &host.journal->Journal();
    setup.Share = host.share.get();
    setup.FirstPass = host.journal->Header().pass;
    host.job = std::make_unique<CSendJob>(host.state, host.options, setup);
    host.job->Start(host.journal->Rows());
    return true;
}

// A shared job of `rows` rows over `hosts` hosts with `devices` modems each.
void RunShared(benchmark::State &state, int hosts, int devices, int rows, int verdictMs)
{
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toStdString().c_str());
        return;
    }
    const QList<messages::RecipientRow> list = Numbers(rows);
    double messages = 0, wall = 0;
    for (auto _ : state) {
        const QString target = Cluster().NewDatabase();
        std::vector<std::unique_ptr<Host>> all;
        for (int i = 0; i < hosts; ++i)
            all.push_back(std::make_unique<Host>());
        QString error;
        // The modems are ready before the clock starts; the job's creation is timed.
        for (auto &host : all)
            if (!StartModems(*host, devices, verdictMs, &error)) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        const auto start = std::chrono::steady_clock::now();
        qint64 job = 0;
        for (int i = 0; i < hosts; ++i)
            if (!StartHost(*all[std::size_t(i)], i, target, &job, i == 0 ? &list : nullptr, devices, verdictMs,
                           &error)) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        for (auto &host : all)
            host->job->Wait();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Each host counts the rows its own devices sent.
        for (auto &host : all)
            messages += host->job->HostSummary().sent;
        for (auto &host : all) {
            host->job.reset();
            host->share.reset();
        }
    }
    state.counters["msgs_per_s"] = messages / wall;
    state.counters["sent"] = messages / double(state.iterations());
    if (verdictMs > 0) {
        const double limit = hosts * devices * 1000.0 / verdictMs;
        state.counters["limit_msgs_per_s"] = limit;
        state.counters["of_limit"] = messages / wall / limit;
    }
}

void BM_SharedJobFastModems(benchmark::State &state)
{
    RunShared(state, int(state.range(0)), 8, int(state.range(1)), 0);
}
BENCHMARK(BM_SharedJobFastModems)->ArgNames({"hosts", "rows"})
    ->Args({1, 20000})->Args({2, 20000})->Args({4, 20000})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SharedJobSlowVerdicts(benchmark::State &state)
{
    // 60 messages per modem: the job's start (created, joined, devices
    // readied) and its last verdicts are timed too, and a small part of it.
    RunShared(state, 4, 4, 4 * 4 * 60, 300);
}
BENCHMARK(BM_SharedJobSlowVerdicts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Host 1 hands 8 rows over and stops renewing; host 2 watches as CJobShare
// does (ExpireHosts every watch interval): the time from host 1's last
// renewal until its rows are unknown, for a lease of range(0) ms.
void BM_SharedLeaseTakeover(benchmark::State &state)
{
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toStdString().c_str());
        return;
    }
    const int leaseMs = int(state.range(0));
    const SharePacing pacing;
    double seconds = 0;
    for (auto _ : state) {
        QString error;
        const QString target = Cluster().NewDatabase();
        auto dying = CPgJobStore::Open(target, &error);
        auto watching = CPgJobStore::Open(target, &error);
        if (!dying || !watching) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        auto journal = CJournaledJob::Create(*dying, JobHeader{}, Numbers(100), &error, false);
        const qint64 job = journal->Id();
        const std::optional<qint64> gone = dying->JoinHost(job, QStringLiteral("gone"), {}, leaseMs, &error);
        const std::optional<qint64> alive = watching->JoinHost(job, QStringLiteral("alive"), {}, leaseMs, &error);
        int index = 0;
        for (int port = 400; gone && port < 408; ++port)
            dying->ClaimNext(job, *gone, 0, port, 1, &index, &error);
        const auto lastRenewal = std::chrono::steady_clock::now();
        int settled = 0;
        while (settled < 8) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pacing.watchMs));
            const int now = watching->ExpireHosts(job, HostLeftBeforeVerdictText(), &error);
            if (now < 0) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            settled += now;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lastRenewal).count();
        if (alive)
            watching->LeaveHost(job, *alive, false);
    }
    state.counters["takeover_s"] = seconds / double(state.iterations());
    state.counters["watch_ms"] = pacing.watchMs;
}
BENCHMARK(BM_SharedLeaseTakeover)->ArgName("lease_ms")->Arg(2000)->Arg(30000)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

qint64 DatabaseBytes(const QString &target)
{
    PGconn *conn = PQconnectdb(target.toUtf8().constData());
    PGresult *result = PQexec(conn, "SELECT pg_total_relation_size('velmo_job_rows') + "
                                    "pg_total_relation_size('velmo_jobs')");
    const qint64 bytes = PQresultStatus(result) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(result, 0, 0)) : -1;
    PQclear(result);
    PQfinish(conn);
    return bytes;
}

bool Run(const QString &target, const char *sql)
{
    PGconn *conn = PQconnectdb(target.toUtf8().constData());
    PGresult *result = PQexec(conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    return ok;
}

// The job tables' size (rows, indexes, TOAST) for a job of range(0) rows:
// created, then with every row sent as a device writes it (state, device,
// attempts, words, parts, reference, times), then after VACUUM FULL.
void BM_SharedJobSize(benchmark::State &state)
{
    if (!Cluster().ok) {
        state.SkipWithError(Cluster().error.toStdString().c_str());
        return;
    }
    const int rows = int(state.range(0));
    const QList<messages::RecipientRow> list = Numbers(rows);
    for (auto _ : state) {
        QString error;
        const QString target = Cluster().NewDatabase();
        auto store = CPgJobStore::Open(target, &error);
        if (!store || !store->CreateJob(JobHeader{}, list, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        const double created = double(DatabaseBytes(target));
        Run(target, "UPDATE velmo_job_rows SET state = 2, device = 400, attempts = 1, "
                    "last_error = 'Message sent successfully.', parts = 1, refs = '17', "
                    "handed_over_ms = 1765000000000, settled_ms = 1765000000500, recorded = TRUE");
        const double sent = double(DatabaseBytes(target));
        Run(target, "VACUUM FULL velmo_job_rows");
        const double packed = double(DatabaseBytes(target));
        state.ResumeTiming();
        const double perMillion = 1e6 / rows / (1024.0 * 1024.0);
        state.counters["created_MiB_per_1M"] = created * perMillion;
        state.counters["sent_MiB_per_1M"] = sent * perMillion;
        state.counters["vacuumed_MiB_per_1M"] = packed * perMillion;
    }
}
BENCHMARK(BM_SharedJobSize)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
