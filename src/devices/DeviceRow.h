#pragma once
// One row of the wizard's device list: nine text columns, in the order and
// with the texts the device windows show; made from a device's settings
// (FromSetting) and written back to them (ApplyRowSettings), never parsed.

#include "devices/DeviceScan.h"

#include <QString>

namespace velmo::devices {

enum DeviceColumn {
    kColComPort = 0,      // "Com Port": "COM7"
    kColDetails,          // "Com Port Details"
    kColStatus,           // "Com Port Status": always empty
    kColSmsc,             // "SMSC No.": the number in force
    kColImei,             // "IMEI No."
    kColSmsMode,          // "SMS Mode": "PDU Mode" / "Text Mode"
    kColDefaultSmsc,      // "Default SMSC No."
    kColSupModes,         // "SUP SMS Mode": always ";PDU Mode;Text Mode;"
    kColUseCustom,        // "USE CUS SMSC": "Y" / "N"
    kDeviceColumnCount
};

inline const char *const kPduModeText = "PDU Mode";
inline const char *const kTextModeText = "Text Mode";

struct DeviceRow {
    QString comPort;
    QString details;
    QString status;
    QString smsc;
    QString imei;
    QString smsMode;
    QString defaultSmsc;
    QString supModes = QStringLiteral(";PDU Mode;Text Mode;");
    QString useCustom = QStringLiteral("N");
    bool checked = true;

    static DeviceRow FromScan(const ScannedDevice &device);
    // The row of a device's settings: its mode, and the centre in force.
    static DeviceRow FromSetting(const DeviceSetting &device);
    // The column texts in column order.
    QString Column(int column) const;
    void SetColumn(int column, const QString &text);
};

QStringList DeviceColumnHeadings();

// The number after "COM"; 0 when there is none.
unsigned PortNumberOf(const QString &portName);

// A service-centre number is valid when it is an optional "+" and 1 to 20
// digits: the modem layer's address rule, so a centre typed here is one the
// senders take.
bool IsValidServiceCentre(const QString &number);

// The mode code of a mode name: 1 PDU, 2 Text, 0 for anything else.
SmsModeCode ModeCodeOf(const QString &modeText);
// "PDU Mode", "Text Mode", or empty for kModeNone.
QString ModeTextOf(SmsModeCode mode);

} // namespace velmo::devices
