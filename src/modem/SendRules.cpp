#include "modem/SendRules.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "platform/Trace.h"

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

void SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                const std::function<QString(std::size_t index)> &sendOne, const std::function<void()> &beforeRaise)
{
    const auto raise = [&](const QString &error) {
        if (beforeRaise)
            beforeRaise();
        RaiseModemError(error);
    };
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0 && StopRequested(environment))
            raise(QStringLiteral("Stopped after %1 of %2 parts.").arg(index).arg(count));
        const QString error = sendOne(index);
        if (!error.isEmpty())
            raise(error); // the later parts are not sent: the message cannot arrive whole
        if (count > 1 && index + 1 < count)
            SleepMs(pauseMs);
    }
}

QString VerdictError(const SubmitVerdict &verdict)
{
    switch (verdict.kind) {
    case SubmitVerdict::Accepted:
        return {};
    case SubmitVerdict::Refused:
        return verdict.text;
    case SubmitVerdict::NoAnswer:
        break;
    }
    const QString error = ExtractModemError(verdict.text);
    return error.isEmpty() ? QString::fromLatin1(kNoResponseText) : error;
}

void LogPartCount(int parts, int length)
{
    qCDebug(trace::lcModem).noquote() << QStringLiteral("message of %1 part(s), %2 characters").arg(parts).arg(length);
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace velmo::modem
