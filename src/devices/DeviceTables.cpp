#include "devices/DeviceTables.h"

namespace velmo::devices {

namespace {
const QString kSeparator = QStringLiteral("||");
}

QString PortPartOf(const QString &entry)
{
    const qsizetype at = entry.indexOf(kSeparator);
    return at < 0 ? entry : entry.left(at);
}

CDeviceTables::CDeviceTables(const platform::CSerialOpener *opener, const modem::Pacing &pacing,
                             const std::atomic<bool> *sendingActive)
    : m_sendingActive(sendingActive), m_queryChannel(std::make_unique<modem::CSMSSerialPort>(opener, pacing))
{
    for (auto &port : m_devicePorts)
        port = std::make_unique<modem::CSMSSerialPort>(opener, pacing);
    for (auto &port : m_directPorts)
        port = std::make_unique<modem::CIrdaPort>(opener, pacing);
}

CDeviceTables::~CDeviceTables() = default;

QString CDeviceTables::DetailsRecordText(unsigned port, const QString &description, const QString &report)
{
    const QString name = PortName(port);
    return name + kSeparator + QStringLiteral("COM Port :") + name + QStringLiteral("\nCom Port Details :")
        + description + QStringLiteral("\n") + report;
}

QString CDeviceTables::QuotaLine(unsigned port, const QString &description)
{
    return QStringLiteral(";") + PortName(port) + QStringLiteral(";") + description
        + QStringLiteral(";Auto;Auto;Y;\n");
}

unsigned CDeviceTables::ModeAt(int index) const
{
    return index >= 0 && std::size_t(index) < m_modes.size() ? m_modes[std::size_t(index)] : kModeNone;
}

std::optional<QString> CDeviceTables::FindDetailsRecord(const QString &portName) const
{
    for (const QString &record : m_details) {
        if (PortPartOf(record) == portName)
            return record;
    }
    return std::nullopt;
}

QString CDeviceTables::DetailOf(const QString &portName, const QString &key) const
{
    if (key.isEmpty())
        return {};
    QString text = FindDetailsRecord(portName).value_or(QString());
    text.replace(kSeparator, QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
    QString line = text.mid(at, end < 0 ? -1 : end - at);
    line.remove(key);
    return line.trimmed();
}

int CDeviceTables::CustomEntryIndex(const QString &portName) const
{
    for (int i = 0; i < m_customEntries.size(); ++i) {
        if (PortPartOf(m_customEntries[i]) == portName)
            return i;
    }
    return -1;
}

bool CDeviceTables::CustomNumberOf(const QString &portName, QString &number) const
{
    number.clear();
    const int index = CustomEntryIndex(portName);
    if (index < 0)
        return false;
    const QString &entry = m_customEntries[index];
    const qsizetype at = entry.indexOf(kSeparator);
    if (at < 0)
        return false;
    const QString rest = entry.mid(at + kSeparator.size());
    if (rest.isEmpty() || rest.endsWith(QStringLiteral("||N")))
        return false;
    number = rest.left(rest.size() - 3);
    return true;
}

bool CDeviceTables::IsWritable() const
{
    return !m_sendingActive || !m_sendingActive->load();
}

DeviceSettings CDeviceTables::Settings() const
{
    return {m_ports,           m_descriptions,  m_details,         m_customEntries,
            m_modes,           m_quotaAssignment, m_quotaCount,    m_quotaAssigned,
            m_connectedReport, m_currentDescription, m_currentPort};
}

bool CDeviceTables::RestoreSettings(const DeviceSettings &settings)
{
    if (!IsWritable())
        return false;
    m_ports = settings.ports;
    m_descriptions = settings.descriptions;
    m_details = settings.details;
    m_customEntries = settings.customEntries;
    m_modes = settings.modes;
    m_quotaAssignment = settings.quotaAssignment;
    m_quotaCount = settings.quotaCount;
    m_quotaAssigned = settings.quotaAssigned;
    m_connectedReport = settings.connectedReport;
    m_currentDescription = settings.currentDescription;
    m_currentPort = settings.currentPort;
    return true;
}

bool CDeviceTables::BeginScan()
{
    if (!IsWritable())
        return false;
    m_ports.clear();
    m_descriptions.clear();
    m_details.clear();
    m_customEntries.clear();
    return true;
}

bool CDeviceTables::AddScannedPort(unsigned port, const QString &description, const QString &report)
{
    if (!IsWritable())
        return false;
    m_ports.push_back(port);
    m_descriptions.append(description);
    m_details.append(DetailsRecordText(port, description, report));
    m_customEntries.append(PortName(port) + kSeparator + kSeparator + QStringLiteral("N"));
    return true;
}

bool CDeviceTables::SetScannedPorts(const std::vector<unsigned> &ports, const QStringList &descriptions)
{
    if (!IsWritable())
        return false;
    m_ports = ports;
    m_descriptions = descriptions;
    m_customEntries.clear();
    for (unsigned port : ports)
        m_customEntries.append(PortName(port) + kSeparator + kSeparator + QStringLiteral("N"));
    return true;
}

bool CDeviceTables::AppendDetailsRecord(unsigned port, const QString &description, const QString &report)
{
    if (!IsWritable())
        return false;
    m_details.append(DetailsRecordText(port, description, report));
    return true;
}

bool CDeviceTables::SetDetailsRecord(unsigned port, const QString &description, const QString &report)
{
    if (!IsWritable())
        return false;
    const QString name = PortName(port);
    const QString record = DetailsRecordText(port, description, report);
    for (QString &existing : m_details) {
        if (PortPartOf(existing) == name) {
            existing = record;
            return true;
        }
    }
    m_details.append(record);
    return true;
}

bool CDeviceTables::RemoveCustomEntry(const QString &portName)
{
    if (!IsWritable())
        return false;
    const int index = CustomEntryIndex(portName);
    if (index >= 0)
        m_customEntries.removeAt(index);
    return true;
}

bool CDeviceTables::SaveCustomNumber(const QString &portName, const QString &number)
{
    return RemoveCustomEntry(portName) && AppendCustomEntry(portName, number, true);
}

bool CDeviceTables::AppendCustomEntry(const QString &portName, const QString &number, bool use)
{
    if (!IsWritable())
        return false;
    m_customEntries.append(portName + kSeparator + number + kSeparator + (use ? QStringLiteral("Y") : QStringLiteral("N")));
    return true;
}

bool CDeviceTables::ClearModes()
{
    if (!IsWritable())
        return false;
    m_modes.clear();
    return true;
}

bool CDeviceTables::AppendMode(unsigned code)
{
    if (!IsWritable())
        return false;
    m_modes.push_back(code);
    return true;
}

bool CDeviceTables::SetModeAt(int index, unsigned code)
{
    if (!IsWritable() || index < 0 || std::size_t(index) >= m_modes.size())
        return false;
    m_modes[std::size_t(index)] = code;
    return true;
}

bool CDeviceTables::SetQuotaAssignment(const QString &text, unsigned deviceCount)
{
    if (!IsWritable())
        return false;
    m_quotaAssignment = text;
    m_quotaCount = deviceCount;
    m_quotaAssigned = false;
    return true;
}

bool CDeviceTables::SetQuotaAssigned(bool assigned)
{
    if (!IsWritable())
        return false;
    m_quotaAssigned = assigned;
    return true;
}

bool CDeviceTables::SetConnectedDeviceReport(const QString &text)
{
    if (!IsWritable())
        return false;
    m_connectedReport = text;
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
