#pragma once
// Rules both senders share: message options, the limits of one message, and
// sending the parts of a message in turn.

#include "modem/OutgoingSms.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::modem {

// One message (TS 23.040): 160 septets of the default alphabet (an escaped
// character takes two) or 140 octets, 70 UCS2 units.
constexpr int kMaxSeptets = 160;
constexpr int kMaxUcs2Units = 70;
// The longest TPDU sent as one message; longer ones go out in parts.
constexpr int kMaxTpduLength = 154;
// Characters one part of a long message is counted at (a part may carry more).
constexpr int kGsmPartChars = 150;
constexpr int kUcs2PartChars = 64;

struct MessageChoice {
    bool flash = false;
    bool unicode = false;
};

// The window's message type and Unicode switch, unless the message ignores them.
MessageChoice ChooseOptions(const OutgoingSms &sms, const CSendEnvironment &environment);

bool StopRequested(const CSendEnvironment &environment);

// Parts a text is counted at: ceil(length / part characters).
int PartCount(int length, bool unicode);

// True when the whole text fits one message of its coding.
bool FitsOneMessage(const QString &text, bool unicode);

// A text cut into independent messages of `chars` UTF-16 units, one fewer
// where a cut would split a surrogate pair. With `maxSeptets`, a part is also
// cut short so its GSM septets (escaped characters count two) fit one message.
QStringList SplitTextParts(const QString &text, int chars, int maxSeptets = 0);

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
