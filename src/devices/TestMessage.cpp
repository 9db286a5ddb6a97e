/*
 * Checks a test-send request in a fixed order: port name, port number, custom service centre,
 * phone, then an available service centre. It builds one message and sends it through either the
 * query channel or the direct port. Every outcome, exception included, is turned into the text the
 * user sees.
 */
#include "devices/TestMessage.h"

#include "devices/DeviceRow.h"
#include "devices/DeviceSelection.h"
#include "messages/RecipientList.h"
#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "modem/OutgoingSms.h"

#include <QThread>

namespace velmo::devices {

namespace {

void SendThrough(CDeviceTables &tables, const TestMessageRequest &request, unsigned port,
                 const modem::OutgoingSms &sms, const modem::CSendEnvironment &environment)
{
    // The mode is chosen by the code of its text, not by the text itself.
    const bool pdu = ModeCodeOf(request.modeText) == kModePdu;
    modem::CSMSSerialPort &channel = tables.QueryChannel();
    channel.Open(request.openTimeoutMs, port);
    modem::ReadyModemOrRaise(channel);
    modem::ResetModem(channel);
    // The overlapped path sends and leaves the channel open; SendTestMessage closes it afterwards.
    if (!request.nonOverlapped) {
        pdu ? modem::SendPduSms(channel, sms, environment) : modem::SendTextSms(channel, sms, environment);
        return;
    }
    // The byte-wise channel, as "Sent Non Overlapped" asks.
    channel.Close();
    modem::CIrdaPort &direct = tables.DirectPort(0);
    // A failed open becomes a CSMSException, so SendTestMessage reports it like any modem error.
    if (!direct.Open(int(port)))
        throw modem::CSMSException::ModemError(QLatin1String(kDeviceNotWorkingText));
    modem::ReadyModemOrRaise(direct);
    modem::ResetModemDirect(direct);
    pdu ? modem::SendPduSmsDirect(direct, sms, environment) : modem::SendTextSmsDirect(direct, sms, environment);
}

} // namespace

QString TestFailureText(const QString &errorText)
{
    const QString formatted = QStringLiteral("Error : %1").arg(errorText);
    // An empty error, or one whose text is the system's success message, is shown as sent.
    if (errorText.isEmpty() || formatted == QLatin1String("Error : The operation completed successfully."))
        return QLatin1String(modem::kSentText);
    // The failure's own words, with a code or without: none is made up.
    return QLatin1String(kDeviceNotWorkingText) + QStringLiteral("\n\nOR\n\nDevice Connection Error : ") + errorText;
}

TestMessageOutcome SendTestMessage(CDeviceTables &tables, const TestMessageRequest &request,
                                   const modem::Pacing &pacing, sending::CSendingState &sending)
{
    TestMessageOutcome outcome;
    if (request.portName.isEmpty()) {
        outcome.text = QLatin1String(kSelectValidDeviceText);
        return outcome;
    }
    const unsigned port = PortNumberOf(request.portName);
    if (port == 0) {
        outcome.text = QLatin1String(kDeviceNotWorkingText);
        return outcome;
    }
    if (request.useCustom && !IsValidServiceCentre(request.customNumber)) {
        outcome.text = QLatin1String(kInvalidSmscText);
        outcome.focus = TestMessageOutcome::Focus::Custom;
        return outcome;
    }
    const QString phone = messages::NormalizeNumber(request.phone);
    if (!messages::IsValidNumber(phone)) {
        outcome.text = QLatin1String(kInvalidTestPhoneText);
        outcome.focus = TestMessageOutcome::Focus::Phone;
        return outcome;
    }
    // A send needs a service centre: either the default one or a non-empty custom one.
    if (request.defaultSmsc.isEmpty() && !(request.useCustom && !request.customNumber.isEmpty())) {
        outcome.text = QString::fromUtf8(kNoDefaultSmscText);
        return outcome;
    }

    modem::OutgoingSms sms;
    sms.Number = phone;
    sms.Text = QStringLiteral("Test message has been sent by ") + request.modeText;
    sms.ServiceCentre = request.useCustom ? request.customNumber : QString();
    sms.IgnoreWindowOptions = true;
    modem::CSendEnvironment environment;
    // The environment points at the sending state's concatenation reference.
    environment.concatReference = &sending.ConcatReference;
    environment.defaultServiceCentre = tables.DefaultServiceCentres();

    tables.CloseAllPorts(request.nonOverlapped);
    try {
        SendThrough(tables, request, port, sms, environment);
        // A negative pause from the pacing is clamped to 0.
        QThread::msleep(unsigned(std::max(pacing.submitAnswerSleepMs, 0)));
        outcome.text = QLatin1String(modem::kSentText);
        outcome.sent = true;
    } catch (const modem::CSMSException &error) {
        outcome.text = TestFailureText(modem::ErrorTextOf(error));
        // True when the failure text maps to the sent text.
        outcome.sent = outcome.text == QLatin1String(modem::kSentText);
    }
    // Both kinds of port are closed whatever the outcome.
    tables.CloseAllPorts(request.nonOverlapped);
    tables.DirectPort(0).Close();
    return outcome;
}

} // namespace velmo::devices
