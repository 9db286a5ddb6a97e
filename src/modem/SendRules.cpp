#include "modem/SendRules.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"

#include <QDebug>
#include <QThread>

namespace velmo::modem {

MessageChoice ChooseOptions(const OutgoingSms &sms, const CSendEnvironment &environment)
{
    if (sms.IgnoreWindowOptions || !environment.options)
        return {};
    return {environment.options->FlashSelected(), environment.options->UnicodeSelected()};
}

bool StopRequested(const CSendEnvironment &environment)
{
    return environment.stopSendingFlag && environment.stopSendingFlag->load();
}

QStringList SplitTextParts(const QString &text, int chars, int maxSeptets)
{
    QStringList parts;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype take = qMin<qsizetype>(chars, text.size() - at);
        if (maxSeptets > 0) {
            int septets = 0;
            for (qsizetype i = 0; i < take; ++i) {
                septets += int(ToGsmSeptets(QString(text.at(at + i))).size());
                if (septets > maxSeptets) {
                    take = i;
                    break;
                }
            }
        }
        const qsizetype end = at + take;
        if (take > 1 && end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            --take;
        parts << text.mid(at, take);
        at += take;
    }
    return parts;
}

void SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                const std::function<void(std::size_t index, bool last)> &sendOne)
{
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0 && StopRequested(environment))
            return;
        sendOne(index, index + 1 == count);
        if (count > 1)
            SleepMs(pauseMs);
    }
}

QString AwaitSubmission(CSMSSerialPort &port, const QString &promptAnswer)
{
    if (port.ReadUntil("OK"))
        return {};
    const QString answer = port.LastResponse().isEmpty() ? promptAnswer : port.LastResponse();
    if (answer.contains(QLatin1String("+CMGS:")) && !answer.contains(QLatin1String("ERROR")))
        return {}; // accepted with a message reference; the final OK was late
    return UnconfirmedError(answer);
}

void LogPartCount(int parts, int length)
{
    qDebug().noquote() << QStringLiteral("\r\nTot Msg Count : %1\nMessage length : %2\r\n").arg(parts).arg(length);
}

QString UnconfirmedError(const QString &answer)
{
    const QString error = ExtractModemError(answer);
    return error.isEmpty() ? QString::fromLatin1(kNoResponseText) : error;
}

// The first send on a freshly opened byte-wise channel checks the modem is
// there and not still waiting at a prompt. Returns an error status, or empty.
QString ProbeDirectChannel(CIrdaPort &port)
{
    if (port.UseCounter != 0)
        return {};
    const QString noResponse = QString::fromLatin1(kNoResponseText);
    QString line;
    if (!port.SendLine(QStringLiteral("AT"), 1) || !port.ReadLine(line))
        return noResponse;
    if (line.contains(QLatin1Char('>'))) {
        // A previous message left the modem at its prompt: end that body.
        port.SendLine(QStringLiteral(" \x1A"), 0);
        port.ReadLine(line);
        if (!port.SendLine(QStringLiteral("AT"), 1) || !port.ReadLine(line))
            return noResponse;
    }
    ++port.UseCounter;
    return {};
}

// Raises the status of a direct send unless it says the message went out.
void RaiseDirectStatus(const QString &status)
{
    if (status == QLatin1String(kSentText))
        return;
    const QString error = ExtractModemErrorDirect(status);
    RaiseModemError(error.isEmpty() ? QString::fromLatin1(kNoResponseText) : error);
}

QString SubmitDirect(CIrdaPort &port, const QString &command, const QByteArray &body)
{
    QString answer;
    TransactDirect(port, command, QStringLiteral("ERROR"), QStringLiteral(">"), answer, true);
    const QByteArray bytes = body + '\x1A';
    port.WriteAll(bytes.constData(), std::size_t(bytes.size()));
    SleepMs(port.GetPacing().submitAnswerSleepMs);
    QString line;
    if (!port.ReadLine(line))
        return QStringLiteral("+CMS ERROR: 500");
    const QString upper = line.toUpper();
    if (upper.contains(QLatin1String("OK")) || upper.contains(QLatin1String("+CMGS")))
        return QString::fromLatin1(kSentText);
    return line.trimmed();
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace velmo::modem
