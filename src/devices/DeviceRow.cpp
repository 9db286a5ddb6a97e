/*
 * Turns devices into rows of the device table. FromScan builds a row from a scan result and
 * FromSetting from a saved setting, while Column and SetColumn read and write one field by its
 * column constant. The free functions supply the headings, turn a "COMn" name into its number,
 * check a service centre with the modem layer's address rule, and map between SMS mode texts and
 * mode codes.
 */
#include "devices/DeviceRow.h"

#include "devices/DeviceTables.h"
#include "modem/PduEncoder.h"

#include <QStringList>

namespace velmo::devices {

// A scanned row shows the default centre in both SMSC columns and leaves the custom flag empty.
DeviceRow DeviceRow::FromScan(const ScannedDevice &device)
{
    DeviceRow row;
    row.comPort = CDeviceTables::PortName(device.port);
    row.details = device.description;
    row.imei = device.imei;
    row.smsMode = device.modeText;
    row.smsc = device.defaultSmsc;
    row.defaultSmsc = device.defaultSmsc;
    return row;
}

// The SMSC column shows the custom centre only when the choice is Custom, and otherwise the
// trimmed default from the device report. The IMEI stays empty.
DeviceRow DeviceRow::FromSetting(const DeviceSetting &device)
{
    DeviceRow row;
    row.comPort = device.PortName();
    row.details = device.description;
    row.smsMode = ModeTextOf(device.mode);
    row.defaultSmsc = device.report.serviceCentre.trimmed();
    const bool custom = device.centre == ServiceCentreChoice::Custom;
    row.smsc = custom ? device.customCentre : row.defaultSmsc;
    row.useCustom = custom ? QStringLiteral("Y") : QStringLiteral("N");
    return row;
}

// An unknown column reads as an empty string, and SetColumn ignores it.
QString DeviceRow::Column(int column) const
{
    switch (column) {
    case kColComPort: return comPort;
    case kColDetails: return details;
    case kColStatus: return status;
    case kColSmsc: return smsc;
    case kColImei: return imei;
    case kColSmsMode: return smsMode;
    case kColDefaultSmsc: return defaultSmsc;
    case kColSupModes: return supModes;
    case kColUseCustom: return useCustom;
    default: return {};
    }
}

void DeviceRow::SetColumn(int column, const QString &text)
{
    switch (column) {
    case kColComPort: comPort = text; break;
    case kColDetails: details = text; break;
    case kColStatus: status = text; break;
    case kColSmsc: smsc = text; break;
    case kColImei: imei = text; break;
    case kColSmsMode: smsMode = text; break;
    case kColDefaultSmsc: defaultSmsc = text; break;
    case kColSupModes: supModes = text; break;
    case kColUseCustom: useCustom = text; break;
    default: break;
    }
}

// Nine headings, matching the nine columns Column and SetColumn handle.
QStringList DeviceColumnHeadings()
{
    return {QStringLiteral("Com Port"),     QStringLiteral("Com Port Details"), QStringLiteral("Com Port Status"),
            QStringLiteral("SMSC No."),     QStringLiteral("IMEI No."),         QStringLiteral("SMS Mode"),
            QStringLiteral("Default SMSC No."), QStringLiteral("SUP SMS Mode"), QStringLiteral("USE CUS SMSC")};
}

// "COM7" gives 7. A name without the "COM" prefix, a bare "COM", or a non-numeric rest such as
// "COMx" gives 0.
unsigned PortNumberOf(const QString &portName)
{
    if (!portName.startsWith(QLatin1String("COM")))
        return 0;
    bool ok = false;
    const unsigned port = portName.mid(3).toUInt(&ok);
    return ok ? port : 0;
}

bool IsValidServiceCentre(const QString &number)
{
    // The modem layer's own address rule: a centre it would refuse at every
    // message is refused here, where it is typed.
    return modem::IsValidAddress(number);
}

// Only an exact match of a mode text counts; any other text gives kModeNone, and ModeTextOf maps
// kModeNone back to an empty string.
SmsModeCode ModeCodeOf(const QString &modeText)
{
    if (modeText == QLatin1String(kPduModeText))
        return kModePdu;
    if (modeText == QLatin1String(kTextModeText))
        return kModeText;
    return kModeNone;
}

QString ModeTextOf(SmsModeCode mode)
{
    switch (mode) {
    case kModePdu: return QLatin1String(kPduModeText);
    case kModeText: return QLatin1String(kTextModeText);
    case kModeNone: break;
    }
    return {};
}

} // namespace velmo::devices
