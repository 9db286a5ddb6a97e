#pragma once
// The decisions a device thread makes about one row of the StatusList, and
// the texts it writes, as pure functions over the row's cells and outcome.

#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "records/SentItems.h"
#include "sending/StatusList.h"

#include <QString>

namespace velmo::sending {

// "COM%d - ": what a device label holds for its own port.
QString OwnTagOf(int portNumber);
// The first test of a take: may this device look at the row at all. A row
// is taken only while it waits (for the first time or for a retry pass),
// and only by a device whose label holds its own port's tag (`ownDevice`,
// worked out once by the caller: it runs for every row of a scan).
bool ClaimRow(const StatusRow &row, bool ownDevice);
bool ClaimRow(const StatusRow &row, const QString &deviceLabel, int portNumber);
// Some device of this pass still has work in the row (or is sending it).
bool IsPendingRow(const StatusRow &row);
// A row that a pass has yet to see: waiting, or to go back to a retry pass.
bool IsWaitingRow(const StatusRow &row);
// The row holds an outcome the sent items store should keep and no record
// of it has been tried yet.
bool IsRecordableRow(const StatusRow &row);

// The one rule for a row the job leaves behind when it ends early (a Stop,
// no device left, a second Stop that stops waiting): a row no device took
// ends `end` (Stopped or NotSent); a row that waited for a retry keeps what
// its last try came to; a row still on its way is unknown, its message may
// have gone out. False when the row had finished.
bool EndRow(StatusRow &row, SendOutcome end);

// The text of one column of a row ("Use Status", "Current Status", ...),
// the one place these texts are made.
QString StatusCellText(const StatusRow &row, int column);

// The number a row's message goes to: the row's number without the
// separators the list's number rule drops ("-", blanks, brackets). Rows that
// came in without that rule (a phone's book) may still hold them; whatever
// else is not a number, the modem layer refuses before anything is sent.
QString SendableNumber(const QString &rowNumber);

// What one send came to: for the row, and what it tells of the device.
struct SendResult {
    SendOutcome outcome = SendOutcome::None;
    QString status;    // the row's Status text
    int partsSent = 0; // parts the modem accepted
    // Answering: the device said something about the message. NoVerdict: it
    // may have stopped listening, so it is asked "AT". LineLost: its port failed.
    enum class Device { Answering, NoVerdict, LineLost } device = Device::Answering;
    QString reason;    // what went wrong, as the modem layer put it (a system error's text, the modem's error)
    QString references; // the modem's references of the parts it accepted: "12" or "12,13"; empty when none
};
// "12,13": the references a receipt holds, as the job store keeps them; a
// part the modem gave no reference for is left out.
QString ReferencesText(const modem::SendReceipt &receipt);
// The modem accepted the message, `parts` parts.
SendResult ResultOfSent(int parts);
// The send raised `error`: its kind and parts decide the outcome.
SendResult ResultOfFailure(const modem::CSMSException &error);
// The job store refused the row's hand-over (`why`): nothing of it was sent.
SendResult ResultOfUnrecorded(const QString &why);

// The Status text of an outcome, the one place these texts are made:
// "Message sent successfully.", "Error : <detail>" for a refusal, a failure
// or a partly sent message, "<detail>" for an unknown one (it says it may
// have been sent), "Stopped", "Not sent: ...", "Skipped.", "Excluded.".
QString OutcomeText(SendOutcome outcome, const QString &detail = {});
// "Stopped before the modem answered: may have been sent": a message still
// on its way when the job stopped waiting for it.
QString AbandonedText();
// What the sent items record keeps of an outcome: sent, not sent (a
// failure, or never sent), or maybe sent.
records::SentItemOutcome SentItemOutcomeOf(SendOutcome outcome);
// A failure to the summary, the export and the exit status: refused,
// failed, or only partly sent.
bool IsFailure(SendOutcome outcome);
// Goes back to a retry pass: refused and failed rows; rows whose sending is
// unknown or partial (a resend may duplicate what arrived) only when the
// user chose "Resend messages whose sending is unknown".
bool IsRetryable(SendOutcome outcome, bool resendUnknown);
// In a retry pass a row waits for another device than the one that failed
// it, while another one is sending.
bool LeftToOthers(const StatusRow &row, int portNumber, bool othersRunning);

// Why a device leaves a job early, in the words the summary shows.
QString LineLostReason(const QString &detail);
QString NotReadyReason(const QString &detail);
QString NoVerdictTwiceReason();
// "COM7 - Modem left the job: <reason>"
QString DepartureText(const QString &deviceLabel, const QString &reason);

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
