// The send engine: filling the StatusList, whole jobs on simulated modems
// over pseudo-terminals, and how the rate grows with the devices when the
// modems set the pace.

#include "BenchSupport.h"

#include "SimModemServer.h"
#include "settings/MainOptions.h"
#include "platform/PosixSerial.h"
#include "sending/JournaledJob.h"
#include "sending/SendJob.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace velmo;
using namespace velmo::sending;

namespace {

QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Message number %1").arg(i)});
    return rows;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_StatusListFill(benchmark::State &state)
{
    const QList<messages::RecipientRow> rows = Numbers(int(state.range(0)));
    long perRowBytes = 0;
    for (auto _ : state) {
        const long before = bench::ResidentKb();
        StatusList list;
        list.Fill(rows);
        benchmark::DoNotOptimize(list.RowCount());
        state.PauseTiming();
        perRowBytes = (bench::ResidentKb() - before) * 1024 / long(rows.size());
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = double(perRowBytes);
}
BENCHMARK(BM_StatusListFill)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A whole job: `devices` simulated modems, `rows` rows, each modem waiting
// `verdictMs` before its answer to a message and `commandMs` before every
// answer (a real modem's turnaround; the verdict then takes both).
// With `journaled`, the job is kept in a job store in a temporary folder on
// the disk, every hand-over committed before its message is written.
enum class Journal { None, Full, Normal };
void RunJob(benchmark::State &state, int devices, int rows, int verdictMs, int commandMs = 0,
            bool setUpOnce = true, Journal journaled = Journal::None)
{
    QTemporaryDir folder;
    std::unique_ptr<CSqliteJobStore> store;
    if (journaled != Journal::None) {
        QString error;
        store = CSqliteJobStore::Open(folder.filePath(QStringLiteral("Jobs.db")), &error,
                                      journaled == Journal::Full ? CSqliteJobStore::Durability::Full
                                                                 : CSqliteJobStore::Durability::Normal);
        if (!store) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    std::vector<std::unique_ptr<sim::CSimModemServer>> servers;
    platform::CComPortMap map;
    sim::SimFaults faults;
    faults.submitLatencyMs = verdictMs;
    faults.latencyMs = commandMs;
    for (int i = 0; i < devices; ++i) {
        QString error;
        servers.push_back(sim::CSimModemServer::StartOnPty(sim::SimProfile::Default(), QString(), &error));
        if (!servers.back()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        servers.back()->SetFaults(faults);
        map.Map(unsigned(400 + i), servers.back()->DevicePath());
    }
    const platform::CPosixSerialOpener opener(map);
    modem::Pacing pacing = modem::Pacing::Fast();
    pacing.quietTimeMs = std::max(1000, verdictMs * 3);
    pacing.setUpOnce = setUpOnce;
    const QList<messages::RecipientRow> list = Numbers(rows);
    double messages = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        CSendingState sendingState;
        modem::CSendEnvironment environment;
        environment.stopSendingFlag = &sendingState.StopSendingFlag;
        environment.concatReference = &sendingState.ConcatReference;
        std::vector<std::unique_ptr<CModemRowSender>> senders;
        SendJobSetup setup;
        for (int i = 0; i < devices; ++i) {
            senders.push_back(std::make_unique<CModemRowSender>(&opener, pacing, unsigned(400 + i), 1, false, environment));
            senders.back()->Open();
            DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = 400 + i;
            device.DeviceLabel = QStringLiteral("COM%1 - SimModem").arg(400 + i);
            setup.Devices.push_back(device);
            setup.Senders.push_back(senders.back().get());
        }
        settings::CMainOptions options;
        options.SaveSentItems = false;
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CJournaledJob> journal;
        if (store) {
            QString error;
            journal = CJournaledJob::Create(*store, JobHeader{}, list, &error);
            setup.Journal = &journal->Journal();
        }
        CSendJob job(sendingState, options, setup);
        job.Start(list);
        job.Wait();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds() - cpuBefore;
        messages += job.Summary().sent;
    }
    state.counters["msgs_per_s"] = messages / wall;
    // The simulators run in this process too: this is engine + modem layer + simulators.
    state.counters["cpu_s_per_1000"] = cpu / messages * 1000;
    if (verdictMs > 0) {
        // The dialogue a message needs: AT+CMGS and its prompt, the body and its verdict.
        const double limit = devices * 1000.0 / (verdictMs + 2 * commandMs);
        state.counters["limit_msgs_per_s"] = limit;
        state.counters["of_limit"] = messages / wall / limit;
    }
}

// Zero latency, fast preset: the engine and the serial layer are the limit.
void BM_JobFastModems(benchmark::State &state)
{
    RunJob(state, 8, int(state.range(0)), 0);
}
BENCHMARK(BM_JobFastModems)->Arg(20000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same with the job store: the cost of writing ahead of the modem, with
// every commit on the disk (the program's choice), and with commits that
// survive the process only (what a disk flush per group of hand-overs costs).
void BM_JobFastModemsJournaled(benchmark::State &state)
{
    RunJob(state, 8, int(state.range(0)), 0, 0, true, state.range(1) ? Journal::Full : Journal::Normal);
}
BENCHMARK(BM_JobFastModemsJournaled)->Args({20000, 1})->Args({20000, 0})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Creating a job of a million rows in the store (what Send or send-list does
// before the first message).
void BM_JobCreate(benchmark::State &state)
{
    const QList<messages::RecipientRow> rows = Numbers(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QString error;
        auto store = CSqliteJobStore::Open(folder.filePath(QStringLiteral("Jobs.db")), &error);
        state.ResumeTiming();
        auto job = CJournaledJob::Create(*store, JobHeader{}, rows, &error);
        if (!job)
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_JobCreate)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Modems that take their time over each verdict: the rate should follow them.
void BM_JobSlowVerdicts(benchmark::State &state)
{
    const int devices = int(state.range(0));
    const int verdictMs = int(state.range(1));
    RunJob(state, devices, devices * 20, verdictMs);
}
BENCHMARK(BM_JobSlowVerdicts)
    ->Args({1, 50})->Args({2, 50})->Args({4, 50})->Args({8, 50})->Args({16, 50})->Args({32, 50})
    ->Args({8, 1500})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Modems as slow as real ones: 30 ms for every command, 300 ms or 1.5 s for
// a verdict; 4 of them, 100 messages, fast sending. The third argument is 1
// when the channel is set up once (fast sending now), 0 when every message
// says AT, AT+CSMS=0, AT+CMGF=0 and AT+CMGF? first (as fast sending did).
void BM_JobRealModemTurnaround(benchmark::State &state)
{
    RunJob(state, 4, 100, int(state.range(0)), int(state.range(1)), state.range(2) != 0);
}
BENCHMARK(BM_JobRealModemTurnaround)
    ->Args({300, 30, 0})->Args({300, 30, 1})->Args({1500, 30, 0})->Args({1500, 30, 1})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same modems, fast sending, with the job store.
void BM_JobRealModemTurnaroundJournaled(benchmark::State &state)
{
    RunJob(state, 4, 100, int(state.range(0)), int(state.range(1)), true, Journal::Full);
}
BENCHMARK(BM_JobRealModemTurnaroundJournaled)
    ->Args({300, 30})->Args({1500, 30})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
