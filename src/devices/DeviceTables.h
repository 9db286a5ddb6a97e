#pragma once
// The settings of every detected and selected device, for the life of the
// process (never on disk). A device is named by its port name "COM%d"; the
// service-centre and quota settings are small delimited texts that other code
// parses, so their forms are fixed.
//
// Written on the window thread or by the scan/details workers while their
// window is disabled; the send threads only read, and every writer refuses
// while a send job runs.

#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"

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

// Every setting the tables hold, as one value: what a window that may be
// cancelled (the connection wizard) keeps to give back.
struct DeviceSettings {
    std::vector<unsigned> ports;
    QStringList descriptions;
    QStringList details;
    QStringList customEntries;
    std::vector<unsigned> modes;
    QString quotaAssignment;
    unsigned quotaCount = 0;
    bool quotaAssigned = false;
    QString connectedReport;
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
    // "COM7||COM Port :COM7\nCom Port Details :<description>\n<report>"
    static QString DetailsRecordText(unsigned port, const QString &description, const QString &report);
    // ";COM7;<description>;Auto;Auto;Y;\n"
    static QString QuotaLine(unsigned port, const QString &description);

    // --- readers ----------------------------------------------------------
    const std::vector<unsigned> &PortList() const { return m_ports; }
    const QStringList &DescriptionList() const { return m_descriptions; }
    const QStringList &DetailsRecords() const { return m_details; }
    const QStringList &CustomEntries() const { return m_customEntries; }
    const std::vector<unsigned> &ModeList() const { return m_modes; }
    // The code of the selector entry at `index`; kModeNone when out of range.
    unsigned ModeAt(int index) const;
    const QString &QuotaAssignment() const { return m_quotaAssignment; }
    unsigned QuotaDeviceCount() const { return m_quotaCount; }
    // Set when the quota window confirmed the assignment; a new assignment
    // (devices selected again) clears it.
    bool QuotaAssigned() const { return m_quotaAssigned; }
    const QString &ConnectedDeviceReport() const { return m_connectedReport; }
    const QString &CurrentDeviceDescription() const { return m_currentDescription; }
    unsigned CurrentDevicePort() const { return m_currentPort; }

    // The first details record whose port part equals `portName`.
    std::optional<QString> FindDetailsRecord(const QString &portName) const;
    // The value of `key` (e.g. "Default SMSC No. :") in the port's record; empty when absent.
    QString DetailOf(const QString &portName, const QString &key) const;
    // The "Default SMSC No. :" of a port's device report, as the senders take
    // it to put a device's own centre back after a custom one.
    QString DefaultServiceCentreOf(unsigned port) const
    {
        return DetailOf(PortName(port), QStringLiteral("Default SMSC No. :"));
    }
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
    // A new scan: forgets ports, descriptions, details and custom numbers.
    bool BeginScan();
    // A port found by the scan, with an empty custom entry ("COM7||||N").
    bool AddScannedPort(unsigned port, const QString &description, const QString &report);
    // The ports a scan found, their descriptions (same order), and an empty
    // custom entry ("COM7||||N") for each; earlier custom numbers are dropped.
    bool SetScannedPorts(const std::vector<unsigned> &ports, const QStringList &descriptions);
    // The details record of a device the scan listed.
    bool AppendDetailsRecord(unsigned port, const QString &description, const QString &report);
    // Replaces the details record of a port (appends one when missing).
    bool SetDetailsRecord(unsigned port, const QString &description, const QString &report);
    bool RemoveCustomEntry(const QString &portName);
    bool SaveCustomNumber(const QString &portName, const QString &number);
    bool ResetCustomNumber(const QString &portName) { return RemoveCustomEntry(portName); }
    bool AppendCustomEntry(const QString &portName, const QString &number, bool use);
    bool ClearModes();
    bool AppendMode(unsigned code);
    bool SetModeAt(int index, unsigned code);
    // Also clears QuotaAssigned.
    bool SetQuotaAssignment(const QString &text, unsigned deviceCount);
    bool SetQuotaAssigned(bool assigned);
    bool SetConnectedDeviceReport(const QString &text);
    bool SetCurrentDevice(const QString &description, unsigned port);

    // --- port objects -------------------------------------------------------
    // The channel of every probe outside sending.
    modem::CSMSSerialPort &QueryChannel() { return *m_queryChannel; }
    modem::CSMSSerialPort &DevicePort(int index) { return *m_devicePorts.at(std::size_t(index)); }
    modem::CIrdaPort &DirectPort(int index) { return *m_directPorts.at(std::size_t(index)); }
    // Closes the query channel and the per-device ports of the set in use.
    void CloseAllPorts(bool nonOverlapped);

private:
    int CustomEntryIndex(const QString &portName) const;

    const std::atomic<bool> *m_sendingActive;
    std::vector<unsigned> m_ports;
    QStringList m_descriptions;
    QStringList m_details;
    QStringList m_customEntries;
    std::vector<unsigned> m_modes;
    QString m_quotaAssignment;
    unsigned m_quotaCount = 0;
    bool m_quotaAssigned = false;
    QString m_connectedReport;
    QString m_currentDescription;
    unsigned m_currentPort = 0;
    std::unique_ptr<modem::CSMSSerialPort> m_queryChannel;
    std::array<std::unique_ptr<modem::CSMSSerialPort>, kMaxDevices> m_devicePorts;
    std::array<std::unique_ptr<modem::CIrdaPort>, kMaxDevices> m_directPorts;
};

// The text before the first "||" of an entry or record.
QString PortPartOf(const QString &entry);

} // namespace velmo::devices
