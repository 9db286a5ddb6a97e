/*
 * Turns the body of a finished AT+CMGS into a SimSubmission. PDU-mode bodies go whole to
 * DecodeSubmitPdu. Text-mode bodies take their header values from the profile's AT+CSMP settings
 * and their text from DecodeTextBody. The error code follows the mode.
 */
#include "SimSubmit.h"

#include "SimDataCoding.h"
#include "SimPduDecoder.h"
#include "SimTextBody.h"

namespace velmo::sim {

namespace {

constexpr int kVpfRelative = 2;

SimResult FinishText(const SimPendingMessage &pending, const QByteArray &body, const SimProfile &p,
                     SimSubmission &out, QString *why)
{
    out.mode = QStringLiteral("text");
    out.destination = pending.destination;
    out.serviceCentre = p.serviceCentre;
    out.firstOctet = p.smsFirstOctet;
    out.pid = p.smsPid;
    out.dcs = p.smsDcs;
    // The validity octet is kept only when bits 3-4 of the first octet select the relative form:
    // fo 17 (0x11) gives (0x11 >> 3) & 3 = 2, so it is kept; fo 1 gives 0, so -1.
    out.validity = ((p.smsFirstOctet >> 3) & 3) == kVpfRelative ? p.smsValidity : -1;
    const SimDataCoding coding = InterpretDataCoding(p.smsDcs);
    out.flash = coding.Flash();
    out.unicode = coding.alphabet == SimAlphabet::Ucs2;
    // raw is filled before decoding, so a body that fails to decode is still recorded as it was
    // received.
    out.raw = QString::fromLatin1(body);
    if (!DecodeTextBody(body, p.smsDcs, p.charset, out.text, why))
        return SimResult::CmsError(kCmsInvalidTextParameter);
    return SimResult::Ok();
}

} // namespace

SimResult FinishSubmission(const SimPendingMessage &pending, const QByteArray &body, const SimProfile &profile,
                           SimSubmission &out, QString *why)
{
    // The mode chosen when AT+CMGS was accepted decides how the body is read, not the current
    // AT+CMGF setting.
    if (!pending.pdu)
        return FinishText(pending, body, profile, out, why);
    if (!DecodeSubmitPdu(body, pending.tpduLength, out, why))
        return SimResult::CmsError(kCmsInvalidPduParameter);
    return SimResult::Ok();
}

} // namespace velmo::sim
