// The sending window during a 100,000-row job on 8 simulated modems with the
// fast timing: how long the job takes, and the longest time the window thread
// was kept from its events (the table view, the bars and the texts are all
// refreshed on it every 50 ms).

#include "BenchSupport.h"
#include "ui/UiBench.h"

#include "SimModemServer.h"
#include "app/AppState.h"
#include "sending/JobDevices.h"
#include "ui/CSMS_Sending.h"

#include <QEventLoop>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

constexpr int kRows = 100000;
constexpr int kModems = 8;

void BM_SendingWindow100kRows8Modems(benchmark::State &state)
{
    bench::App();
    settings::CAppPaths paths;
    paths.applicationFolder = paths.programFolder = bench::Scratch().path();
    paths.dataFolder = bench::Scratch().filePath(QStringLiteral("VELMO_DATA_SEND"));
    app::PrepareDataFolder(paths);
    std::vector<std::unique_ptr<sim::CSimModemServer>> servers;
    platform::CComPortMap map;
    // Each simulated modem runs on its own pseudo-terminal, mapped to port numbers 400 to 407; a
    // null server means it could not start, and the run stops with its error.
    for (int i = 0; i < kModems; ++i) {
        QString error;
        servers.push_back(sim::CSimModemServer::StartOnPty(sim::SimProfile::Default(), QString(), &error));
        if (!servers.back()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        map.Map(unsigned(400 + i), servers.back()->DevicePath());
    }
    auto appState = app::CAppState::WithSerialPorts(paths, map);
    // Sent items are saved, so the store's writes are part of the measured job.
    appState->Options().SaveSentItems = true;
    bench::CSilentMessages messages;
    bench::CNoFiles files;
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("Your order %1 is ready").arg(i)});

    for (auto _ : state) {
        sending::CSendingState &sending = appState->Sending();
        modem::CSendEnvironment environment;
        environment.options = &appState->Options();
        environment.stopSendingFlag = &sending.StopSendingFlag;
        environment.concatReference = &sending.ConcatReference;
        // A fresh set of devices with fast pacing per iteration, because the job takes ownership
        // of it below.
        auto devices = std::make_unique<sending::CJobDevices>(&appState->SerialOpener(), modem::Pacing::Fast(), false,
                                                              environment);
        std::vector<sending::DeviceAssignment> assignments;
        for (int i = 0; i < kModems; ++i) {
            sending::DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = 400 + i;
            device.DeviceLabel = QStringLiteral("COM%1 - SimModem").arg(400 + i);
            // Each modem may take all the rows, so no quota ends a device's share early.
            device.Quota = kRows;
            assignments.push_back(device);
        }
        const sending::ProbeOutcome probe = devices->Open(assignments);
        if (probe.kind != sending::ProbeOutcome::Kind::AllOpened) {
            state.SkipWithError("a modem did not open");
            return;
        }
        ui::CSMS_Sending::Job job;
        job.setup.Devices = probe.opened;
        job.setup.Senders = devices->SendersFor(probe.opened);
        job.setup.SentItemsStore = paths.SentItemStore();
        job.setup.StoreLocks = &appState->StoreLocks();
        job.devices = std::move(devices);
        job.rows = rows;

        // Started just before the window is made, so the elapsed time covers building the window
        // as well as the whole job.
        bench::CStallMeter stalls;
        ui::CSMS_Sending window(*appState, messages, files, std::move(job));
        window.show();
        QEventLoop loop;
        // Connected before Start, so a finish signal is not missed if it comes early.
        QObject::connect(&window, &ui::CSMS_Sending::JobShownFinished, &loop, &QEventLoop::quit);
        window.Start();
        loop.exec();
        state.SetIterationTime(double(stalls.ElapsedMs()) / 1000);
        state.counters["longest_stall_ms"] = double(stalls.LongestMs());
        state.counters["stall_began_at_ms"] = double(stalls.LongestAtMs());
        state.counters["stall_cpu_ms"] = stalls.LongestCpuMs();
        state.counters["stall_queued_ms"] = stalls.LongestQueuedMs();
        // For example 100,000 rows in 20,000 ms gives 5,000 messages per second; the max with 1
        // keeps a zero elapsed time from dividing by zero.
        state.counters["messages_per_s"] = double(kRows) * 1000.0 / double(std::max<qint64>(1, stalls.ElapsedMs()));
        // The job's own count of sent messages, to set against the rows that were asked for.
        state.counters["sent"] = window.SendJob().Summary().sent;
    }
}

} // namespace

// One iteration, with the time set by hand from the stall meter's clock.
BENCHMARK(BM_SendingWindow100kRows8Modems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
