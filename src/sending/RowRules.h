#pragma once
// The decisions a device thread makes about one row of the StatusList, and
// the texts it writes, as pure functions over the row's cells.

#include "sending/StatusList.h"

#include <QString>

namespace velmo::sending {

// "COM%d - ": what a device label holds for its own port.
QString OwnTagOf(int portNumber);
// The row was taken by the device of `deviceLabel`.
bool IsOnDevice(const StatusRow &row, const QString &deviceLabel);
// The first test of a take: may this device look at the row at all.
bool ClaimRow(const StatusRow &row, const QString &deviceLabel, int portNumber);
// The same, with `ownDevice` (the label holds its own port's tag) worked out
// once by the caller: it runs for every row of a scan.
bool ClaimRow(const StatusRow &row, bool ownDevice);
// The second test of a take, right before the row becomes "Sending...".
bool CanTake(const StatusRow &row, const QString &deviceLabel, int portNumber);
// Some device of this pass still has work in the row (or is sending it).
bool IsPendingRow(const StatusRow &row);
// A finished outcome that was stopped by a Stop while the row was sent.
bool IsStoppedRow(const StatusRow &row);
// The row holds an outcome the sent items store should keep and no record
// of it has been tried yet.
bool IsRecordableRow(const StatusRow &row);

// The number a row's message goes to: the row's number without the
// separators the list's number rule drops ("-", blanks, brackets). Rows that
// came in without that rule (a phone's book) may still hold them; whatever
// else is not a number, the modem layer refuses before anything is sent.
QString SendableNumber(const QString &rowNumber);

// The row's status after a send that threw with `errorText` ("" when none
// was thrown): "Message sent successfully." or "Error : ..." carrying a
// +CMS ERROR / +CME ERROR code.
QString OutcomeText(const QString &errorText, bool thrown);
bool IsErrorText(const QString &status);

// "3 / 8 Message or 37.50%": `finished` clamped to 1..total, the per-cent
// value rounded to two decimals, and "100.00%" only when every row is done.
QString ProgressText(int finished, int total);
int ProgressPosition(int finished, int total);

// "Pausing the process for 1 Minute 30 Seconds."
QString PauseText(qint64 ms);

// A duration choice such as "10 Seconds", " 1  Minute" or "2 Hours" read as
// the job reads it: the first two characters are the number, the fourth the
// unit. 0 when it names no duration.
qint64 DelaySettingMs(const QString &setting);

} // namespace velmo::sending
