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
    return {environment.options->FlashSelected(), environment.options->UnicodeSelected(),
            environment.options->ReportsRequested()};
}

bool StopRequested(const CSendEnvironment &environment)
{
    return environment.stopSendingFlag && environment.stopSendingFlag->load();
}

std::size_t SendInTurn(std::size_t count, const CSendEnvironment &environment, int pauseMs,
                       const std::function<SubmitVerdict(std::size_t index)> &sendOne,
                       const std::function<void()> &beforeRaise, SendReceipt *receipt)
{
    const auto raise = [&](const CSMSException &error, std::size_t index) {
        if (beforeRaise) {
            try {
                beforeRaise();
            } catch (const CSMSException &) {
                // The message's own failure is what the caller must learn.
            }
        }
        throw count > 1 ? error.InPart(int(index) + 1, int(count)) : error;
    };
    // Stop takes effect between messages: never inside one, where it would
    // leave the recipient a broken message.
    if (StopRequested(environment))
        raise(CSMSException::Failure(CSMSException::Kind::Stopped, QString::fromLatin1(kStoppedText)), 0);
    for (std::size_t index = 0; index < count; ++index) {
        SubmitVerdict verdict;
        try {
            verdict = sendOne(index);
        } catch (const CSMSException &error) {
            raise(error, index);
        }
        switch (verdict.kind) {
        case SubmitVerdict::Accepted:
            if (receipt)
                receipt->references.push_back(verdict.reference);
            break;
        case SubmitVerdict::Refused:
            // The later parts are not sent: the message cannot arrive whole.
            raise(CSMSException::ModemError(CutModemError(verdict.text)), index);
            break;
        case SubmitVerdict::NoAnswer:
            // Silence or noise after the body is no success, and no refusal either.
            raise(CSMSException::Failure(CSMSException::Kind::NoVerdict, QString::fromLatin1(kNoVerdictText)), index);
            break;
        }
        if (count > 1 && index + 1 < count)
            SleepMs(pauseMs);
    }
    return count;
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
