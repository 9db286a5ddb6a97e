// The job against simulated modems over real pseudo-terminals, with faults:
// refusals, a modem that falls silent, a line that disappears.

#include "SimDevices.h"

#include "settings/MainOptions.h"
#include "records/SentItems.h"
#include "sending/RowRules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace velmo;
using namespace velmo::sending;

namespace {

QList<messages::RecipientRow> Numbers(int count)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Message %1").arg(i)});
    return rows;
}

bool IsFinal(const StatusRow &row)
{
    const QString status = row.Status;
    return (status == "Message sent successfully." || status.startsWith("Error : ") || status == "Skipped."
            || status == "Excluded." || status == "Stopped")
           && !row.CurrentStatus.contains("Wait to dispatch") && row.UseStatus != "Sending...";
}

struct Preset {
    const char *name;
    modem::Pacing (*pacing)();
};

class ReliabilityTest : public ::testing::TestWithParam<Preset> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::unique_ptr<CSendJob> Run(test::CSimDevices &devices, const QList<messages::RecipientRow> &rows,
                                  int timeoutMs = 120000)
    {
        devices.setup.SentItemsStore = dir.filePath("SentItem.kavri");
        devices.setup.StoreLocks = &locks;
        auto job = std::make_unique<CSendJob>(devices.state, options, devices.setup);
        job->Start(rows);
        EXPECT_TRUE(job->Wait(timeoutMs)) << "the job did not end";
        return job;
    }

    // Every row final, every accepted row sent, no number accepted twice, one
    // record per finished row.
    void ExpectSound(CSendJob &job, const std::map<QString, int> &accepted, bool strictAccepted = true)
    {
        for (const auto &[number, count] : accepted)
            EXPECT_EQ(count, 1) << number.toStdString() << " accepted more than once";
        std::map<QString, int> recorded, finished;
        for (const records::SentItemRecord &r : records::LoadSentItems(locks, dir.filePath("SentItem.kavri")).rows)
            recorded[r.Number]++;
        for (const StatusRow &row : job.List().Rows()) {
            EXPECT_TRUE(IsFinal(row)) << row.Number.toStdString() << ": " << row.Status.toStdString() << " / "
                                      << row.CurrentStatus.toStdString();
            const bool notSent = row.Status == "Stopped" || row.Status == "Skipped." || row.Status == "Excluded.";
            if (!notSent)
                finished[row.Number]++;
            if (strictAccepted && !notSent && accepted.count(row.Number))
                EXPECT_EQ(row.Status, "Message sent successfully.") << row.Number.toStdString();
            if (strictAccepted && row.Status == "Message sent successfully.")
                EXPECT_EQ(accepted.count(row.Number), 1u) << row.Number.toStdString();
        }
        EXPECT_EQ(recorded, finished) << "one sent-items record per finished row";
    }

    QTemporaryDir dir;
    storage::CStoreLocks locks;
    settings::CMainOptions options;
};

// The acceptance run: many rows, eight modems that echo and put unsolicited
// lines on the line every 50 ms or so, a tenth of the submissions refused,
// two retries.
TEST_P(ReliabilityTest, RefusalsOnEightModems)
{
    const int rows = GetParam().pacing == &test::FastJobPacing ? 10000 : 400;
    sim::SimFaults faults;
    for (int n = 10; n <= 4 * rows; n += 10)
        faults.errorForMessage.insert(n, "+CMS ERROR: 330");
    sim::SimProfile rude = sim::SimProfile::Default();
    rude.urcEveryMs = 50;
    test::CSimDevices devices(8, GetParam().pacing(), faults, rude);
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    options.RetryAttempts = 2;
    auto job = Run(devices, Numbers(rows));
    ExpectSound(*job, devices.Accepted());
    const JobSummary summary = job->Summary();
    EXPECT_EQ(summary.sent + summary.failed, rows);
    EXPECT_GT(summary.sent, rows * 99 / 100);
}

// One modem stops answering part-way: its rows fail and are taken by the
// others in the retry passes; the job ends.
TEST_P(ReliabilityTest, ModemThatStopsAnswering)
{
    test::CSimDevices devices(3, GetParam().pacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    options.RetryAttempts = 3;
    std::thread saboteur([&] {
        devices.servers[0]->WaitForSubmissions(5, 20000);
        sim::SimFaults silent;
        silent.silent = true;
        devices.servers[0]->SetFaults(silent);
    });
    auto job = Run(devices, Numbers(120));
    saboteur.join();
    // The silent modem may have taken a message without saying so; what the
    // others accepted must match the table exactly.
    ExpectSound(*job, devices.Accepted(0), false);
    const JobSummary summary = job->Summary();
    EXPECT_GE(summary.sent, 120 - 4) << "only rows the silent modem held in the last passes may fail";
}

// One modem's line disappears while a message is on its way.
TEST_P(ReliabilityTest, LineThatDisappears)
{
    sim::SimFaults slow;
    slow.submitLatencyMs = 20;
    test::CSimDevices devices(3, GetParam().pacing(), slow);
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    options.RetryAttempts = 2;
    std::thread saboteur([&] {
        devices.servers[1]->WaitForSubmissions(3, 20000);
        devices.servers[1]->Disconnect();
    });
    auto job = Run(devices, Numbers(60));
    saboteur.join();
    ExpectSound(*job, devices.Accepted(1), false);
    EXPECT_GE(job->Summary().sent, 60 - 1);
}

TEST_P(ReliabilityTest, QuotaOnOneOfTwoModems)
{
    test::CSimDevices devices(2, GetParam().pacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    options.UseQuota = true;
    devices.setup.Devices[0].QuotaType = "M";
    devices.setup.Devices[0].Quota = 3;
    auto job = Run(devices, Numbers(200));
    EXPECT_EQ(devices.servers[0]->Submissions().size(), 3);
    EXPECT_EQ(devices.servers[1]->Submissions().size(), 197);
    ExpectSound(*job, devices.Accepted());
    EXPECT_TRUE(job->Summary().AllSent());
}

TEST_P(ReliabilityTest, StopWhileSending)
{
    sim::SimFaults slow;
    slow.submitLatencyMs = 5;
    test::CSimDevices devices(2, GetParam().pacing(), slow);
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    devices.setup.SentItemsStore = dir.filePath("SentItem.kavri");
    devices.setup.StoreLocks = &locks;
    CSendJob job(devices.state, options, devices.setup);
    job.Start(Numbers(2000));
    devices.servers[0]->WaitForSubmissions(5, 20000);
    job.StopJob();
    ASSERT_TRUE(job.Wait(20000));
    const JobSummary summary = job.Summary();
    EXPECT_GT(summary.stopped, 0);
    EXPECT_EQ(summary.sent + summary.stopped + summary.failed, 2000);
    ExpectSound(job, devices.Accepted());
}

TEST_P(ReliabilityTest, DuplicatesAndExclusions)
{
    test::CSimDevices devices(2, GetParam().pacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    options.SkipDuplicates = true;
    options.UseExclusion = true;
    QList<messages::RecipientRow> rows = Numbers(30);
    rows += Numbers(10); // every one a duplicate
    devices.setup.Exclusions = {rows[3].Number, rows[4].Number};
    auto job = Run(devices, rows);
    const JobSummary summary = job->Summary();
    EXPECT_EQ(summary.sent, 28);
    EXPECT_EQ(summary.excluded, 4) << "an excluded number's duplicates are excluded too";
    EXPECT_EQ(summary.skipped, 8);
    ExpectSound(*job, devices.Accepted());
}

INSTANTIATE_TEST_SUITE_P(Presets, ReliabilityTest,
                         ::testing::Values(Preset{"fast", &test::FastJobPacing}, Preset{"paced", &test::SlowJobPacing}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
