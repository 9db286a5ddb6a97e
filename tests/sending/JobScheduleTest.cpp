// When a job may send: the start and the allowed hours as table tests over a
// clock the test sets, windows across midnight, the wall-clock reasoning on
// the nights the clocks change, the texts, what the user types, and what the
// store keeps.

#include "sending/JobSchedule.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace velmo::sending;

namespace {

QDateTime Local(const char *text)
{
    // Read in the process's local zone, so under ZoneFor the same text names London wall-clock
    // time.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

JobSchedule Hours(const char *span)
{
    JobSchedule schedule;
    // Every span given here must parse; a failure reports the span.
    EXPECT_TRUE(ParseAllowedHours(QString::fromLatin1(span), schedule, nullptr)) << span;
    return schedule;
}

// The process's time zone for one test, put back after it.
class ZoneFor {
public:
    // Saves TZ and whether it was set at all, so that an empty value and an absent variable can be
    // restored differently.
    explicit ZoneFor(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library's local-time functions use the new zone at once.
        tzset();
    }
    ~ZoneFor()
    {
        // If TZ was not set before, it is unset rather than left empty.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(JobScheduleTest, AllowedHoursTakeTheirStartAndNotTheirEnd)
{
    struct Case {
        const char *span;
        const char *time;
        bool within;
    } cases[] = {
        {"08:00-21:00", "07:59", false}, {"08:00-21:00", "08:00", true},  {"08:00-21:00", "12:00", true},
        {"08:00-21:00", "20:59", true},  {"08:00-21:00", "21:00", false}, {"08:00-21:00", "23:30", false},
        // Across midnight.
        {"21:00-06:00", "20:59", false}, {"21:00-06:00", "21:00", true},  {"21:00-06:00", "23:59", true},
        {"21:00-06:00", "00:00", true},  {"21:00-06:00", "05:59", true},  {"21:00-06:00", "06:00", false},
        {"21:00-06:00", "12:00", false},
        {"00:00-23:59", "23:59", false}, {"00:00-23:59", "00:00", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithinAllowedHours(Hours(c.span), QTime::fromString(QString::fromLatin1(c.time), "HH:mm")), c.within)
            << c.span << " at " << c.time;
    // A schedule without hours lets any time through.
    EXPECT_TRUE(WithinAllowedHours(JobSchedule{}, QTime(3, 0))) << "no hours: always";
}

TEST(JobScheduleTest, TheGateSaysWhyAndWhenItOpens)
{
    struct Case {
        const char *span;        // "" for none
        const char *startAt;     // "" for none
        const char *now;
        ScheduleGate::Reason reason;
        // Also checked only when open: "" when open.
        const char *goesOnAt;    // "" when open
        const char *text;
    } cases[] = {
        {"08:00-21:00", "", "2026-12-14 12:00", ScheduleGate::Reason::Open, "", ""},
        {"08:00-21:00", "", "2026-12-14 06:30", ScheduleGate::Reason::OutsideHours, "2026-12-14 08:00",
         "Outside the allowed hours (08:00-21:00): sending goes on at 08:00."},
        {"08:00-21:00", "", "2026-12-14 21:00", ScheduleGate::Reason::OutsideHours, "2026-12-15 08:00",
         "Outside the allowed hours (08:00-21:00): sending goes on at 2026-12-15 08:00."},
        {"08:00-21:00", "", "2026-12-31 23:10", ScheduleGate::Reason::OutsideHours, "2027-01-01 08:00",
         "Outside the allowed hours (08:00-21:00): sending goes on at 2027-01-01 08:00."},
        {"21:00-06:00", "", "2026-12-14 12:00", ScheduleGate::Reason::OutsideHours, "2026-12-14 21:00",
         "Outside the allowed hours (21:00-06:00): sending goes on at 21:00."},
        {"21:00-06:00", "", "2026-12-15 02:00", ScheduleGate::Reason::Open, "", ""},
        // A start not yet come; a start outside the hours waits for them.
        {"", "2026-12-14 10:00", "2026-12-14 09:59", ScheduleGate::Reason::NotYet, "2026-12-14 10:00",
         "Scheduled: sending begins at 10:00."},
        {"", "2026-12-14 10:00", "2026-12-14 10:00", ScheduleGate::Reason::Open, "", ""},
        {"08:00-21:00", "2026-12-14 22:00", "2026-12-14 12:00", ScheduleGate::Reason::NotYet, "2026-12-15 08:00",
         "Scheduled: sending begins at 2026-12-15 08:00."},
        {"08:00-21:00", "2026-12-14 10:00", "2026-12-14 22:00", ScheduleGate::Reason::OutsideHours,
         "2026-12-15 08:00", "Outside the allowed hours (08:00-21:00): sending goes on at 2026-12-15 08:00."},
    };
    for (const Case &c : cases) {
        // An empty span gives a schedule with no hours; likewise, an empty start leaves startAt
        // unset.
        JobSchedule schedule = *c.span ? Hours(c.span) : JobSchedule{};
        if (*c.startAt)
            schedule.startAt = Local(c.startAt);
        const QDateTime now = Local(c.now);
        const ScheduleGate gate = GateAt(schedule, now);
        EXPECT_EQ(gate.reason, c.reason) << c.span << " " << c.startAt << " at " << c.now;
        if (*c.goesOnAt)
            EXPECT_EQ(gate.goesOnAt, Local(c.goesOnAt)) << c.span << " at " << c.now;
        // The text gives only the time when sending goes on the same day, and the full date
        // otherwise: from 06:30 it reads "08:00", but from 21:00 it reads "2026-12-15 08:00".
        EXPECT_EQ(GateText(schedule, gate, now), QString::fromLatin1(c.text)) << c.span << " at " << c.now;
        // Due depends on the start alone, ignoring the hours: in the last case the start of 10:00
        // has passed at 22:00, so the job is due although it is outside the hours.
        EXPECT_EQ(IsDue(schedule, now), !*c.startAt || now >= Local(c.startAt));
    }
}

TEST(JobScheduleTest, TheHoursAreWallClockHoursOnTheNightsTheClocksChange)
{
    // London: the clocks go forward at 01:00 on 2026-03-29 and back at 02:00
    // on 2026-10-25. The window opens at 08:00 by the wall clock either way,
    // however many hours the night had.
    const ZoneFor london("Europe/London");
    const JobSchedule schedule = Hours("08:00-21:00");
    // Both evenings fall before a change, so the next opening lies on the night's far side.
    for (const char *evening : {"2026-03-28 22:00", "2026-10-24 22:00"}) {
        const QDateTime now = Local(evening);
        const ScheduleGate gate = GateAt(schedule, now);
        ASSERT_EQ(gate.reason, ScheduleGate::Reason::OutsideHours) << evening;
        EXPECT_EQ(gate.goesOnAt.time(), QTime(8, 0)) << evening;
        EXPECT_EQ(gate.goesOnAt.date(), now.date().addDays(1)) << evening;
    }
    // A window that opens inside the skipped hour opens at its first moment after it.
    const JobSchedule night = Hours("01:30-05:00");
    const ScheduleGate gate = GateAt(night, Local("2026-03-28 23:00"));
    ASSERT_EQ(gate.reason, ScheduleGate::Reason::OutsideHours);
    EXPECT_EQ(gate.goesOnAt.date(), QDate(2026, 3, 29));
    // Only checks that the reported time lies inside the window, not which exact minute it is.
    EXPECT_TRUE(WithinAllowedHours(night, gate.goesOnAt.time())) << gate.goesOnAt.toString().toStdString();
}

TEST(JobScheduleTest, WhatTheUserTypesIsReadOrRefusedWithAReason)
{
    struct Case {
        const char *text;
        const char *from; // "" when refused
        const char *to;
    } cases[] = {
        {"08:00-21:00", "08:00", "21:00"}, {" 8:00 - 21:30 ", "08:00", "21:30"}, {"22:00-06:00", "22:00", "06:00"},
        {"08:00", "", ""}, {"8-21", "", ""}, {"25:00-06:00", "", ""}, {"08:00-08:00", "", ""}, {"", "", ""},
    };
    for (const Case &c : cases) {
        JobSchedule schedule;
        QString error;
        const bool ok = ParseAllowedHours(QString::fromLatin1(c.text), schedule, &error);
        // A case is accepted exactly when it gives a `from` value; the accepted ones show that
        // spaces and a one-digit hour are read and written back as "08:00".
        EXPECT_EQ(ok, *c.from != 0) << c.text;
        if (ok) {
            EXPECT_EQ(schedule.allowedFrom->toString("HH:mm"), QString::fromLatin1(c.from));
            EXPECT_EQ(schedule.allowedTo->toString("HH:mm"), QString::fromLatin1(c.to));
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.text;
            // A refused text leaves the schedule with no hours, not half-filled.
            EXPECT_FALSE(schedule.HasHours());
        }
    }
    EXPECT_EQ(ParseStartAt(QStringLiteral("2026-12-14 08:05"), nullptr), Local("2026-12-14 08:05"));
    // Refused: a date with no time, another date layout, an impossible date (30 February), and a
    // word.
    for (const char *bad : {"2026-12-14", "14.12.2026 08:00", "2026-02-30 08:00", "tomorrow"}) {
        QString error;
        EXPECT_FALSE(ParseStartAt(QString::fromLatin1(bad), &error)) << bad;
        // The error quotes what the user typed.
        EXPECT_TRUE(error.contains(QString::fromLatin1(bad))) << error.toStdString();
    }
}

TEST(JobScheduleTest, TheStoreKeepsTheScheduleBesideTheOtherOptions)
{
    JobSchedule schedule = Hours("21:00-06:00");
    schedule.startAt = Local("2026-12-14 22:15");
    QJsonObject options{{QStringLiteral("retries"), 2}};
    StoreSchedule(schedule, options);
    // Storing the schedule leaves the unrelated options in place.
    EXPECT_EQ(options.value(QStringLiteral("retries")).toInt(), 2);
    const JobSchedule back = ScheduleOf(options);
    EXPECT_EQ(back.startAt, schedule.startAt);
    EXPECT_EQ(back.allowedFrom, schedule.allowedFrom);
    EXPECT_EQ(back.allowedTo, schedule.allowedTo);
    // No schedule: nothing kept, and a job without one has an open gate.
    StoreSchedule(JobSchedule{}, options);
    // The key written by the earlier call is removed when the schedule is empty.
    EXPECT_FALSE(options.contains(QStringLiteral("schedule")));
    EXPECT_TRUE(ScheduleOf(options).IsEmpty());
    // A job with no schedule gets no gate at all, which converts to false.
    EXPECT_FALSE(GateOf(JobSchedule{}, [] { return QDateTime(); }));
    // The gate asks the clock it was given each time.
    QDateTime now = Local("2026-12-14 07:00");
    // The clock captures `now` by reference, so each call of the gate sees the time as last set.
    const JobGate gate = GateOf(Hours("08:00-21:00"), [&now] { return now; });
    EXPECT_FALSE(gate().Open());
    now = Local("2026-12-14 08:00");
    EXPECT_TRUE(gate().Open());
}
