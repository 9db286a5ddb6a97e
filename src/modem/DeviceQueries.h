#pragma once
// Questions to a device on the query channel: does it answer, what is it,
// what can it do. The device report is a record; its text of "label value\n"
// lines is made from it for display, never read back.

#include "modem/CSMSSerialPort.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace velmo::modem {

// A copy of an answer with the noise removed: "?", "<", ">" (and double
// quotes unless `keepQuotes`), the final "OK", the echo and prefix forms of
// the command, a leading ":".
QString CleanAnswer(const QString &response, const QStringList &commandForms, bool keepQuotes = false);

// The text between the first two double quotes; empty when there are not two.
QString BetweenFirstQuotes(const QString &text);
// A service centre as the modem gave it: plain, UCS2 hex or hex octets.
QString DecodeServiceCentre(const QString &raw);
// "Low (8)", "Medium (14)", "Good (15)", "High (31)", or empty for 99.
QString SignalText(const QString &cleanedCsq);
// "85%", "40% ( Charging )" or the bare level.
QString BatteryText(const QString &cleanedCbc);
// "PDU Mode", "Text Mode", "PDU Mode & Text Mode" or "None".
QString SupportedModeText(int modes);

bool IsModemResponding(CSMSSerialPort &port);
// The service centre the modem uses now (AT+CSCA?), decoded; empty when it gives none.
QString QueryServiceCentre(CSMSSerialPort &port);
// 1 = PDU only, 2 = text only, 3 = both, 0 = unknown.
int QuerySupportedModes(CSMSSerialPort &port);
QString QueryImei(CSMSSerialPort &port);
QString QueryModel(CSMSSerialPort &port);
bool CheckSmsCapability(CSMSSerialPort &port);

// What a device tells of itself.
struct DeviceReport {
    QString manufacturer;
    QString model;
    QString revision;
    QString supportedModes; // SupportedModeText: "PDU Mode & Text Mode", ...
    QString battery;
    QString serviceCentre;  // the device's own centre; empty when it gives none
    QString operatorCode;
    QString signal;
    // Each line's label ("Manufacturer :", ...) and value, in the report's order.
    std::vector<std::pair<QString, QString>> Lines() const;
    // "Manufacturer :<value>\n...": the lines as one text.
    QString Text() const;
    bool operator==(const DeviceReport &) const = default;
};

// The device report. Throws CSMSException (no response) when the first "AT"
// gets no "OK". Closes the channel in both outcomes.
DeviceReport BuildDeviceReport(CSMSSerialPort &port);

} // namespace velmo::modem
