#pragma once
// The device scan of the connection wizard, without windows, so the wizard
// and "velmo-cli scan" run the very same code: find the ports that exist,
// then ask each one whether it holds a GSM phone or modem that can send SMS.
//
// Runs on a worker thread; it writes the device tables (the window that
// started it keeps its controls disabled) and reports through callbacks,
// which run on the worker thread too.

#include "devices/DeviceTables.h"
#include "modem/Pacing.h"
#include "platform/ComPortMap.h"
#include "platform/SerialDevice.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace velmo::devices {

// The quiet time of a scan probe (1000 ms, never longer than the pacing's)
// and of the connection checks of a chosen device (the pacing's, 5000 ms).
unsigned ScanTimeoutMs(const modem::Pacing &pacing);
unsigned DeviceTimeoutMs(const modem::Pacing &pacing);

struct ScannedDevice {
    unsigned port = 0;
    QString description;  // the port's description, or "Unknown Device on COM7"
    QString model;
    QString imei;
    QString modeText;     // "PDU Mode" or "Text Mode": the mode the device starts with
    unsigned modeCode = kModePdu;
    QString supportedModes; // "Supported SMS Mode :" of the report
    QString defaultSmsc;  // "Default SMSC No. :" of the report
};

struct SkippedPort {
    unsigned port = 0;
    QString description;
    QString reason;
    bool accessDenied = false; // the user may not open the port (see AccessDeniedExplanation)
};

struct ScanRequest {
    // Only these ports (velmo-cli scan --ports); otherwise every port the
    // system lists.
    std::optional<std::vector<unsigned>> onlyPorts;
    // Where the system's port list is read (tests point at a fake tree).
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    bool nonOverlapped = false; // which set of device ports "close all" closes
};

struct ScanCallbacks {
    std::function<void(int portCount)> portsFound;        // after the enumeration
    std::function<void(int done, int total)> progress;     // once per port probed
    std::function<void(const ScannedDevice &)> deviceFound;
    std::function<void(const SkippedPort &)> portSkipped;
};

struct ScanResult {
    std::vector<ScannedDevice> devices;
    std::vector<SkippedPort> skipped;
    bool noPorts = false;  // no port exists at all
    bool stopped = false;  // the stop flag ended it early
};

// The ports that exist among `candidates`: the open succeeds, or fails
// because the port is busy, forbidden or will not set up. Every other
// failure means no such port; those are reported in `absent`.
std::vector<unsigned> PresentPorts(const platform::CSerialOpener &opener, const std::vector<unsigned> &candidates,
                                   std::vector<SkippedPort> *absent = nullptr);

// The whole scan. `stop` is looked at before every port; the port being
// probed is finished first (at most a few quiet times).
ScanResult RunDeviceScan(CDeviceTables &tables, const platform::CComPortMap &map,
                         const platform::CSerialOpener &opener, const modem::Pacing &pacing,
                         const ScanRequest &request, const ScanCallbacks &callbacks = {},
                         const std::atomic<bool> *stop = nullptr);

} // namespace velmo::devices
