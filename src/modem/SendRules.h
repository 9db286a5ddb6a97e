#pragma once
// Rules both senders share: message options, part limits, judging the
// modem's answer to a submitted message.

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

// Characters a part of a long message carries, as counted for the part number.
inline int PartChars(bool unicode) { return unicode ? 64 : 150; }
inline int PartCount(int length, bool unicode)
{
    const int per = PartChars(unicode);
    return (length + per - 1) / per;
}

// A text cut into independent messages of `chars` UTF-16 units, one fewer
// where a cut would split a surrogate pair. With `maxSeptets`, a part is also
// cut short so its GSM septets (escaped characters count two) fit one message.
QStringList SplitTextParts(const QString &text, int chars, int maxSeptets = 0);

// Sends `count` messages or parts in order through `sendOne(index, last)`;
// stops before any part but the first when the user stops sending, and waits
// `pauseMs` after each part of a long message.
void SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                const std::function<void(std::size_t index, bool last)> &sendOne);

// Waits for the modem's verdict on a submitted body: empty when it accepted
// it, else the error text. `promptAnswer` stands in for a silent verdict.
QString AwaitSubmission(CSMSSerialPort &port, const QString &promptAnswer);

// The diagnostic line of a long message.
void LogPartCount(int parts, int length);

// The error of an unconfirmed submission: the modem's error text, or, when
// it named none, the no-response text (silence or noise is no success).
QString UnconfirmedError(const QString &answer);

// The first send on a freshly opened byte-wise channel checks that the modem
// answers and is not still waiting at a prompt. Returns an error status, or empty.
QString ProbeDirectChannel(CIrdaPort &port);
// Raises the status of a direct send unless it says the message went out.
void RaiseDirectStatus(const QString &status);

// One submission on the byte-wise channel: the command with its prompt, the
// body and Ctrl-Z, then one answer line. The status is the sent text, the
// line read, or "+CMS ERROR: 500" when none came.
QString SubmitDirect(CIrdaPort &port, const QString &command, const QByteArray &body);

void SleepMs(int ms);

} // namespace velmo::modem
