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

// Readies a channel just opened. Empty when "AT" got its OK within
// `deadlineMs`; else the reason in plain words (kReadyNoAnswer,
// kReadyTalking, kReadyRefused, kReadyLineLost). Never throws for a silent
// or talking modem. On the normal channel a line that fails underneath
// (the device vanished) raises CSMSException with the system error, as
// every other use of the channel does; the byte-wise channel, which
// swallows such errors, returns kReadyLineLost when it cannot write, and
// a line that only stopped answering reads as kReadyNoAnswer.
QString ReadyModem(CSMSSerialPort &port, int deadlineMs);
QString ReadyModem(CIrdaPort &port, int deadlineMs);

inline const char *const kReadyNoAnswer = "The modem did not answer \"AT\".";
inline const char *const kReadyTalking = "The port kept talking without answering \"AT\": it is not a modem's command port.";
inline const char *const kReadyRefused = "The modem answered \"AT\" with an error.";
inline const char *const kReadyLineLost = "The line to the modem was lost.";

} // namespace velmo::modem
