#pragma once
// The settings of every detected and selected device, for the life of the
// process (never on disk). Each device the scan found is one `DeviceSetting`
// record: its port, description and report, the mode it sends in, its
// service-centre choice and its quota. The texts made of it (the details
// record "COM7||...", the custom entry "COM7||<number>||Y", the quota line
// ";COM7;...;Auto;Auto;Y;" of sending::QuotaLineText) are made from a record
// in one place each and never read back; none of them is written to a file.
//
// Written on the window thread or by the scan/details workers while their
// window is disabled; the send threads only read, and every writer refuses
// while a send job runs.

#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"
#include "modem/DeviceQueries.h"
#include "sending/QuotaRules.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::devices {

// Mode codes of the device selector entries.
enum SmsModeCode : unsigned { kModeNone = 0, kModePdu = 1, kModeText = 2 };

constexpr int kMaxDevices = 32;

// Which service centre a device sends through.
enum class ServiceCentreChoice { DeviceOwn, Custom };

using sending::QuotaType;

// A port the scan found, device or not, with its description.
struct ScannedPort {
    unsigned port = 0;
    QString description;
    bool operator==(const ScannedPort &) const = default;
};

// One device the scan found, with every setting the windows give it.
struct DeviceSetting {
    unsigned port = 0;
    QString description;
    modem::DeviceReport report;
    SmsModeCode mode = kModePdu;
    ServiceCentreChoice centre = ServiceCentreChoice::DeviceOwn;
    QString customCentre; // the number, when `centre` is Custom
    bool selected = false; // confirmed in the wizard: the sending side uses it
    QuotaType quotaType = QuotaType::Auto;
    unsigned quota = 0;     // the number, when `quotaType` is Manual
    bool quotaTicked = true;

    QString PortName() const;
    // The custom number in force; empty when the device's own centre is used.
    QString CustomCentreInUse() const { return centre == ServiceCentreChoice::Custom ? customCentre : QString(); }
    // "COM7||COM Port :COM7\nCom Port Details :<description>\n<report>"
    QString DetailsRecordText() const;
    // "COM7||<number>||Y", or "COM7||||N" with the device's own centre.
    QString CustomEntryText() const;
    // The device's quota line (see sending::QuotaLineText for its text).
    sending::QuotaLine QuotaLine() const;
    bool operator==(const DeviceSetting &) const = default;
};

// Every setting the tables hold, as one value: what a window that may be
// cancelled (the connection wizard) keeps to give back.
struct DeviceSettings {
    std::vector<ScannedPort> ports;
    std::vector<DeviceSetting> devices;
    bool quotaAssigned = false;
    QString currentDescription;
    unsigned currentPort = 0;
};

class CDeviceTables {
public:
    CDeviceTables(const platform::CSerialOpener *opener, const modem::Pacing &pacing,
                  const std::atomic<bool> *sendingActive);
    ~CDeviceTables();

    // --- text forms -------------------------------------------------------
    static QString PortName(unsigned port) { return QStringLiteral("COM%1").arg(port); }
    // "(COM7)": the description of a port before its real one is known.
    static QString ProvisionalDescription(unsigned port) { return QStringLiteral("(COM%1)").arg(port); }

    // --- readers ----------------------------------------------------------
    // Every port the last scan found, in port order.
    const std::vector<ScannedPort> &ScannedPorts() const { return m_ports; }
    // Every device the last scan listed, in scan order.
    const std::vector<DeviceSetting> &Devices() const { return m_devices; }
    // The devices confirmed for sending, in the order of the device selector.
    std::vector<DeviceSetting> SelectedDevices() const;
    // The device on `port`; nothing when the scan did not list it.
    std::optional<DeviceSetting> DeviceOn(unsigned port) const;
    // The quota line of each selected device, in selector order.
    QList<sending::QuotaLine> QuotaLines() const;
    // The mode of each device selector entry: the selected devices, then
    // kModeNone for "All Device" when there are two or more.
    std::vector<unsigned> ModeList() const;
    // Set when the quota window confirmed the assignment; a new selection
    // of devices clears it.
    bool QuotaAssigned() const { return m_quotaAssigned; }
    const QString &CurrentDeviceDescription() const { return m_currentDescription; }
    unsigned CurrentDevicePort() const { return m_currentPort; }

    // The service centre a port's device reported, as the senders take it to
    // put a device's own centre back after a custom one.
    QString DefaultServiceCentreOf(unsigned port) const;
    std::function<QString(unsigned)> DefaultServiceCentres() const
    {
        return [this](unsigned port) { return DefaultServiceCentreOf(port); };
    }
    // The custom service-centre number of a port, when one is set to be used.
    bool CustomNumberOf(const QString &portName, QString &number) const;

    // All settings at once (the port objects are not settings).
    DeviceSettings Settings() const;

    // --- writers (false while sending) ----------------------------------------
    bool IsWritable() const;
    // Puts back settings taken with Settings().
    bool RestoreSettings(const DeviceSettings &settings);
    // A new scan: forgets the ports and devices of the last one.
    bool BeginScan();
    // The ports a scan found, in port order.
    bool SetScannedPorts(std::vector<ScannedPort> ports);
    // A device the scan listed (replaces an earlier record of its port).
    bool AddDevice(const DeviceSetting &device);
    bool SetMode(unsigned port, SmsModeCode mode);
    // The custom centre `number`, to be used; false for a port without a device.
    bool UseCustomCentre(unsigned port, const QString &number);
    bool UseOwnCentre(unsigned port);
    // The devices confirmed for sending (they keep the scan's order); every
    // other device is no longer selected, and each selected one starts at
    // Auto, ticked. Also clears QuotaAssigned.
    bool SelectDevices(const std::vector<unsigned> &ports);
    bool SetQuota(unsigned port, QuotaType type, unsigned quota, bool ticked);
    bool SetQuotaAssigned(bool assigned);
    bool SetCurrentDevice(const QString &description, unsigned port);

    // --- port objects -------------------------------------------------------
    // The channel of every probe outside sending.
    modem::CSMSSerialPort &QueryChannel() { return *m_queryChannel; }
    modem::CSMSSerialPort &DevicePort(int index) { return *m_devicePorts.at(std::size_t(index)); }
    modem::CIrdaPort &DirectPort(int index) { return *m_directPorts.at(std::size_t(index)); }
    // Closes the query channel and the per-device ports of the set in use.
    void CloseAllPorts(bool nonOverlapped);

private:
    DeviceSetting *Find(unsigned port);
    const DeviceSetting *Find(unsigned port) const;

    const std::atomic<bool> *m_sendingActive;
    std::vector<ScannedPort> m_ports;
    std::vector<DeviceSetting> m_devices;
    bool m_quotaAssigned = false;
    QString m_currentDescription;
    unsigned m_currentPort = 0;
    std::unique_ptr<modem::CSMSSerialPort> m_queryChannel;
    std::array<std::unique_ptr<modem::CSMSSerialPort>, kMaxDevices> m_devicePorts;
    std::array<std::unique_ptr<modem::CIrdaPort>, kMaxDevices> m_directPorts;
};

} // namespace velmo::devices
