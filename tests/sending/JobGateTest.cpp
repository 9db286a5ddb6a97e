// The allowed hours inside a running job, on simulated modems over real
// pseudo-terminals: outside them no row is taken (the modems receive
// nothing), the job goes on by itself when the clock the test holds reaches
// them, and Stop ends a waiting job at once.

#include "SimDevices.h"
#include "sending/JobSchedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velmo;
using namespace velmo::sending;

namespace {

QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+4477009%1").arg(10000 + i), QStringLiteral("Hello %1").arg(i)});
    return rows;
}

// A clock the test sets, counting how often the job asked it.
struct TestClock {
    std::atomic<qint64> ms{0};
    std::atomic<int> asked{0};
    void Set(const char *local)
    {
        ms = QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm")).toMSecsSinceEpoch();
    }
    JobClockNow Now()
    {
        return [this] {
            ++asked;
            return QDateTime::fromMSecsSinceEpoch(ms.load());
        };
    }
    // Waits (bounded) until the job asked `times` more times than `from`.
    bool AskedAgain(int from, int times)
    {
        for (int i = 0; i < 20000 && asked.load() < from + times; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return asked.load() >= from + times;
    }
};

int Submitted(const test::CSimDevices &devices)
{
    int count = 0;
    for (const auto &server : devices.servers)
        count += int(server->Submissions().size() + server->Refused().size());
    return count;
}

JobSchedule Hours(const char *span)
{
    JobSchedule schedule;
    EXPECT_TRUE(ParseAllowedHours(QString::fromLatin1(span), schedule, nullptr));
    return schedule;
}

} // namespace

TEST(JobGateTest, OutsideTheHoursNothingIsTakenAndTheJobGoesOnByItself)
{
    test::CSimDevices devices(2, test::FastJobPacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    settings::CMainOptions options;
    options.SaveSentItems = false;
    TestClock clock;
    clock.Set("2026-12-14 22:30"); // after the hours end
    devices.setup.Gate = GateOf(Hours("08:00-21:00"), clock.Now());
    devices.setup.Clock = CJobClock(0.01); // the gate is asked again every 10 ms
    CSendJob job(devices.state, options, devices.setup);
    job.Start(Numbers(6));
    // Both devices asked, and asked again after waiting: still nothing sent.
    ASSERT_TRUE(clock.AskedAgain(0, 6)) << "the devices never reached the gate";
    EXPECT_EQ(Submitted(devices), 0) << "a row was sent outside the allowed hours";
    EXPECT_FALSE(job.Finished());
    const ScheduleGate gate = devices.setup.Gate();
    EXPECT_EQ(GateText(Hours("08:00-21:00"), gate, QDateTime::fromMSecsSinceEpoch(clock.ms.load())),
              QStringLiteral("Outside the allowed hours (08:00-21:00): sending goes on at 2026-12-15 08:00."));

    clock.Set("2026-12-15 08:00");
    ASSERT_TRUE(job.Wait(30000)) << "the job did not go on when the hours came";
    EXPECT_TRUE(job.Summary().AllSent());
    const auto accepted = devices.Accepted();
    EXPECT_EQ(accepted.size(), 6u);
    for (const auto &[number, times] : accepted)
        EXPECT_EQ(times, 1) << number.toStdString();
}

TEST(JobGateTest, StopEndsAWaitingJobAtOnce)
{
    test::CSimDevices devices(2, test::FastJobPacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    settings::CMainOptions options;
    options.SaveSentItems = false;
    TestClock clock;
    clock.Set("2026-12-14 12:00");
    JobSchedule schedule = Hours("21:00-06:00"); // across midnight: noon is outside
    devices.setup.Gate = GateOf(schedule, clock.Now());
    // The gate would look again only after a thousand seconds: the job ends
    // within the test's bound only because Stop wakes it.
    devices.setup.Clock = CJobClock(1000.0);
    CSendJob job(devices.state, options, devices.setup);
    job.Start(Numbers(4));
    ASSERT_TRUE(clock.AskedAgain(0, 2));
    job.StopJob();
    ASSERT_TRUE(job.Wait(30000)) << "the waiting job did not stop";
    EXPECT_EQ(Submitted(devices), 0);
    EXPECT_EQ(job.Summary().stopped, 4);
}
