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
    bool statusReport = false; // "Ask for delivery reports"
};

// The window's message type and Unicode switch, unless the message ignores them.
MessageChoice ChooseOptions(const OutgoingSms &sms, const CSendEnvironment &environment);

bool StopRequested(const CSendEnvironment &environment);

// Sends `count` parts in order through `sendOne(index)`, which returns the
// modem's verdict on that part, and returns the parts sent (all of them).
// A message is sent only when every part was: the first part that fails
// raises CSMSException with the kind of its failure (refused, no verdict,
// line lost, ...), and after the first part with the part it happened at and
// the parts sent before it ("Refused after 1 of 3 parts: +CMS ERROR: 38"). A stop
// raised before the first part raises Stopped; once the first part has gone
// out the message is finished, every part, whatever the stop flag says.
// `beforeRaise` runs before any raise (what it throws is dropped). Waits
// `pauseMs` after each part of a long message.
// With `receipt`, the reference of each accepted part is added to it as the
// part is accepted, so a failure later in the message keeps the earlier ones.
std::size_t SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                       const std::function<SubmitVerdict(std::size_t index)> &sendOne,
                       const std::function<void()> &beforeRaise = {}, SendReceipt *receipt = nullptr);

// The diagnostic line of a long message.
void LogPartCount(int parts, int length);

void SleepMs(int ms);

} // namespace velmo::modem
