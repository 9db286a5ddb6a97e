#pragma once
// When a job may send: a start (a date and time before which it does not
// begin) and allowed hours (a daily window of local time, which may span
// midnight). The rules are pure functions of a schedule and a `now` the
// caller passes in, so they reason about wall-clock times of the day and
// never add durations across a change of daylight saving time.
//
// A running job asks its gate (JobGate) before it takes a row: outside the
// schedule no row is taken, so no modem dialogue is open while it waits.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

namespace velmo::sending {

struct JobSchedule {
    std::optional<QDateTime> startAt; // local time; none: at once
    // The allowed hours, both or neither: rows are taken from `allowedFrom`
    // up to (not including) `allowedTo`; from > to spans midnight.
    std::optional<QTime> allowedFrom;
    std::optional<QTime> allowedTo;

    bool HasHours() const { return allowedFrom.has_value() && allowedTo.has_value(); }
    bool IsEmpty() const { return !startAt && !HasHours(); }
};

// Whether a row may be taken now, and if not, why and when it may.
struct ScheduleGate {
    enum class Reason { Open, NotYet, OutsideHours } reason = Reason::Open;
    QDateTime goesOnAt; // when the gate opens (NotYet, OutsideHours)
    bool Open() const { return reason == Reason::Open; }
};

// Whether the time of day `time` lies within the allowed hours (always, without them).
bool WithinAllowedHours(const JobSchedule &schedule, QTime time);
// The first moment at or after `from` at which a row may be taken.
QDateTime NextAllowed(const JobSchedule &schedule, const QDateTime &from);
ScheduleGate GateAt(const JobSchedule &schedule, const QDateTime &now);
// The scheduled job may begin now (its start has come; the hours are the
// running job's own to keep).
bool IsDue(const JobSchedule &schedule, const QDateTime &now);

// The one place the waiting texts are made:
// "Outside the allowed hours (08:00-21:00): sending goes on at 08:00." and
// "Scheduled: sending begins at 2026-12-14 08:00."; empty when open.
QString GateText(const JobSchedule &schedule, const ScheduleGate &gate, const QDateTime &now);
// "08:00-21:00"
QString AllowedHoursText(const JobSchedule &schedule);

// Reading what the user typed: "08:00-21:00" and "YYYY-MM-DD HH:MM" (local
// time). Nothing, with *error, when it is not one.
bool ParseAllowedHours(const QString &text, JobSchedule &schedule, QString *error);
std::optional<QDateTime> ParseStartAt(const QString &text, QString *error);

// Kept in the job's options under "schedule" (absent: no schedule).
void StoreSchedule(const JobSchedule &schedule, QJsonObject &options);
JobSchedule ScheduleOf(const QJsonObject &options);

// A running job's gate: asked by a device thread before it takes a row.
// `clock` gives the local time (platform::LocalNow; tests pass their own).
using JobClockNow = std::function<QDateTime()>;
using JobGate = std::function<ScheduleGate()>;
JobGate GateOf(const JobSchedule &schedule, JobClockNow clock);

} // namespace velmo::sending
