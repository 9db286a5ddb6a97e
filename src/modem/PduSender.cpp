// Sending one message in PDU mode.

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "modem/SendRules.h"

#include <algorithm>

namespace velmo::modem {

namespace {

constexpr int kMaxTpduLength = 154;
constexpr int kSeptetsPerPart = 152; // what one part of a long GSM message carries
const char kTerminator[] = "\x1A\r\n";

// AT+CMGS=<length>, the PDU, and the modem's verdict. Errors are raised only
// when `raise` is set (the last part of a long message, or a single one).
void SendOnePdu(CSMSSerialPort &port, const PduResult &pdu, bool raise)
{
    if (QueryMessageFormat(port) == QLatin1String("1"))
        SetPduFormat(port);
    Transact(port, QByteArray("AT+CMGS=" + QByteArray::number(pdu.tpduLength) + "\r").constData(), ">");
    const QString promptAnswer = port.LastResponse();
    port.WriteCommand(pdu.hex.toLatin1() + kTerminator);
    SleepMs(port.GetPacing().submitAnswerSleepMs);
    const QString error = AwaitSubmission(port, promptAnswer);
    if (!error.isEmpty() && raise)
        RaiseModemError(error);
}

bool FitsOnePdu(int length, bool unicode)
{
    return unicode ? length <= 70 : length <= 160;
}

} // namespace

std::vector<PduResult> PlanPduMessage(const QString &text, const QString &number, const QString &serviceCentre,
                                      bool unicode, bool flash, quint32 reference)
{
    const int length = int(text.size());
    if (FitsOnePdu(length, unicode)) {
        const PduResult pdu = EncodeSubmitPdu(text, number, serviceCentre, unicode, flash);
        if (pdu.hex.isEmpty())
            return {};
        if (pdu.tpduLength <= kMaxTpduLength)
            return {pdu};
        // A long number pushed a full-length text over the limit: send it in parts.
    }
    int parts = PartCount(length, unicode);
    if (!unicode) {
        // Escaped characters take two septets: a text of many of them needs
        // more parts than its character count says, or its end would be lost.
        const int septets = int(ToGsmSeptets(text).size());
        parts = std::max(parts, (septets + kSeptetsPerPart - 1) / kSeptetsPerPart);
    }
    std::vector<PduResult> plan;
    CConcatEncoderState state;
    for (int index = 1; index <= parts; ++index) {
        PduResult pdu = EncodeSubmitPduPart(text, number, serviceCentre, unicode, flash, parts, index, reference, state);
        if (pdu.hex.isEmpty())
            break;
        plan.push_back(std::move(pdu));
    }
    return plan;
}

void SendPduSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    const quint32 reference = environment.concatReference ? environment.concatReference->Next() : 0;
    const QString text = NormalizeLineBreaks(sms.Text);
    const MessageChoice choice = ChooseOptions(sms, environment);

    Transact(port, "AT\r");
    Transact(port, "AT+CSMS=0\r");
    Transact(port, "AT+CMGF=0\r");

    const std::vector<PduResult> plan =
        PlanPduMessage(text, sms.Number, sms.ServiceCentre.trimmed(), choice.unicode, choice.flash, reference);
    if (plan.size() > 1)
        LogPartCount(int(plan.size()), int(text.size()));
    SendInTurn(plan.size(), environment, port.GetPacing().betweenPartsSleepMs,
               [&](std::size_t i, bool last) { SendOnePdu(port, plan[i], last); });
}

void SendPduSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    const quint32 reference = environment.concatReference ? environment.concatReference->Next() : 0;
    const QString text = NormalizeLineBreaks(sms.Text);
    const MessageChoice choice = ChooseOptions(sms, environment);

    const QString probe = ProbeDirectChannel(port);
    if (!probe.isEmpty()) {
        RaiseDirectStatus(probe);
        return;
    }
    QString answer;
    TransactDirect(port, QStringLiteral("AT+CMGF=0"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false);

    const std::vector<PduResult> plan =
        PlanPduMessage(text, sms.Number, sms.ServiceCentre.trimmed(), choice.unicode, choice.flash, reference);
    if (plan.size() > 1)
        LogPartCount(int(plan.size()), int(text.size()));
    SendInTurn(plan.size(), environment, port.GetPacing().betweenPartsSleepMs, [&](std::size_t i, bool last) {
        const QString status =
            SubmitDirect(port, QStringLiteral("AT+CMGS=%1").arg(plan[i].tpduLength), plan[i].hex.toLatin1());
        if (last)
            RaiseDirectStatus(status);
    });
}

} // namespace velmo::modem
