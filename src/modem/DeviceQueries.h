#pragma once
// Questions to a device on the query channel: does it answer, what is it,
// what can it do. The device report is a text of "label value\n" lines that
// is stored per device and read back by label.

#include "modem/CSMSSerialPort.h"

#include <QString>
#include <QStringList>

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
// The device report. Throws CSMSException (no response) when the first "AT"
// gets no "OK". Closes the channel in both outcomes.
QString BuildDeviceReport(CSMSSerialPort &port);

} // namespace velmo::modem
