// The connection wizard's scan with the system's pacing: 8 simulated modems
// on ptys plus 24 ports that do not exist, as "velmo-cli scan --ports" sees
// them. Counters split the time between finding the ports and probing them.

#include "SimModemServer.h"
#include "SimProfile.h"
#include "devices/DeviceScan.h"
#include "platform/PosixSerial.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace velmo;
using CClock = std::chrono::steady_clock;

// `refused`: commands every modem answers with ERROR (a modem without a
// battery or SIM query), each of which waits out the quiet time.
void BM_ScanEightModemsAndAbsentPorts(benchmark::State &state, const modem::Pacing &pacing,
                                      const QStringList &refused = {})
{
    // Turns off debug output of Qt's default logging category, so uncategorised qDebug lines add
    // nothing to the timed scans.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // The folder holds the paths of the absent ports, which are never created, and also serves as
    // the request's sysRoot and devRoot.
    QTemporaryDir scratch;
    std::vector<std::unique_ptr<sim::CSimModemServer>> servers;
    platform::CComPortMap map;
    std::vector<unsigned> ports;
    // Ports 400 to 431. Every fourth one (i = 0, 4, …, 28) gets a simulated modem, which gives 8
    // modems and 24 absent ports.
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned port = 400 + i;
        ports.push_back(port);
        if (i % 4 != 0) {
            // An absent port maps to a file name that nothing creates, e.g. i = 1 maps port 401 to
            // "absent1" in the scratch folder.
            map.Map(port, scratch.filePath(QStringLiteral("absent%1").arg(i)));
            continue;
        }
        sim::SimProfile profile = sim::SimProfile::Default();
        // Appending 1000 + i gives each modem a different IMEI, e.g. i = 8 appends 1008.
        profile.imei = QStringLiteral("35693803564%1").arg(1000 + i);
        QString error;
        auto server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
        if (!server) {
            // One pty that fails to start skips the whole benchmark. Servers already started are
            // destroyed when the vector goes out of scope.
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        sim::SimFaults faults;
        // Every modem answers each refused command with ERROR. With the default empty list, the
        // faults stay at their defaults.
        for (const QString &command : refused)
            faults.errorCommands.insert(command, QStringLiteral("ERROR"));
        server->SetFaults(faults);
        map.Map(port, server->DevicePath());
        servers.push_back(std::move(server));
    }
    // The opener resolves port numbers through the same map that RunDeviceScan receives.
    const platform::CPosixSerialOpener opener(map);
    devices::CDeviceTables tables(&opener, pacing, nullptr);
    devices::ScanRequest request;
    // Restricts the scan to the 32 mapped ports.
    request.onlyPorts = ports;
    request.sysRoot = request.devRoot = scratch.path();

    double enumerateSeconds = 0;
    double probeSeconds = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = CClock::now();
        CClock::time_point enumerated;
        devices::ScanCallbacks callbacks;
        // The moment portsFound fires splits the run: the time before it counts as finding ports,
        // and the time after it until the scan returns counts as probing.
        callbacks.portsFound = [&](int) { enumerated = CClock::now(); };
        const devices::ScanResult result = devices::RunDeviceScan(tables, map, opener, pacing, request, callbacks);
        const auto end = CClock::now();
        enumerateSeconds += std::chrono::duration<double>(enumerated - start).count();
        probeSeconds += std::chrono::duration<double>(end - enumerated).count();
        // Keeps the last iteration's count, not a sum.
        found = result.devices.size();
    }
    const double runs = double(state.iterations());
    state.counters["devices"] = double(found);
    state.counters["find_ports_ms"] = enumerateSeconds * 1000 / runs;
    state.counters["probe_ms"] = probeSeconds * 1000 / runs;
    // Divides by the 8 modems started, not by the devices found, e.g. 800 ms of probing gives 100
    // ms per device.
    state.counters["probe_ms_per_device"] = probeSeconds * 1000 / runs / 8;
}

void BM_Scan_SystemPacing(benchmark::State &state)
{
    BM_ScanEightModemsAndAbsentPorts(state, modem::Pacing::Default());
}
void BM_Scan_FastPacing(benchmark::State &state)
{
    BM_ScanEightModemsAndAbsentPorts(state, modem::Pacing::Fast());
}

void BM_Scan_SystemPacing_TwoRefusedQueries(benchmark::State &state)
{
    BM_ScanEightModemsAndAbsentPorts(state, modem::Pacing::Default(), {QStringLiteral("AT+CBC"), QStringLiteral("AT+CIMI")});
}

} // namespace

BENCHMARK(BM_Scan_SystemPacing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_SystemPacing_TwoRefusedQueries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Scan_FastPacing)->Unit(benchmark::kMillisecond)->Iterations(3);
