#include "modem/ModemReady.h"

#include "modem/CSMSException.h"
#include "platform/Trace.h"

#include <QElapsedTimer>
#include <algorithm>

namespace velmo::modem {

namespace {

// How long the line must stay quiet after the cancel before "AT" is asked:
// long enough for a modem's answer to ESC (or to the CR after it) to have
// come, so it is dropped and not taken for the answer to "AT".
int SettleMs(const Pacing &pacing, int deadlineMs)
{
    return std::clamp(deadlineMs / 10, 1, std::max(1, pacing.quietTimeMs));
}

// ESC ends a body the modem may be waiting for, without sending it; the CR
// ends a command line something left half written. A modem in its command
// state takes them as an empty or malformed line.
constexpr char kCancel[] = "\x1B\r";

constexpr int kAttempts = 2; // a late answer to the cancel may take the first "AT"'s place

// The deadline shared by the steps of one readying.
class CDeadline {
public:
    explicit CDeadline(int ms) : m_ms(ms) { m_elapsed.start(); }
    int Left() const { return int(std::max<qint64>(0, m_ms - m_elapsed.elapsed())); }
    // A settle may take at most half of the whole, so "AT" keeps its time.
    int SettleLimit() const { return std::min(Left(), m_ms / 2); }

private:
    int m_ms;
    QElapsedTimer m_elapsed;
};

ReadyOutcome Traced(unsigned port, ReadyOutcome outcome)
{
    if (outcome == ReadyOutcome::Ready)
        qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: ready").arg(port);
    else
        qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: not ready: %2").arg(port).arg(ReadyReason(outcome));
    return outcome;
}

} // namespace

ReadyOutcome ReadyChannel(CSMSSerialPort &port, int deadlineMs)
{
    const CDeadline deadline(deadlineMs);
    const int settleMs = SettleMs(port.GetPacing(), deadlineMs);
    port.Setup().Forget(); // whatever it was told before, it is set up afresh
    port.WriteCommand(kCancel, sizeof kCancel - 1);
    bool talked = !port.DiscardUntilQuiet(settleMs, deadline.SettleLimit());
    bool refused = false;
    for (int attempt = 0; attempt < kAttempts && deadline.Left() > 0; ++attempt) {
        port.WriteCommand("AT\r", 3);
        const FinalResult result = port.ReadFinalResult(deadline.Left());
        if (result == FinalResult::Ok)
            return Traced(port.PortNumber(), ReadyOutcome::Ready);
        if (result == FinalResult::None) {
            talked = port.LastReadOverran();
            break;
        }
        refused = true;
        talked = !port.DiscardUntilQuiet(settleMs, deadline.SettleLimit());
    }
    return Traced(port.PortNumber(), talked    ? ReadyOutcome::Talking
                                      : refused ? ReadyOutcome::Refused
                                                : ReadyOutcome::NoAnswer);
}

ReadyOutcome ReadyChannel(CIrdaPort &port, int deadlineMs)
{
    const CDeadline deadline(deadlineMs);
    const unsigned number = unsigned(port.PortNumber());
    const int settleMs = SettleMs(port.GetPacing(), deadlineMs);
    port.Setup().Forget();
    if (!port.SendLine(QStringLiteral("\x1B"), 1))
        return Traced(number, ReadyOutcome::LineLost);
    bool talked = !port.DiscardUntilQuiet(settleMs, deadline.SettleLimit());
    bool refused = false;
    for (int attempt = 0; attempt < kAttempts && deadline.Left() > 0; ++attempt) {
        if (!port.SendLine(QStringLiteral("AT"), 1))
            return Traced(number, ReadyOutcome::LineLost);
        FinalResult result = FinalResult::None;
        QString line;
        bool any = false;
        while (result == FinalResult::None && deadline.Left() > 0
               && port.ReadLine(line, deadline.Left(), deadline.Left())) {
            any = true;
            result = FinalResultOf(line.toLatin1());
        }
        if (result == FinalResult::Ok) {
            ++port.UseCounter; // the first send need not probe again
            return Traced(number, ReadyOutcome::Ready);
        }
        if (result == FinalResult::None) {
            talked = any;
            break;
        }
        refused = true;
        talked = !port.DiscardUntilQuiet(settleMs, deadline.SettleLimit());
    }
    return Traced(number, talked    ? ReadyOutcome::Talking
                          : refused ? ReadyOutcome::Refused
                                    : ReadyOutcome::NoAnswer);
}

QString ReadyReason(ReadyOutcome outcome)
{
    switch (outcome) {
    case ReadyOutcome::Ready:
        return {};
    case ReadyOutcome::NoAnswer:
        return QString::fromLatin1(kReadyNoAnswer);
    case ReadyOutcome::Talking:
        return QString::fromLatin1(kReadyTalking);
    case ReadyOutcome::Refused:
        return QString::fromLatin1(kReadyRefused);
    case ReadyOutcome::LineLost:
        return QString::fromLatin1(kReadyLineLost);
    }
    return {};
}

QString ReadyModem(CSMSSerialPort &port, int deadlineMs)
{
    return ReadyReason(ReadyChannel(port, deadlineMs));
}

QString ReadyModem(CIrdaPort &port, int deadlineMs)
{
    return ReadyReason(ReadyChannel(port, deadlineMs));
}

void CancelPrompt(CSMSSerialPort &port)
{
    port.Setup().Forget();
    const int settleMs = SettleMs(port.GetPacing(), port.GetPacing().readyDeadlineMs);
    port.WriteCommand(kCancel, sizeof kCancel - 1);
    port.DiscardUntilQuiet(settleMs, port.GetPacing().readyDeadlineMs / 2);
}

void CancelPrompt(CIrdaPort &port)
{
    port.Setup().Forget();
    const int settleMs = SettleMs(port.GetPacing(), port.GetPacing().readyDeadlineMs);
    if (port.SendLine(QStringLiteral("\x1B"), 1))
        port.DiscardUntilQuiet(settleMs, port.GetPacing().readyDeadlineMs / 2);
}

void ReadyModemOrRaise(CSMSSerialPort &port)
{
    const QString reason = ReadyModem(port, port.GetPacing().readyDeadlineMs);
    if (!reason.isEmpty())
        throw CSMSException::ModemError(reason);
}

void ReadyModemOrRaise(CIrdaPort &port)
{
    const QString reason = ReadyModem(port, port.GetPacing().readyDeadlineMs);
    if (!reason.isEmpty())
        throw CSMSException::ModemError(reason);
}

} // namespace velmo::modem
