/*
 * Holds the records of the scanned ports and devices, plus the serial port objects used to talk to
 * them, behind one set of readers and writers. Every writer first asks IsWritable and returns
 * false while a send is active. Find locates a device record by port number, and the setters
 * change fields in that record. The record's text forms join fields with "||". The constructor
 * creates all port objects once, and CloseAllPorts closes them before a new probe.
 */
#include "devices/DeviceTables.h"

#include <algorithm>

namespace velmo::devices {

namespace {
// Field separator of the details record and the custom entry.
const QString kSeparator = QStringLiteral("||");
}

QString DeviceSetting::PortName() const
{
    return CDeviceTables::PortName(port);
}

QString DeviceSetting::DetailsRecordText() const
{
    const QString name = PortName();
    // For COM7 this gives "COM7||COM Port :COM7\nCom Port Details :<description>\n" followed by
    // the report's text.
    return name + kSeparator + QStringLiteral("COM Port :") + name + QStringLiteral("\nCom Port Details :")
        + description + QStringLiteral("\n") + report.Text();
}

QString DeviceSetting::CustomEntryText() const
{
    const bool custom = centre == ServiceCentreChoice::Custom;
    // A stored custom number is left out unless the choice is Custom: "COM7||+123||Y" when custom,
    // "COM7||||N" otherwise.
    return PortName() + kSeparator + (custom ? customCentre : QString()) + kSeparator
        + (custom ? QStringLiteral("Y") : QStringLiteral("N"));
}

sending::QuotaLine DeviceSetting::QuotaLine() const
{
    return {PortName(), description, quotaType, quota, quotaTicked};
}

CDeviceTables::CDeviceTables(const platform::CSerialOpener *opener, const modem::Pacing &pacing,
                             const std::atomic<bool> *sendingActive)
    : m_sendingActive(sendingActive), m_queryChannel(std::make_unique<modem::CSMSSerialPort>(opener, pacing))
{
    // All 32 serial and 32 direct port objects are created here and owned until the tables are
    // destroyed, so the index accessors never meet a null pointer.
    for (auto &port : m_devicePorts)
        port = std::make_unique<modem::CSMSSerialPort>(opener, pacing);
    for (auto &port : m_directPorts)
        port = std::make_unique<modem::CIrdaPort>(opener, pacing);
}

CDeviceTables::~CDeviceTables() = default;

DeviceSetting *CDeviceTables::Find(unsigned port)
{
    // A linear search returning the first record with this port; AddDevice keeps ports unique.
    const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                    [port](const DeviceSetting &device) { return device.port == port; });
    return found == m_devices.end() ? nullptr : &*found;
}

const DeviceSetting *CDeviceTables::Find(unsigned port) const
{
    // The const overload reuses the same search and returns the record as const.
    return const_cast<CDeviceTables *>(this)->Find(port);
}

std::vector<DeviceSetting> CDeviceTables::SelectedDevices() const
{
    std::vector<DeviceSetting> selected;
    // Copies keep the order of `m_devices`, the order in which the scan added devices.
    std::copy_if(m_devices.begin(), m_devices.end(), std::back_inserter(selected),
                 [](const DeviceSetting &device) { return device.selected; });
    return selected;
}

std::optional<DeviceSetting> CDeviceTables::DeviceOn(unsigned port) const
{
    const DeviceSetting *device = Find(port);
    return device ? std::optional<DeviceSetting>(*device) : std::nullopt;
}

QList<sending::QuotaLine> CDeviceTables::QuotaLines() const
{
    QList<sending::QuotaLine> lines;
    for (const DeviceSetting &device : m_devices)
        if (device.selected)
            lines.append(device.QuotaLine());
    return lines;
}

std::vector<unsigned> CDeviceTables::ModeList() const
{
    std::vector<unsigned> modes;
    for (const DeviceSetting &device : m_devices)
        if (device.selected)
            modes.push_back(device.mode);
    // For example, two selected devices in PDU and Text give {1, 2, 0}; a single PDU device gives
    // {1}.
    if (modes.size() > 1)
        modes.push_back(kModeNone); // "All Device"
    return modes;
}

QString CDeviceTables::DefaultServiceCentreOf(unsigned port) const
{
    const DeviceSetting *device = Find(port);
    return device ? device->report.serviceCentre : QString();
}

bool CDeviceTables::CustomNumberOf(const QString &portName, QString &number) const
{
    // `number` is cleared first, so it is empty whenever false is returned.
    number.clear();
    for (const DeviceSetting &device : m_devices) {
        if (device.PortName() != portName)
            continue;
        // The first record with a matching port name decides the result, even when it is not
        // Custom.
        if (device.centre != ServiceCentreChoice::Custom)
            return false;
        number = device.customCentre;
        return true;
    }
    return false;
}

bool CDeviceTables::IsWritable() const
{
    // Without a sending flag the tables are always writable.
    return !m_sendingActive || !m_sendingActive->load();
}

DeviceSettings CDeviceTables::Settings() const
{
    return {m_ports, m_devices, m_quotaAssigned, m_currentDescription, m_currentPort};
}

bool CDeviceTables::RestoreSettings(const DeviceSettings &settings)
{
    if (!IsWritable())
        return false;
    m_ports = settings.ports;
    m_devices = settings.devices;
    m_quotaAssigned = settings.quotaAssigned;
    m_currentDescription = settings.currentDescription;
    m_currentPort = settings.currentPort;
    return true;
}

bool CDeviceTables::BeginScan()
{
    if (!IsWritable())
        return false;
    // Quota and current-device fields survive a new scan.
    m_ports.clear();
    m_devices.clear();
    return true;
}

bool CDeviceTables::SetScannedPorts(std::vector<ScannedPort> ports)
{
    if (!IsWritable())
        return false;
    m_ports = std::move(ports);
    return true;
}

bool CDeviceTables::AddDevice(const DeviceSetting &device)
{
    if (!IsWritable())
        return false;
    if (DeviceSetting *existing = Find(device.port))
        *existing = device;
    else
        m_devices.push_back(device);
    return true;
}

bool CDeviceTables::SetMode(unsigned port, SmsModeCode mode)
{
    DeviceSetting *device = Find(port);
    // Fails when the tables are not writable or the port has no device record; in either case
    // nothing changes.
    if (!IsWritable() || !device)
        return false;
    device->mode = mode;
    return true;
}

bool CDeviceTables::UseCustomCentre(unsigned port, const QString &number)
{
    DeviceSetting *device = Find(port);
    if (!IsWritable() || !device)
        return false;
    device->centre = ServiceCentreChoice::Custom;
    device->customCentre = number;
    return true;
}

bool CDeviceTables::UseOwnCentre(unsigned port)
{
    DeviceSetting *device = Find(port);
    if (!IsWritable() || !device)
        return false;
    device->centre = ServiceCentreChoice::DeviceOwn;
    device->customCentre.clear();
    return true;
}

bool CDeviceTables::SelectDevices(const std::vector<unsigned> &ports)
{
    if (!IsWritable())
        return false;
    // Quotas are reset on every record, selected or not, back to Auto, zero and ticked.
    for (DeviceSetting &device : m_devices) {
        device.selected = std::find(ports.begin(), ports.end(), device.port) != ports.end();
        device.quotaType = QuotaType::Auto;
        device.quota = 0;
        device.quotaTicked = true;
    }
    m_quotaAssigned = false;
    return true;
}

bool CDeviceTables::SetQuota(unsigned port, QuotaType type, unsigned quota, bool ticked)
{
    DeviceSetting *device = Find(port);
    if (!IsWritable() || !device)
        return false;
    device->quotaType = type;
    device->quota = quota;
    device->quotaTicked = ticked;
    return true;
}

bool CDeviceTables::SetQuotaAssigned(bool assigned)
{
    if (!IsWritable())
        return false;
    m_quotaAssigned = assigned;
    return true;
}

bool CDeviceTables::SetCurrentDevice(const QString &description, unsigned port)
{
    if (!IsWritable())
        return false;
    m_currentDescription = description;
    m_currentPort = port;
    return true;
}

void CDeviceTables::CloseAllPorts(bool nonOverlapped)
{
    // The query channel is closed on every call; then only the set chosen by `nonOverlapped` is
    // closed, and ports of the other set stay open.
    m_queryChannel->Close();
    for (int i = 0; i < kMaxDevices; ++i) {
        if (nonOverlapped) {
            if (m_directPorts[std::size_t(i)]->IsOpen())
                m_directPorts[std::size_t(i)]->Close();
        } else if (m_devicePorts[std::size_t(i)]->IsOpen()) {
            m_devicePorts[std::size_t(i)]->Close();
        }
    }
}

} // namespace velmo::devices
