/*
 * Finds the serial ports that exist and probes each one for an SMS-capable phone or modem,
 * recording every device it finds in the device tables. RunDeviceScan lists the system's ports (or
 * takes the requested ones), keeps those PresentPorts can reach, stores them with their
 * descriptions, then calls ProbePort on each in turn, checking the stop flag before each port.
 * ProbePort closes every other port, opens the tables' single query channel, and runs the
 * readiness, SMS-capability and IMEI checks. It then either adds a DeviceSetting to the tables or
 * returns the reason the port was skipped. Callbacks are called directly, on the thread running
 * the scan.
 */
#include "devices/DeviceScan.h"

#include "devices/PortDescriptions.h"
#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/DeviceQueries.h"
#include "modem/ModemReady.h"
#include "platform/PortList.h"
#include "platform/SerialAccess.h"
#include "platform/Trace.h"

#include <algorithm>

namespace velmo::devices {

namespace {

// A null flag means the scan can never be stopped.
bool Stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Why the probe did not list a port; nothing when it did.
struct SProbe {
    // Set only when the port is listed as a device; `reason` is then left empty.
    std::optional<ScannedDevice> device;
    QString reason;
    // True only when opening the port failed with Denied.
    bool accessDenied = false;
};

QString OpenFailureReason(const modem::CSMSSerialPort &channel, const platform::CComPortMap &map, unsigned port,
                          const modem::CSMSException &error)
{
    // Denied gets the platform's explanation for the port's device path, with an empty path when
    // the map has none for this port.
    if (channel.LastOpenFailure() == platform::SerialOpenFailure::Denied) {
        const QString path = map.DevicePathOf(port).value_or(QString());
        return platform::AccessDeniedExplanation(path);
    }
    if (channel.LastOpenFailure() == platform::SerialOpenFailure::Busy)
        return QStringLiteral("the port is in use by another program (%1)").arg(modem::ErrorTextOf(error));
    return QStringLiteral("the port could not be opened (%1)").arg(modem::ErrorTextOf(error));
}

QString NotReadyReason(modem::ReadyOutcome outcome)
{
    // Ready never reaches here, because ProbePort only calls this for other outcomes; it shares
    // the NoAnswer text below.
    switch (outcome) {
    case modem::ReadyOutcome::Talking:
        return QStringLiteral("it talks without answering \"AT\" (not a modem's command port)");
    case modem::ReadyOutcome::Refused:
        return QStringLiteral("\"AT\" was answered with an error");
    case modem::ReadyOutcome::LineLost:
        return QStringLiteral("the line was lost");
    case modem::ReadyOutcome::NoAnswer:
    case modem::ReadyOutcome::Ready:
        break;
    }
    return QStringLiteral("no answer to \"AT\"");
}

SProbe ProbePort(CDeviceTables &tables, const platform::CComPortMap &map, unsigned port, QString description,
                 const std::vector<ScannedDevice> &listed, const modem::Pacing &pacing, bool nonOverlapped)
{
    SProbe result;
    // Checked before anything is opened, so such a port is never touched.
    if (description.contains(QLatin1String("Mobile Logging"))) {
        result.reason = QStringLiteral("a \"Mobile Logging\" port (not opened)");
        return result;
    }
    // The query channel is opened only after every other port is closed, so a port held by this
    // process is not reported as busy.
    tables.CloseAllPorts(nonOverlapped);
    modem::CSMSSerialPort &channel = tables.QueryChannel();
    try {
        channel.Open(ScanTimeoutMs(pacing), port);
    } catch (const modem::CSMSException &error) {
        result.reason = OpenFailureReason(channel, map, port, error);
        result.accessDenied = channel.LastOpenFailure() == platform::SerialOpenFailure::Denied;
        return result;
    }
    // Closes the query channel on every return below, and also when a modem call throws out of
    // this function into RunDeviceScan's handler.
    struct SCloses {
        modem::CSMSSerialPort &channel;
        ~SCloses() { channel.Close(); }
    } closes{channel};

    // The first probe: a prompt left open is cancelled, and a port is a
    // device only when "AT" got its OK, within the readying deadline (a port
    // that talks without answering gives up there, not at the read deadline).
    const modem::ReadyOutcome ready = modem::ReadyChannel(channel, pacing.readyDeadlineMs);
    if (ready != modem::ReadyOutcome::Ready) {
        result.reason = NotReadyReason(ready);
        return result;
    }
    ScannedDevice device;
    device.port = port;
    device.model = modem::QueryModel(channel);
    // The model is asked before the capability check, but it is kept only if the device passes.
    if (!modem::CheckSmsCapability(channel)) {
        qCDebug(trace::lcDevices).noquote() << QStringLiteral("COM%1: no SMS capability").arg(port);
        result.reason = QStringLiteral("no SMS capability (AT+CSMS=? or AT+CMGS=? refused)");
        return result;
    }
    device.imei = modem::QueryImei(channel);
    if (description.isEmpty())
        description = QStringLiteral("Unknown Device on COM%1").arg(port);
    device.description = description;
    // This name check comes after the device has answered the AT, capability and IMEI queries, so
    // such a port has already been talked to before it is rejected.
    if (description.contains(QLatin1String("Communications Port"))) {
        result.reason = QStringLiteral("a plain serial port (\"Communications Port\")");
        return result;
    }
    // One phone that shows several modem ports is listed once, at its lowest
    // port. A device that names no IMEI is never taken for another one.
    if (!device.imei.isEmpty()) {
        // `listed` is the devices found so far in this scan, so only a port probed earlier can
        // win.
        const auto same = std::find_if(listed.begin(), listed.end(),
                                       [&](const ScannedDevice &other) { return other.imei == device.imei; });
        if (same != listed.end()) {
            result.reason = QStringLiteral("the same phone as COM%1 (IMEI %2)").arg(same->port).arg(device.imei);
            return result;
        }
    }
    modem::ResetModem(channel);
    DeviceSetting setting;
    setting.port = port;
    setting.description = description;
    setting.report = modem::BuildDeviceReport(channel); // closes the channel
    // Only the exact text "Text Mode" makes a device text-only; for example, ";PDU Mode;Text
    // Mode;" or an empty text both give PDU.
    const bool textOnly = setting.report.supportedModes == QLatin1String("Text Mode");
    setting.mode = textOnly ? kModeText : kModePdu;
    // The setting is stored in the tables before the device is returned, and it replaces any
    // record already held for this port.
    tables.AddDevice(setting);

    device.supportedModes = setting.report.supportedModes;
    device.modeText = textOnly ? QStringLiteral("Text Mode") : QStringLiteral("PDU Mode");
    device.modeCode = setting.mode;
    device.defaultSmsc = setting.report.serviceCentre.trimmed();
    result.device = std::move(device);
    return result;
}

// The enumeration as a debugger sees it.
void TraceEnumeration(const std::vector<unsigned> &ports, const std::vector<NamedPort> &named,
                      const std::vector<QString> &descriptions)
{
    // Returns early so the strings are built only when this logging category is on.
    if (!trace::lcDevices().isDebugEnabled())
        return;
    qCDebug(trace::lcDevices).noquote() << QStringLiteral("%1 port(s) to ask, %2 described by the system")
                                               .arg(ports.size())
                                               .arg(named.size());
    for (const NamedPort &item : named)
        qCDebug(trace::lcDevices).noquote() << QStringLiteral("described: %1 (COM%2)").arg(item.name).arg(item.port);
    // Relies on `descriptions` having one entry per port, as RunDeviceScan builds it.
    for (std::size_t i = 0; i < ports.size(); ++i)
        qCDebug(trace::lcDevices).noquote() << QStringLiteral("to ask: COM%1 %2").arg(ports[i]).arg(descriptions[i]);
}

} // namespace

unsigned ScanTimeoutMs(const modem::Pacing &pacing)
{
    // For example, a quiet time of 5000 gives 1000, 300 stays 300, and 0 or a negative value gives
    // 1.
    return unsigned(std::clamp(pacing.quietTimeMs, 1, 1000));
}

unsigned DeviceTimeoutMs(const modem::Pacing &pacing)
{
    // Like ScanTimeoutMs but with no upper bound: 5000 stays 5000, and 0 becomes 1.
    return unsigned(std::max(pacing.quietTimeMs, 1));
}

std::vector<unsigned> PresentPorts(const platform::CSerialOpener &opener, const std::vector<unsigned> &candidates,
                                   std::vector<SkippedPort> *absent)
{
    std::vector<unsigned> present;
    for (unsigned port : candidates) {
        platform::SerialOpenResult opened = opener.OpenPort(port, platform::SerialLineMode::Overlapped);
        // A failed open still counts as present unless the failure is Absent.
        if (opened.device || opened.failure != platform::SerialOpenFailure::Absent) {
            present.push_back(port);
        } else if (absent) {
            absent->push_back({port, QString(), QStringLiteral("no such port")});
        }
        // The handle closes here at once.
    }
    return present;
}

ScanResult RunDeviceScan(CDeviceTables &tables, const platform::CComPortMap &map,
                         const platform::CSerialOpener &opener, const modem::Pacing &pacing,
                         const ScanRequest &request, const ScanCallbacks &callbacks, const std::atomic<bool> *stop)
{
    ScanResult result;
    // Only the scanned ports and devices are cleared; the quota flag and current device are kept.
    tables.BeginScan();

    // Stage one: which ports exist, and what they are called.
    const std::vector<platform::PortInfo> listedPorts =
        platform::ListSerialPorts(map, request.sysRoot, request.devRoot);
    std::vector<NamedPort> named;
    std::vector<unsigned> candidates;
    for (const platform::PortInfo &info : listedPorts) {
        named.push_back({info.port, info.description});
        candidates.push_back(info.port);
    }
    // Requested ports replace the system's list after sorting and removing duplicates: for
    // example, {7, 3, 7} becomes {3, 7}. The system's names are still kept in `named` for matching
    // descriptions.
    if (request.onlyPorts) {
        candidates = *request.onlyPorts;
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    std::vector<SkippedPort> absent;
    // Missing ports are collected only for a requested list; a port the system listed but that
    // cannot be reached is dropped without a report.
    const std::vector<unsigned> ports = PresentPorts(opener, candidates, request.onlyPorts ? &absent : nullptr);
    const std::vector<QString> descriptions = MatchDescriptions(ports, named);
    std::vector<ScannedPort> scanned;
    for (std::size_t i = 0; i < ports.size(); ++i)
        scanned.push_back({ports[i], descriptions[i]});
    tables.SetScannedPorts(std::move(scanned));
    TraceEnumeration(ports, named, descriptions);
    for (SkippedPort &skip : absent) {
        if (callbacks.portSkipped)
            callbacks.portSkipped(skip);
        result.skipped.push_back(std::move(skip));
    }
    if (callbacks.portsFound)
        callbacks.portsFound(int(ports.size()));
    // With no ports, neither the stage-two loop nor any progress callback runs.
    if (ports.empty()) {
        result.noPorts = true;
        return result;
    }

    // Stage two: ask each port.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Checked only between ports, so a probe already running is always finished first.
        if (Stopped(stop)) {
            result.stopped = true;
            break;
        }
        const unsigned port = ports[i];
        const QString description = RealDescription(descriptions[i]);
        SProbe probe;
        try {
            // The devices found so far are passed in so that a phone appearing on several ports is
            // listed only once.
            probe = ProbePort(tables, map, port, description, result.devices, pacing, request.nonOverlapped);
        } catch (const modem::CSMSException &error) {
            const QString text = modem::ErrorTextOf(error);
            qCDebug(trace::lcDevices).noquote() << QStringLiteral("COM%1 failed: %2").arg(port).arg(trace::OneLine(text));
            // A modem error leaves `probe` with no device, and an empty error text is reported as
            // "no answer".
            probe.reason = QStringLiteral("the modem failed: %1").arg(text.isEmpty() ? QStringLiteral("no answer") : text);
        }
        // Closed again after each probe, whether it succeeded, failed or threw.
        tables.QueryChannel().Close();
        if (probe.device) {
            qCDebug(trace::lcDevices).noquote() << QStringLiteral("COM%1 is a device").arg(port);
            if (callbacks.deviceFound)
                callbacks.deviceFound(*probe.device);
            result.devices.push_back(std::move(*probe.device));
        } else {
            SkippedPort skip{port, description, probe.reason, probe.accessDenied};
            if (callbacks.portSkipped)
                callbacks.portSkipped(skip);
            result.skipped.push_back(std::move(skip));
        }
        // Reported once per port, whatever the outcome: the third of five ports gives (3, 5).
        if (callbacks.progress)
            callbacks.progress(int(i + 1), int(ports.size()));
    }
    return result;
}

} // namespace velmo::devices
