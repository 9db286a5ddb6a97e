// Sending one message in text mode: the modem builds the PDU itself. A plan
// (character set, bodies), then the dialogue that sends each body.

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "modem/PduEncoder.h"
#include "modem/ReportRouting.h"
#include "modem/SendRules.h"
#include "modem/SmsLine.h"
#include "modem/TextPlan.h"

namespace velmo::modem {

namespace {

// AT+CSMP: first octet 17 (49 with the status report request, TP-SRR),
// validity, PID 0, the coding scheme.
QByteArray CsmpCommand(bool flash, bool unicode, int validity, bool statusReport)
{
    const int dcs = (flash ? 16 : 0) + (unicode ? 8 : 0);
    return "AT+CSMP=" + QByteArray::number(statusReport ? 17 | 0x20 : 17) + ',' + QByteArray::number(validity)
           + ",0," + QByteArray::number(dcs);
}

// AT+CSCA with the number in the modem's character set.
void SetCentre(CSmsLine &line, const QString &number, const QString &charset)
{
    // The message's own centre was checked by its plan; the default put back
    // comes from the device's report, which a quote must not end early either.
    if (number.isEmpty() || !IsValidAddress(number))
        return;
    line.Command("AT+CMEE=1");
    line.Command("AT+CSCA=\"" + InCharset(number, charset) + "\","
                 + (number.startsWith(QLatin1Char('+')) ? "145" : "129"));
}

int SendText(CSmsLine &line, const OutgoingSms &sms, const CSendEnvironment &environment, SendReceipt *receipt)
{
    const QString serviceCentre = sms.ServiceCentre.trimmed();
    const QString text = NormalizeLineBreaks(sms.Text);
    const MessageChoice choice = ChooseOptions(sms, environment);
    // Planned before the modem hears a thing: a refused message sends nothing,
    // and no number that could end the AT+CMGS command is ever typed.
    TextPlan plan = PlanTextMessage(text, sms.Number, serviceCentre, choice.unicode);
    if (plan.refusal != PlanRefusal::None)
        throw CSMSException::Failure(CSMSException::Kind::Unsupported, RefusalText(plan.refusal, plan.partsNeeded));

    line.Begin();
    line.Command("AT+CMGF=1");
    QString offered;
    line.Command("AT+CSCS=?", &offered);
    SpellTextPlan(plan, sms.Number, offered);
    if (!plan.charset.isEmpty())
        line.Command("AT+CSCS=\"" + plan.charset.toLatin1() + '"');
    SetCentre(line, serviceCentre, plan.charset);
    line.Command(CsmpCommand(choice.flash, plan.unicode, line.TextValidity(), choice.statusReport));
    if (choice.statusReport)
        RouteReports(line);

    // A custom centre is taken back after the message, also when it is refused.
    const auto restore = [&] {
        if (serviceCentre.isEmpty() || !environment.defaultServiceCentre)
            return;
        const QString defaultCentre = environment.defaultServiceCentre(line.PortNumber());
        SetCentre(line, defaultCentre.trimmed(), plan.charset);
    };
    if (plan.parts.size() > 1)
        LogPartCount(int(plan.parts.size()), int(text.size()));
    const QByteArray command = "AT+CMGS=\"" + plan.number + '"';
    const std::size_t sent = SendInTurn(
        plan.parts.size(), environment, line.GetPacing().betweenPartsSleepMs,
        [&](std::size_t i) {
            line.KeepFormat(true);
            return line.Submit(command, plan.parts[i].body, line.GetPacing().textPromptSleepMs);
        },
        restore, receipt);
    restore();
    return int(sent);
}

} // namespace

int SendTextSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                SendReceipt *receipt)
{
    CSerialSmsLine line(port);
    return SendText(line, sms, environment, receipt);
}

int SendTextSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                      SendReceipt *receipt)
{
    CDirectSmsLine line(port);
    return SendText(line, sms, environment, receipt);
}

} // namespace velmo::modem
