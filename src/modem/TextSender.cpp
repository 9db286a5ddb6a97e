// Sending one message in text mode: the modem builds the PDU itself.

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "modem/SendRules.h"
#include "platform/TextCodec.h"

namespace velmo::modem {

namespace {

const char kTerminator[] = "\x1A\r\n";
constexpr int kSeptetsPerMessage = 160;

// The AT+CSMP parameters: first octet 17, validity, PID 0, the coding scheme.
QByteArray CsmpCommand(const MessageChoice &choice, int validity)
{
    const int dcs = (choice.flash ? 16 : 0) + (choice.unicode ? 8 : 0);
    return "AT+CSMP=17," + QByteArray::number(validity) + ",0," + QByteArray::number(dcs);
}

// Text bodies: UCS2 hex when the modem took a hex character set for a
// Unicode message; else the ANSI text, a blank for an empty one.
QByteArray Body(const QString &text, bool hexBody)
{
    if (hexBody)
        return ToUcs2Hex(text).toLatin1();
    if (text.trimmed().isEmpty())
        return " ";
    return platform::ToAnsi(text);
}

// Puts a modem left in a hex character set back to GSM (or IRA) for plain text.
void ChooseGsmCharset(CSMSSerialPort &port)
{
    const QString current = QueryCharset(port);
    if (!current.contains(QLatin1String("HEX")) && !current.contains(QLatin1String("UCS2")))
        return;
    const QString list = QueryCharsetList(port);
    if (list.contains(QLatin1String("GSM")))
        Transact(port, "AT+CSCS=\"GSM\"\r");
    else if (list.contains(QLatin1String("IRA")))
        Transact(port, "AT+CSCS=\"IRA\"\r");
}

// Chooses HEX or UCS2 for a Unicode message; false when the modem has neither.
bool ChooseHexCharset(CSMSSerialPort &port)
{
    const QString list = QueryCharsetList(port);
    if (list.contains(QLatin1String("HEX"))) {
        Transact(port, "AT+CSCS=\"HEX\"\r");
        return true;
    }
    if (list.contains(QLatin1String("UCS2"))) {
        Transact(port, "AT+CSCS=\"UCS2\"\r");
        return true;
    }
    return false;
}

class CTextSubmission {
public:
    CTextSubmission(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
        : m_port(port), m_sms(sms), m_environment(environment), m_serviceCentre(sms.ServiceCentre.trimmed())
    {
    }

    void Restore() const
    {
        if (m_environment.tables)
            RestoreDefaultServiceCentre(m_port, m_serviceCentre, *m_environment.tables);
    }

    // One text; a refusal restores the default centre and raises when `raise`.
    void SendOne(const QString &text, bool unicodePath, bool raise)
    {
        const bool hexBody = unicodePath && ChooseHexCharset(m_port);
        if (QueryMessageFormat(m_port) == QLatin1String("0"))
            SetTextFormat(m_port);
        Transact(m_port, ("AT+CMGS=\"" + platform::ToAnsi(m_sms.Number) + "\"\r").constData(), ">");
        const QString promptAnswer = m_port.LastResponse();
        SleepMs(m_port.GetPacing().textPromptSleepMs);
        m_port.WriteCommand(Body(text, hexBody));
        m_port.WriteCommand(kTerminator, 3);
        SleepMs(m_port.GetPacing().submitAnswerSleepMs);
        const QString error = AwaitSubmission(m_port, promptAnswer);
        if (!error.isEmpty() && raise) {
            Restore();
            RaiseModemError(error);
        }
    }

    // Independent messages of `chars` characters each.
    void SendParts(const QString &text, bool unicodePath)
    {
        const QStringList parts = SplitTextParts(text, PartChars(unicodePath), unicodePath ? 0 : kSeptetsPerMessage);
        LogPartCount(PartCount(int(text.size()), unicodePath), int(text.size()));
        SendInTurn(std::size_t(parts.size()), m_environment, m_port.GetPacing().betweenPartsSleepMs,
                   [&](std::size_t i, bool last) { SendOne(parts[qsizetype(i)], unicodePath, last); });
    }

private:
    CSMSSerialPort &m_port;
    const OutgoingSms &m_sms;
    const CSendEnvironment &m_environment;
    QString m_serviceCentre;
};

} // namespace

void SendTextSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    const QString serviceCentre = sms.ServiceCentre.trimmed();
    const QString text = NormalizeLineBreaks(sms.Text);
    const int length = int(text.size());
    MessageChoice choice = ChooseOptions(sms, environment);
    choice.unicode = choice.unicode && NeedsUnicode(text);

    Transact(port, "AT\r");
    Transact(port, "AT+CSMS=0\r");
    Transact(port, "AT+CMGF=1\r");
    SetServiceCentre(port, serviceCentre);
    Transact(port, (CsmpCommand(choice, 255) + "\r").constData());

    CTextSubmission submission(port, sms, environment);
    if (!choice.unicode) {
        ChooseGsmCharset(port);
        bool whole = false;
        if (length <= 160) {
            const PduResult measured = EncodeSubmitPdu(text, sms.Number, serviceCentre, false, choice.flash);
            if (measured.hex.isEmpty())
                return;
            whole = measured.tpduLength < 155;
        }
        if (whole)
            submission.SendOne(text, false, true);
        else
            submission.SendParts(text, false);
    } else {
        bool whole = false;
        if (length <= 70) {
            const PduResult measured = EncodeSubmitPdu(text, sms.Number, serviceCentre, true, choice.flash);
            if (measured.hex.isEmpty()) {
                submission.Restore();
                return;
            }
            whole = measured.tpduLength <= 154;
        }
        if (whole)
            submission.SendOne(text, true, true);
        else
            submission.SendParts(text, true);
    }
    submission.Restore();
}

void SendTextSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment)
{
    const QString serviceCentre = sms.ServiceCentre.trimmed();
    const QString text = NormalizeLineBreaks(sms.Text);
    const int length = int(text.size());
    MessageChoice choice = ChooseOptions(sms, environment);
    choice.unicode = choice.unicode && NeedsUnicode(text);

    const QString probe = ProbeDirectChannel(port);
    if (!probe.isEmpty()) {
        RaiseDirectStatus(probe);
        return;
    }
    QString answer;
    const auto ask = [&port, &answer](const QString &command) {
        return TransactDirect(port, command, QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false);
    };
    ask(QStringLiteral("AT+CMGF=1"));
    if (!serviceCentre.isEmpty()) {
        ask(QStringLiteral("AT+CMEE=1"));
        ask(QStringLiteral("AT+CSCA=\"%1\",%2")
                .arg(serviceCentre, serviceCentre.startsWith(QLatin1Char('+')) ? QStringLiteral("145")
                                                                                : QStringLiteral("129")));
    }
    ask(QString::fromLatin1(CsmpCommand(choice, 167)));

    // Character sets, judged on one answer line each.
    bool hexBody = false;
    if (!choice.unicode) {
        ask(QStringLiteral("AT+CSCS?"));
        if (answer.contains(QLatin1String("HEX")) || answer.contains(QLatin1String("UCS2"))) {
            ask(QStringLiteral("AT+CSCS=?"));
            if (answer.contains(QLatin1String("GSM")))
                ask(QStringLiteral("AT+CSCS=\"GSM\""));
            else if (answer.contains(QLatin1String("IRA")))
                ask(QStringLiteral("AT+CSCS=\"IRA\""));
        }
    } else {
        ask(QStringLiteral("AT+CSCS=?"));
        for (const char *set : {"HEX", "UCS2"}) {
            if (answer.contains(QLatin1String(set))) {
                ask(QStringLiteral("AT+CSCS=\"%1\"").arg(QLatin1String(set)));
                hexBody = true;
                break;
            }
        }
    }

    const QString command = QStringLiteral("AT+CMGS=\"%1\"").arg(sms.Number);
    const int limit = choice.unicode ? 70 : 160;
    bool whole = false;
    if (length <= limit) {
        const PduResult measured = EncodeSubmitPdu(text, sms.Number, serviceCentre, choice.unicode, choice.flash);
        if (measured.hex.isEmpty())
            return;
        whole = measured.tpduLength <= 154;
    }
    if (whole) {
        RaiseDirectStatus(SubmitDirect(port, command, Body(text, hexBody)));
        return;
    }
    const QStringList parts = SplitTextParts(text, PartChars(choice.unicode), choice.unicode ? 0 : kSeptetsPerMessage);
    LogPartCount(PartCount(length, choice.unicode), length);
    SendInTurn(std::size_t(parts.size()), environment, port.GetPacing().betweenPartsSleepMs,
               [&](std::size_t i, bool last) {
                   const QString status = SubmitDirect(port, command, Body(parts[qsizetype(i)], hexBody));
                   if (last)
                       RaiseDirectStatus(status);
               });
}

} // namespace velmo::modem
