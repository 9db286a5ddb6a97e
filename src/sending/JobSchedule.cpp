/*
 * Decides when a job may send: an optional start moment and optional daily allowed hours, parsed
 * from user text, kept in the job's JSON options and read back in the same formats. GateAt judges
 * one moment, NextAllowed finds the next moment inside the hours, and GateText words the result
 * for the user. GateOf binds a schedule and a clock into a gate that judges afresh each time it is
 * called.
 */
#include "sending/JobSchedule.h"

#include <QRegularExpression>

namespace velmo::sending {
namespace {

const QString kTimeFormat = QStringLiteral("HH:mm");
const QString kStartFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The moment `time` on `date`, in local time. A time that a spring change of
// the clocks skips comes out as the first moment after the gap.
QDateTime At(QDate date, QTime time)
{
    return QDateTime(date, time);
}

} // namespace

bool WithinAllowedHours(const JobSchedule &schedule, QTime time)
{
    if (!schedule.HasHours())
        return true;
    const QTime from = *schedule.allowedFrom;
    const QTime to = *schedule.allowedTo;
    // Reachable only from stored options, since ParseAllowedHours refuses equal ends.
    if (from == to)
        return true; // the whole day
    if (from < to)
        return time >= from && time < to;
    // Spans are half-open: with 22:00-06:00, 23:30 and 05:59 are in, 06:00 is out.
    return time >= from || time < to; // across midnight
}

QDateTime NextAllowed(const JobSchedule &schedule, const QDateTime &from)
{
    if (WithinAllowedHours(schedule, from.time()))
        return from;
    // Outside: the window opens next at its start, today when that is still
    // to come, else tomorrow. Reasoned on the date and the time of day, so a
    // change of the clocks in between moves nothing.
    const QTime open = *schedule.allowedFrom;
    // With 08:00-21:00: at 06:00 this gives today 08:00, at 21:30 tomorrow 08:00. Only reached
    // when hours are set, since otherwise every time is within them.
    const QDate day = from.time() < open ? from.date() : from.date().addDays(1);
    return At(day, open);
}

ScheduleGate GateAt(const JobSchedule &schedule, const QDateTime &now)
{
    ScheduleGate gate;
    // A start still to come wins over the hours; the resume moment is the start moved into the
    // hours.
    if (schedule.startAt && now < *schedule.startAt) {
        gate.reason = ScheduleGate::Reason::NotYet;
        gate.goesOnAt = NextAllowed(schedule, *schedule.startAt);
        return gate;
    }
    if (!WithinAllowedHours(schedule, now.time())) {
        gate.reason = ScheduleGate::Reason::OutsideHours;
        gate.goesOnAt = NextAllowed(schedule, now);
    }
    return gate;
}

bool IsDue(const JobSchedule &schedule, const QDateTime &now)
{
    // Allowed hours play no part here: a due job may still be held by its gate.
    return !schedule.startAt || now >= *schedule.startAt;
}

QString AllowedHoursText(const JobSchedule &schedule)
{
    if (!schedule.HasHours())
        return QString();
    return schedule.allowedFrom->toString(kTimeFormat) + QLatin1Char('-') + schedule.allowedTo->toString(kTimeFormat);
}

QString GateText(const JobSchedule &schedule, const ScheduleGate &gate, const QDateTime &now)
{
    // Today: the time alone; another day: the date too.
    const QString when = gate.goesOnAt.date() == now.date() ? gate.goesOnAt.toString(kTimeFormat)
                                                            : gate.goesOnAt.toString(kStartFormat);
    switch (gate.reason) {
    case ScheduleGate::Reason::Open:
        return QString();
    case ScheduleGate::Reason::NotYet:
        return QStringLiteral("Scheduled: sending begins at %1.").arg(when);
    case ScheduleGate::Reason::OutsideHours:
        return QStringLiteral("Outside the allowed hours (%1): sending goes on at %2.")
            .arg(AllowedHoursText(schedule), when);
    }
    return QString();
}

bool ParseAllowedHours(const QString &text, JobSchedule &schedule, QString *error)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,2}:\\d{2})\\s*-\\s*(\\d{1,2}:\\d{2})\\s*$"));
    const QRegularExpressionMatch match = shape.match(text);
    // rightJustified pads "8:00" to "08:00" for the two-digit format; an hour such as 25 still
    // fails and gives an invalid time.
    const QTime from = match.hasMatch() ? QTime::fromString(match.captured(1).rightJustified(5, QLatin1Char('0')), kTimeFormat) : QTime();
    const QTime to = match.hasMatch() ? QTime::fromString(match.captured(2).rightJustified(5, QLatin1Char('0')), kTimeFormat) : QTime();
    if (!from.isValid() || !to.isValid()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a span of hours such as 08:00-21:00.").arg(text);
        return false;
    }
    // Equal ends are refused here, though WithinAllowedHours would read them as the whole day.
    if (from == to) {
        if (error)
            *error = QStringLiteral("\"%1\" allows no time: the hours begin and end at the same minute.").arg(text);
        return false;
    }
    // `schedule` is changed only on success.
    schedule.allowedFrom = from;
    schedule.allowedTo = to;
    return true;
}

std::optional<QDateTime> ParseStartAt(const QString &text, QString *error)
{
    // simplified trims and collapses runs of whitespace, so extra spaces between date and time are
    // accepted.
    const QDateTime at = QDateTime::fromString(text.simplified(), kStartFormat);
    if (!at.isValid()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a local date and time such as 2026-12-14 08:00.").arg(text);
        return std::nullopt;
    }
    return at;
}

void StoreSchedule(const JobSchedule &schedule, QJsonObject &options)
{
    if (schedule.IsEmpty()) {
        // No empty "schedule" object is kept for a schedule with nothing set.
        options.remove(QStringLiteral("schedule"));
        return;
    }
    QJsonObject stored;
    if (schedule.startAt)
        stored.insert(QStringLiteral("startAt"), schedule.startAt->toString(kStartFormat));
    if (schedule.HasHours()) {
        stored.insert(QStringLiteral("allowedFrom"), schedule.allowedFrom->toString(kTimeFormat));
        stored.insert(QStringLiteral("allowedTo"), schedule.allowedTo->toString(kTimeFormat));
    }
    options.insert(QStringLiteral("schedule"), stored);
}

JobSchedule ScheduleOf(const QJsonObject &options)
{
    JobSchedule schedule;
    const QJsonObject stored = options.value(QStringLiteral("schedule")).toObject();
    // A missing or malformed field leaves that part unset, and the hours are taken only as a pair.
    const QDateTime start = QDateTime::fromString(stored.value(QStringLiteral("startAt")).toString(), kStartFormat);
    if (start.isValid())
        schedule.startAt = start;
    const QTime from = QTime::fromString(stored.value(QStringLiteral("allowedFrom")).toString(), kTimeFormat);
    const QTime to = QTime::fromString(stored.value(QStringLiteral("allowedTo")).toString(), kTimeFormat);
    if (from.isValid() && to.isValid()) {
        schedule.allowedFrom = from;
        schedule.allowedTo = to;
    }
    return schedule;
}

JobGate GateOf(const JobSchedule &schedule, JobClockNow clock)
{
    // An empty schedule gives no gate at all; otherwise the lambda keeps its own copy of the
    // schedule and the clock and judges the current moment on each call.
    if (schedule.IsEmpty())
        return nullptr;
    return [schedule, clock = std::move(clock)] { return GateAt(schedule, clock()); };
}

} // namespace velmo::sending
