#include "modem/ModemReady.h"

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

} // namespace

QString ReadyModem(CSMSSerialPort &port, int deadlineMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const int settleMs = SettleMs(port.GetPacing(), deadlineMs);
    const auto left = [&] { return int(std::max<qint64>(0, deadlineMs - elapsed.elapsed())); };
    port.WriteCommand(kCancel, sizeof kCancel - 1);
    bool talked = !port.DiscardUntilQuiet(settleMs, deadlineMs / 2);
    bool refused = false;
    for (int attempt = 0; attempt < kAttempts && left() > 0; ++attempt) {
        port.WriteCommand("AT\r", 3);
        switch (port.ReadFinalResult(left())) {
        case FinalResult::Ok:
            qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: ready").arg(port.PortNumber());
            return {};
        case FinalResult::Error:
            refused = true;
            talked = !port.DiscardUntilQuiet(settleMs, std::min(left(), deadlineMs / 2));
            continue;
        case FinalResult::None:
            talked = port.LastReadOverran();
            attempt = kAttempts;
            break;
        }
    }
    const char *reason = talked ? kReadyTalking : refused ? kReadyRefused : kReadyNoAnswer;
    qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: not ready: %2").arg(port.PortNumber()).arg(QLatin1String(reason));
    return QString::fromLatin1(reason);
}

QString ReadyModem(CIrdaPort &port, int deadlineMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const int settleMs = SettleMs(port.GetPacing(), deadlineMs);
    const auto left = [&] { return int(std::max<qint64>(0, deadlineMs - elapsed.elapsed())); };
    if (!port.SendLine(QStringLiteral("\x1B"), 1))
        return QString::fromLatin1(kReadyLineLost);
    bool talked = !port.DiscardUntilQuiet(settleMs, deadlineMs / 2);
    bool refused = false;
    for (int attempt = 0; attempt < kAttempts && left() > 0; ++attempt) {
        if (!port.SendLine(QStringLiteral("AT"), 1))
            return QString::fromLatin1(kReadyLineLost);
        FinalResult result = FinalResult::None;
        QString line;
        bool any = false;
        while (result == FinalResult::None && left() > 0 && port.ReadLine(line, left(), left())) {
            any = true;
            result = FinalResultOf(line.toLatin1());
        }
        if (result == FinalResult::Ok) {
            ++port.UseCounter; // the first send need not probe again
            qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: ready").arg(port.PortNumber());
            return {};
        }
        if (result == FinalResult::Error) {
            refused = true;
            talked = !port.DiscardUntilQuiet(settleMs, std::min(left(), deadlineMs / 2));
            continue;
        }
        talked = any;
        break;
    }
    const char *reason = talked ? kReadyTalking : refused ? kReadyRefused : kReadyNoAnswer;
    qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: not ready: %2").arg(port.PortNumber()).arg(QLatin1String(reason));
    return QString::fromLatin1(reason);
}

} // namespace velmo::modem
