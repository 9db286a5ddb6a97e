/*
 * Turns a text and its addresses into what the modem is handed. CheckAddresses refuses bad
 * addresses before anything is encoded. SingleMessageRoom derives one message's capacity from the
 * TPDU limit. MessageEnd fills a message greedily from a start index, and FitsOneMessage and
 * SplitIntoMessages are built on it. PlanPduMessage encodes either one PDU or a counted set of
 * concatenated parts, and refuses the whole plan if there are too many parts or if any part fails
 * to encode.
 */
#include "modem/MessagePlan.h"

#include <algorithm>

namespace velmo::modem {

QString RefusalText(PlanRefusal refusal, int parts)
{
    switch (refusal) {
    case PlanRefusal::None:
        break;
    case PlanRefusal::InvalidNumber:
        return QStringLiteral("The number is not valid: a number is an optional \"+\" and 1 to %1 digits.")
            .arg(kMaxAddressDigits);
    case PlanRefusal::InvalidServiceCentre:
        return QStringLiteral(
                   "The service centre number is not valid: a number is an optional \"+\" and 1 to %1 digits.")
            .arg(kMaxAddressDigits);
    case PlanRefusal::TooManyParts:
        return QStringLiteral("The message is too long: it needs %1 parts, and at most %2 can be sent as one message.")
            .arg(parts)
            .arg(kMaxMessageParts);
    case PlanRefusal::NotEncodable:
        return QStringLiteral("The message could not be encoded.");
    }
    // None, and any value not listed, give an empty string.
    return {};
}

PlanRefusal CheckAddresses(const QString &number, const QString &serviceCentre)
{
    if (!IsValidAddress(number))
        return PlanRefusal::InvalidNumber;
    // An empty centre means the SIM's own and is not checked.
    if (!serviceCentre.isEmpty() && !IsValidAddress(serviceCentre))
        return PlanRefusal::InvalidServiceCentre;
    return PlanRefusal::None;
}

int SingleMessageRoom(const QString &number, bool unicode)
{
    // First octet, message reference, protocol identifier, coding scheme,
    // validity and user data length, plus the destination field.
    constexpr int kFixedOctets = 6;
    // EncodeAddress gives hex, so size/2 is octets. With a 9-octet address, 154-6-9 = 139 octets,
    // which gives 139*8/7 = 158 septets (floored) or 69 UCS2 units; an 8-octet address gives 140
    // octets, so 160 or 70.
    const int octets = kMaxTpduLength - kFixedOctets - int(EncodeAddress(number, false).size() / 2);
    return unicode ? std::min(kMaxUcs2Units, octets / 2) : std::min(kMaxSeptets, octets * 8 / 7);
}

namespace {

// Where a message that starts at `start` ends when it may carry `room`.
qsizetype MessageEnd(const QString &text, qsizetype start, bool unicode, int room)
{
    if (unicode)
        return Ucs2PartEnd(text, start, room);
    int septets = 0;
    qsizetype end = start;
    while (end < text.size()) {
        // A character at or above kGsmExtensionMark needs an escape septet, so it counts two. With
        // room 160 and 159 used, such a character makes 161, and the message ends before it.
        septets += GsmSeptetOf(text.at(end)) >= kGsmExtensionMark ? 2 : 1;
        if (septets > room)
            break;
        ++end;
    }
    return end;
}

} // namespace

bool FitsOneMessage(const QString &text, const QString &number, bool unicode)
{
    // The text fits when one greedy fill reaches its end; an empty text fits, since 0 equals its
    // size.
    return MessageEnd(text, 0, unicode, SingleMessageRoom(number, unicode)) == text.size();
}

QStringList SplitIntoMessages(const QString &text, bool unicode, int room)
{
    if (text.isEmpty())
        return {QString()};
    QStringList parts;
    qsizetype at = 0;
    while (at < text.size()) {
        // At least one character a message, so a room too small still ends.
        const qsizetype end = std::max(MessageEnd(text, at, unicode, room), at + 1);
        parts << text.mid(at, end - at);
        at = end;
    }
    return parts;
}

PduPlan PlanPduMessage(const QString &text, const QString &number, const QString &serviceCentre, bool unicode,
                       bool flash, quint32 reference, bool statusReport)
{
    PduPlan plan;
    plan.refusal = CheckAddresses(number, serviceCentre);
    if (plan.refusal != PlanRefusal::None)
        return plan;
    if (FitsOneMessage(text, number, unicode)) {
        plan.partsNeeded = 1;
        plan.pdus.push_back(EncodeSubmitPdu(text, number, serviceCentre, unicode, flash, statusReport));
    } else {
        // Counted with the encoder's own slices, so no part goes out without text.
        plan.partsNeeded = ConcatPartsNeeded(text, unicode);
        // partsNeeded stays set on refusal so RefusalText can report the count.
        if (plan.partsNeeded > kMaxMessageParts) {
            plan.refusal = PlanRefusal::TooManyParts;
            return plan;
        }
        plan.pdus.reserve(std::size_t(plan.partsNeeded));
        // One encoder state is passed to every part, so the parts are encoded in index order 1 to
        // partsNeeded.
        CConcatEncoderState state;
        for (int index = 1; index <= plan.partsNeeded; ++index)
            plan.pdus.push_back(EncodeSubmitPduPart(text, number, serviceCentre, unicode, flash, plan.partsNeeded,
                                                    index, reference, state, statusReport));
    }
    // A single empty part clears all PDUs, so a partly encoded message is never handed on.
    if (std::any_of(plan.pdus.begin(), plan.pdus.end(), [](const PduResult &pdu) { return pdu.hex.isEmpty(); })) {
        plan.pdus.clear();
        plan.refusal = PlanRefusal::NotEncodable;
    }
    return plan;
}

} // namespace velmo::modem
