#pragma once
// Bringing a channel to a known state before anything else is said to the
// modem. Something may have left it waiting for a message body (a crashed
// job, another program): whatever is written next would become that
// message's text and go to whoever that message was for. So, first: ESC
// cancels such a body without sending it, what is unread is dropped, and
// then "AT" must get its OK.

#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"

#include <QString>

namespace velmo::modem {

enum class ReadyOutcome {
    Ready,    // "AT" got its OK
    NoAnswer, // no final result within the deadline
    Talking,  // lines came, but no final result: a GPS or diagnostic port
    Refused,  // "AT" got an error, twice
    LineLost, // the byte-wise channel could not write
};

// Readies a channel just opened: ESC and CR, what comes back is dropped
// until the line falls quiet, then "AT" must get its OK, all within
// `deadlineMs`. Never throws for a silent or talking modem. On the normal
// channel a line that fails underneath (the device vanished) raises
// CSMSException with the system error, as every other use of the channel
// does; the byte-wise channel, which swallows such errors, gives LineLost
// when it cannot write, and a line that only stopped answering reads as
// NoAnswer.
ReadyOutcome ReadyChannel(CSMSSerialPort &port, int deadlineMs);
ReadyOutcome ReadyChannel(CIrdaPort &port, int deadlineMs);

// The outcome in plain words (kReadyNoAnswer, kReadyTalking, ...); empty for Ready.
QString ReadyReason(ReadyOutcome outcome);

// ReadyChannel's outcome as ReadyReason words: empty when the modem is ready.
QString ReadyModem(CSMSSerialPort &port, int deadlineMs);
QString ReadyModem(CIrdaPort &port, int deadlineMs);

// For callers that report through CSMSException: readies the channel within
// its pacing's readyDeadlineMs and raises the reason as a modem error.
void ReadyModemOrRaise(CSMSSerialPort &port);
void ReadyModemOrRaise(CIrdaPort &port);

// After AT+CMGS got no prompt: ESC cancels a prompt that may still come (so
// nothing written later becomes a message), and the modem's answer to it is
// dropped once the line falls quiet.
void CancelPrompt(CSMSSerialPort &port);
void CancelPrompt(CIrdaPort &port);

inline const char *const kReadyNoAnswer = "The modem did not answer \"AT\".";
inline const char *const kReadyTalking = "The port kept talking without answering \"AT\": it is not a modem's command port.";
inline const char *const kReadyRefused = "The modem answered \"AT\" with an error.";
inline const char *const kReadyLineLost = "The line to the modem was lost.";

} // namespace velmo::modem
