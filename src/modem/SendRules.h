#pragma once
// Rules both senders share: message options and sending the parts of a
// message in turn. The limits of one message are in MessagePlan.h.

#include "modem/MessagePlan.h"
#include "modem/OutgoingSms.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::modem {

struct MessageChoice {
    bool flash = false;
    bool unicode = false;
};

// The window's message type and Unicode switch, unless the message ignores them.
MessageChoice ChooseOptions(const OutgoingSms &sms, const CSendEnvironment &environment);

bool StopRequested(const CSendEnvironment &environment);

// Sends `count` parts in order through `sendOne(index)`, which returns the
// error text of a refused part (empty when it went out). A message is sent
// only when every part was: the first refusal raises its error, and a stop
// between parts raises "Stopped after i of n parts.". `beforeRaise` runs
// before any raise. Waits `pauseMs` after each part of a long message.
void SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                const std::function<QString(std::size_t index)> &sendOne,
                const std::function<void()> &beforeRaise = {});

// The error text of a verdict: empty when the message was accepted; the
// modem's error; or the no-response text (silence or noise is no success).
QString VerdictError(const SubmitVerdict &verdict);

// The diagnostic line of a long message.
void LogPartCount(int parts, int length);

void SleepMs(int ms);

} // namespace velmo::modem
