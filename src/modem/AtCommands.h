#pragma once
// Command/response exchanges with a GSM modem: the fixed helpers that the
// senders and queries combine, and the rules that judge answers. Every
// command is sent once; what to do with a failed answer is the caller's.

#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"

#include <QString>

namespace velmo::modem {

// One exchange: write `command` (ASCII, ending in CR) and read until `token`.
bool Transact(CSMSSerialPort &port, const char *command, const char *token = "OK");

// "AT", "AT&F", then extended errors; answers are not judged.
void ResetModem(CSMSSerialPort &port);
void EnableExtendedErrors(CSMSSerialPort &port);
QString QueryCharsetList(CSMSSerialPort &port);
QString QueryCharset(CSMSSerialPort &port);
// "1" (text), "0" (PDU), "2" (both) or empty.
QString QueryMessageFormat(CSMSSerialPort &port);
bool SetTextFormat(CSMSSerialPort &port);
bool SetPduFormat(CSMSSerialPort &port);
// AT+CSCA="<number>",145 for "+..." numbers, ,129 otherwise; nothing for an empty number.
void SetServiceCentre(CSMSSerialPort &port, const QString &number);
// After a message sent with a custom centre: set the device's default back
// (the number its device report records, which the caller looks up).
void RestoreDefaultServiceCentre(CSMSSerialPort &port, const QString &customNumber, const QString &defaultNumber);

// The error text in a modem answer; empty means success.
QString ExtractModemError(const QString &response);
// The same for the byte-wise channel: its own failure text passes unchanged.
QString ExtractModemErrorDirect(const QString &response);
// Cuts a text after its "+CMS ERROR"/"+CME ERROR" line, keeping that line whole.
QString CutModemError(const QString &text);
// Throws CSMSException with the cut text.
[[noreturn]] void RaiseModemError(const QString &text);

// One exchange on the byte-wise channel: send `command` with CR, read one
// line. True when a line came, or with `promptFlag`, when it holds
// `successToken` and not `errorToken`.
bool TransactDirect(CIrdaPort &port, const QString &command, const QString &errorToken,
                    const QString &successToken, QString &answer, bool promptFlag);
void ResetModemDirect(CIrdaPort &port);

} // namespace velmo::modem
