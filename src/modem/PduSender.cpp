// Sending one message in PDU mode: a plan of PDUs, then the dialogue that
// sends each one.

#include "modem/AtCommands.h"
#include "modem/OutgoingSms.h"
#include "modem/SendRules.h"
#include "modem/SmsLine.h"

#include <algorithm>

namespace velmo::modem {

namespace {

// Parts a GSM text needs when no part may cut an escape from its character.
int GsmPartsNeeded(const QString &text)
{
    const std::vector<quint8> septets = ToGsmSeptets(text);
    int parts = 0;
    for (qsizetype at = 0; at < qsizetype(septets.size()); ++parts)
        at = GsmPartEnd(septets, at, kGsmPartSeptets);
    return parts;
}

void SendPdu(CSmsLine &line, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    const quint32 reference = environment.concatReference ? environment.concatReference->Next() : 0;
    const QString text = NormalizeLineBreaks(sms.Text);
    const MessageChoice choice = ChooseOptions(sms, environment);

    line.Begin();
    line.Command("AT+CMGF=0");

    const std::vector<PduResult> plan =
        PlanPduMessage(text, sms.Number, sms.ServiceCentre.trimmed(), choice.unicode, choice.flash, reference);
    if (plan.size() > 1)
        LogPartCount(int(plan.size()), int(text.size()));
    SendInTurn(plan.size(), environment, line.GetPacing().betweenPartsSleepMs, [&](std::size_t i) {
        line.KeepFormat(false);
        const QByteArray command = "AT+CMGS=" + QByteArray::number(plan[i].tpduLength);
        return VerdictError(line.Submit(command, plan[i].hex.toLatin1(), 0));
    });
}

} // namespace

std::vector<PduResult> PlanPduMessage(const QString &text, const QString &number, const QString &serviceCentre,
                                      bool unicode, bool flash, quint32 reference)
{
    if (FitsOneMessage(text, unicode)) {
        PduResult pdu = EncodeSubmitPdu(text, number, serviceCentre, unicode, flash);
        if (pdu.tpduLength <= kMaxTpduLength)
            return {pdu};
        // A long number pushed a full-length text over the limit: send it in parts.
    }
    int parts = PartCount(int(text.size()), unicode);
    if (!unicode)
        parts = std::max(parts, GsmPartsNeeded(text)); // escapes take two septets each
    std::vector<PduResult> plan;
    CConcatEncoderState state;
    for (int index = 1; index <= parts; ++index)
        plan.push_back(EncodeSubmitPduPart(text, number, serviceCentre, unicode, flash, parts, index, reference, state));
    return plan;
}

void SendPduSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    CSerialSmsLine line(port);
    SendPdu(line, sms, environment);
}

void SendPduSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    CDirectSmsLine line(port);
    SendPdu(line, sms, environment);
}

} // namespace velmo::modem
