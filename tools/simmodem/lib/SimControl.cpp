/*
 * Carries out control lines that change the simulated network or the modem while it runs, and
 * answers each with one line of "ok ..." or "error: ...". RunControlCommand splits the line at its
 * first space into a lower-cased command word and a trimmed argument. It works on a copy of the
 * modem's network settings and writes that copy back with SetNetwork only once the argument
 * checked out, so a rejected line changes nothing. The incoming, store and sim-capacity commands
 * return early and never touch that copy.
 */
#include "SimControl.h"

namespace velmo::sim {

namespace {

QString Error(const QString &why)
{
    return QStringLiteral("error: ") + why;
}

bool Percent(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0 && value <= 100;
}

// "KEY=OUTCOME" split at the last '='.
bool KeyOutcome(const QString &text, QString &key, SimReportOutcome &outcome)
{
    // The split is at the last '=', so "a=b=delivered" gives the key "a=b". With no '=', eq is -1
    // and left(-1) yields the whole text, but eq > 0 then fails; it fails the same way for a
    // leading '='.
    const qsizetype eq = text.lastIndexOf('=');
    key = text.left(eq).trimmed();
    return eq > 0 && !key.isEmpty() && ParseReportOutcome(text.mid(eq + 1), outcome);
}

} // namespace

QString StoreSummary(const CSimModem &modem)
{
    const CSimSmsStore &store = modem.Store();
    int unread = 0;
    int reports = 0;
    for (const int index : store.Indexes()) {
        const SimStoredMessage *message = store.At(index);
        unread += message->stat == SimStoredStat::ReceivedUnread ? 1 : 0;
        reports += message->kind == SimStoredKind::StatusReport ? 1 : 0;
    }
    return QStringLiteral("store used=%1 capacity=%2 unread=%3 rejected=%4 held=%5 reports=%6")
        .arg(store.Used())
        .arg(store.Capacity())
        .arg(unread)
        .arg(modem.Rejected())
        .arg(modem.HeldBack())
        .arg(reports);
}

QString RunControlCommand(CSimModem &modem, const QString &line)
{
    const QString trimmed = line.trimmed();
    const qsizetype blank = trimmed.indexOf(' ');
    // With no space, blank is -1, so left(-1) keeps the whole line as the command and the argument
    // stays empty.
    const QString command = trimmed.left(blank).toLower();
    const QString argument = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    SimNetwork network = modem.Network();
    bool ok = false;

    if (command == "incoming") {
        SimIncomingMessage message;
        QString why;
        if (!ParseIncomingLine(argument, message, &why))
            return Error(why);
        // Only a count above zero is success; otherwise the answer is the reason Receive left in
        // `why`.
        const int parts = modem.Receive(message, &why);
        return parts > 0 ? QStringLiteral("ok incoming %1 part(s)").arg(parts) : Error(why);
    }
    if (command == "store")
        return QStringLiteral("ok ") + StoreSummary(modem);
    if (command == "report-after") {
        const int ms = argument.toInt(&ok);
        if (!ok || ms < 0)
            return Error(QStringLiteral("report-after needs milliseconds"));
        network.reportAfterMs = ms;
    } else if (command == "report-fail" || command == "report-pending") {
        int percent = 0;
        if (!Percent(argument, percent))
            return Error(command + QStringLiteral(" needs a percentage from 0 to 100"));
        (command == "report-fail" ? network.reportFailPercent : network.reportPendingPercent) = percent;
    } else if (command == "report-pending-then") {
        SimReportOutcome outcome{};
        if (!ParseReportOutcome(argument, outcome)
            || (outcome != SimReportOutcome::Pending && outcome != SimReportOutcome::PendingThenDelivered
                && outcome != SimReportOutcome::PendingThenFailed))
            return Error(QStringLiteral("report-pending-then needs pending, pending-delivered or pending-failed"));
        network.pendingThen = outcome;
    } else if (command == "report-message") {
        QString key;
        SimReportOutcome outcome{};
        // When KeyOutcome fails, the key is never converted and ok stays false from its
        // initialisation. For example, "3=failed" gives n = 3.
        const int n = KeyOutcome(argument, key, outcome) ? key.toInt(&ok) : 0;
        if (!ok || n < 1)
            return Error(QStringLiteral("report-message needs N=OUTCOME with N from 1"));
        network.reportForMessage.insert(n, outcome);
    } else if (command == "report-number") {
        QString key;
        SimReportOutcome outcome{};
        if (!KeyOutcome(argument, key, outcome))
            return Error(QStringLiteral("report-number needs NUMBER=OUTCOME"));
        network.reportForNumber.insert(key, outcome);
    } else if (command == "country") {
        // A leading '+' is dropped, so "+44" and "44" store the same code.
        network.country = argument.startsWith('+') ? argument.mid(1) : argument;
    } else if (command == "report-national-prefix") {
        network.nationalPrefix = argument;
    } else if (command == "zone") {
        // "+01:00", "-05:30", "0"
        const QString sign = argument.left(1);
        const QStringList hm = argument.mid(sign == "+" || sign == "-" ? 1 : 0).split(':');
        bool hOk = false;
        bool mOk = hm.size() == 1;
        // mOk starts true only for a lone hours field, since no minutes are read then. Example:
        // "-05:30" gives 5*60+30 = 330, a multiple of 15 below 15*63 = 945, stored as -330. "0"
        // gives 0.
        const int minutes = hm.value(0).toInt(&hOk) * 60 + (hm.size() > 1 ? hm.value(1).toInt(&mOk) : 0);
        if (!hOk || !mOk || hm.size() > 2 || minutes % 15 != 0 || minutes > 15 * 63)
            return Error(QStringLiteral("zone needs an offset like +01:00 or -05:30, in quarter hours"));
        network.zoneMinutes = sign == "-" ? -minutes : minutes;
    } else if (command == "sim-capacity") {
        const int capacity = argument.toInt(&ok);
        if (!ok || capacity < 1)
            return Error(QStringLiteral("sim-capacity needs a number from 1"));
        // This changes the profile rather than the network, so it answers before the SetNetwork
        // below.
        modem.UpdateProfile([capacity](SimProfile &p) { p.simCapacity = capacity; });
        return QStringLiteral("ok");
    } else {
        return Error(QStringLiteral("unknown command \"%1\"").arg(command));
    }
    modem.SetNetwork(network);
    return QStringLiteral("ok");
}

} // namespace velmo::sim
