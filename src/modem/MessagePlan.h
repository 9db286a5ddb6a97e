#pragma once
// How one message divides into what the modem is handed, as pure functions:
// the limits of one message, the checks that refuse a message before anything
// of it is written, and the plan of a PDU-mode message. The senders, the
// composer's count and the cost of a whole job all come from these plans, so
// what is counted is what goes out. (The text-mode plan is in TextPlan.h.)

#include "modem/PduEncoder.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace velmo::modem {

// One message (TS 23.040): 160 septets of the default alphabet (an escaped
// character takes two) or 140 octets, 70 UCS2 units.
constexpr int kMaxSeptets = 160;
constexpr int kMaxUcs2Units = 70;
// The longest TPDU sent as one message; longer ones go out in parts.
constexpr int kMaxTpduLength = 154;
// The most parts one message may take: the concatenation header counts them
// in one octet. Text mode, which sends independent messages, is held to the
// same bound, so a message costs the same whichever mode sends it.
constexpr int kMaxMessageParts = kMaxConcatParts;

// Why a message is refused before anything of it is written to the modem.
enum class PlanRefusal {
    None,
    InvalidNumber,        // not an optional "+" and 1 to 20 digits
    InvalidServiceCentre, // the same rule; an empty centre means the SIM's own
    TooManyParts,         // more than kMaxMessageParts
    NotEncodable,         // the encoder gave nothing for a part (never expected)
};

// The error text of a refusal; `parts`: what the text would take.
QString RefusalText(PlanRefusal refusal, int parts);

// The destination and the service centre (trimmed; empty: the SIM's own)
// checked as the modem layer takes them.
PlanRefusal CheckAddresses(const QString &number, const QString &serviceCentre);

// What one independent message to `number` can carry: septets of the default
// alphabet, or UCS2 units. 160 or 70, less when a number longer than 12 digits
// would push the TPDU past kMaxTpduLength.
int SingleMessageRoom(const QString &number, bool unicode);

// True when the whole text fits one message to `number`.
bool FitsOneMessage(const QString &text, const QString &number, bool unicode);

// A text cut into independent messages of at most `room` septets (escaped
// characters count two) or UCS2 units, each as full as it can be: a cut never
// splits a surrogate pair. Never a part without text; an empty text is one
// empty message.
QStringList SplitIntoMessages(const QString &text, bool unicode, int room);

// The PDUs of one PDU-mode message, in sending order: one when the text fits
// one message (TPDU length at most 154), else the parts of a concatenated
// message tied by `reference`, each as full as its header allows.
struct PduPlan {
    std::vector<PduResult> pdus; // empty when refused
    int partsNeeded = 0;         // what the text takes, also when that is too many
    PlanRefusal refusal = PlanRefusal::None;
};

// `text` has its line breaks normalised already; `serviceCentre` is trimmed.
// `statusReport`: every part asks for a delivery report.
PduPlan PlanPduMessage(const QString &text, const QString &number, const QString &serviceCentre, bool unicode,
                       bool flash, quint32 reference, bool statusReport = false);

} // namespace velmo::modem
