// Sending one message in PDU mode: a plan of PDUs, then the dialogue that
// sends each one.

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "modem/ReportRouting.h"
#include "modem/SendRules.h"
#include "modem/SmsLine.h"

namespace velmo::modem {

namespace {

// Shared by both entry points: it plans every PDU first, then selects PDU mode and sends the parts
// in turn, and returns what SendInTurn counts.
int SendPdu(CSmsLine &line, const OutgoingSms &sms, const CSendEnvironment &environment, SendReceipt *receipt)
{
    // A reference is drawn for every message, even a single-part or refused one; without a shared
    // counter every message uses reference 0.
    const quint32 reference = environment.concatReference ? environment.concatReference->Next() : 0;
    const QString text = NormalizeLineBreaks(sms.Text);
    const MessageChoice choice = ChooseOptions(sms, environment);
    // Planned before the modem hears a thing: a refused message sends nothing.
    const PduPlan plan =
        PlanPduMessage(text, sms.Number, sms.ServiceCentre.trimmed(), choice.unicode, choice.flash, reference,
                       choice.statusReport);
    // The throw comes before line.Begin, so a refused plan never opens a dialogue.
    if (plan.refusal != PlanRefusal::None)
        throw CSMSException::Failure(CSMSException::Kind::Unsupported, RefusalText(plan.refusal, plan.partsNeeded));

    line.Begin();
    // PDU mode is selected before any submit, and reports are routed only when the options ask for
    // a status report.
    line.Command("AT+CMGF=0");
    if (choice.statusReport)
        RouteReports(line);
    if (plan.pdus.size() > 1)
        LogPartCount(int(plan.pdus.size()), int(text.size()));
    return int(SendInTurn(plan.pdus.size(), environment, line.GetPacing().betweenPartsSleepMs, [&](std::size_t i) {
        // Called before each part, not once per message.
        line.KeepFormat(false);
        // The argument is the TPDU length in octets, without the service-centre field that leads
        // the hex.
        const QByteArray command = "AT+CMGS=" + QByteArray::number(plan.pdus[i].tpduLength);
        return line.Submit(command, plan.pdus[i].hex.toLatin1(), 0);
    }, {}, receipt));
}

} // namespace

// Differs from SendPduSmsDirect only in the line wrapped around the port.
int SendPduSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
               SendReceipt *receipt)
{
    CSerialSmsLine line(port);
    return SendPdu(line, sms, environment, receipt);
}

int SendPduSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                     SendReceipt *receipt)
{
    CDirectSmsLine line(port);
    return SendPdu(line, sms, environment, receipt);
}

} // namespace velmo::modem
