// The job against simulated modems over real pseudo-terminals, with faults:
// refusals, a modem that falls silent, a line that disappears.

#include "SimDevices.h"

#include "settings/MainOptions.h"
#include "records/SentItems.h"
#include "sending/JobDevices.h"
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
    return test::NumberedRows(count, 1000000);
}

bool IsFinal(const StatusRow &row)
{
    return row.Outcome != SendOutcome::None && (row.Stage == RowStage::Done || row.Stage == RowStage::Stopped);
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
                                      << row.Cell(kCurrentStatusColumn).toStdString();
            const bool notSent = row.Outcome == SendOutcome::Stopped || row.Outcome == SendOutcome::NotSent
                                 || row.Outcome == SendOutcome::Skipped || row.Outcome == SendOutcome::Excluded;
            if (!notSent)
                finished[row.Number]++;
            if (strictAccepted && !notSent && accepted.count(row.Number))
                EXPECT_EQ(row.Outcome, SendOutcome::Sent) << row.Number.toStdString() << ": " << row.Status.toStdString();
            if (strictAccepted && row.Outcome == SendOutcome::Sent)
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
    // The silent modem may have taken a message without saying so: that row
    // is unknown, never sent again; the modem leaves the job, since it does
    // not answer "AT" either.
    ExpectSound(*job, devices.Accepted(0), false);
    for (const auto &[number, count] : devices.Taken())
        EXPECT_EQ(count, 1) << number.toStdString();
    const JobSummary summary = job->Summary();
    EXPECT_EQ(summary.sent + summary.unknown, 120);
    EXPECT_LE(summary.unknown, 1) << "only the row the modem held when it fell silent";
    EXPECT_EQ(summary.departures.size(), 1);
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

// The acceptance run of faulty modems: of four, one stalls before a
// verdict, one answers after the verdict's bound, one's line vanishes after
// 150 messages; two retries. By the simulators' own records no number is
// taken twice, every message a modem accepted is reported sent or unknown
// (never failed), and the job ends within one verdict bound and a half:
// the devices that stop answering leave at once.
TEST_P(ReliabilityTest, FourModemsThreeOfThemFaulty)
{
    modem::Pacing pacing = GetParam().pacing();
    // The bound of the job's end scales with the verdict's: one verdict
    // bound plus 30 s where the bound is 60 s. It holds where the healthy
    // devices' own work is short beside it, as with fast sending; under the
    // system's timing (scaled down here) 400 rows take longer themselves.
    pacing.verdictTimeoutMs = 5000 * modem::Pacing::kTestTimeScale;
    const bool fast = GetParam().pacing == &test::FastJobPacing;
    const int endBoundMs = fast ? pacing.verdictTimeoutMs + pacing.verdictTimeoutMs / 2 : 120000;
    test::CSimDevices devices(4, pacing);
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    // The healthy modem answers a little slower, so the vanishing one surely
    // reaches its 150 messages.
    sim::SimFaults steady;
    steady.latencyMs = 2;
    devices.servers[0]->SetFaults(steady);
    sim::SimFaults stall;
    stall.stallAfterMessages = 3;
    stall.failBeforeVerdict = true;
    devices.servers[1]->SetFaults(stall);
    sim::SimFaults late;
    late.submitLatencyMs = 2 * pacing.verdictTimeoutMs; // long past the bound and the "AT" after it
    devices.servers[2]->SetFaults(late);
    sim::SimFaults vanish;
    vanish.vanishAfterMessages = 150;
    devices.servers[3]->SetFaults(vanish);
    options.RetryAttempts = 2;
    devices.setup.SentItemsStore = dir.filePath("SentItem.kavri");
    devices.setup.StoreLocks = &locks;
    const QList<messages::RecipientRow> rows = Numbers(400);
    CSendJob job(devices.state, options, devices.setup);
    job.Start(rows);
    ASSERT_TRUE(job.Wait(endBoundMs)) << "the job did not end within the bound";

    for (const auto &[number, count] : devices.Taken())
        EXPECT_EQ(count, 1) << number.toStdString() << " taken more than once";
    const std::map<QString, int> accepted = devices.Accepted();
    for (const StatusRow &row : job.List().Rows()) {
        EXPECT_TRUE(IsFinal(row)) << row.Number.toStdString();
        if (accepted.count(row.Number))
            EXPECT_TRUE(row.Outcome == SendOutcome::Sent || row.Outcome == SendOutcome::Unknown)
                << row.Number.toStdString() << ": " << row.Status.toStdString();
        if (row.Outcome == SendOutcome::Sent)
            EXPECT_EQ(accepted.count(row.Number), 1u) << row.Number.toStdString();
    }
    const JobSummary summary = job.Summary();
    EXPECT_EQ(summary.unknown, 2) << "the stalled and the late modem's last messages";
    EXPECT_EQ(summary.sent, 398);
    EXPECT_EQ(summary.failed + summary.partly + summary.unsent + summary.stopped, 0);
    ASSERT_EQ(summary.departures.size(), 3) << summary.departures.join('\n').toStdString();
    for (const int faulty : {1, 2, 3})
        EXPECT_EQ(summary.departures.filter(QStringLiteral("COM%1 - ").arg(400 + faulty)).size(), 1) << faulty;
    EXPECT_EQ(devices.servers[3]->Submissions().size(), 150);
    ExpectSound(job, accepted, false);
}

// The check of the devices before a job: a port that opens but does not
// answer "AT" (a modem that stopped listening, a port that is no modem's
// command port) is left out with the reason.
TEST_P(ReliabilityTest, DevicesThatDoNotAnswerAreLeftOutAtTheStart)
{
    test::CSimDevices devices(3, GetParam().pacing());
    ASSERT_TRUE(devices.ok()) << devices.error.toStdString();
    for (auto &sender : devices.senders)
        sender->Close(); // the job's own devices open them below
    sim::SimFaults silent;
    silent.silent = true;
    devices.servers[1]->SetFaults(silent);
    sim::SimFaults chatty;
    chatty.chattyEveryMs = 20;
    devices.servers[2]->SetFaults(chatty);
    CJobDevices job(devices.opener.get(), GetParam().pacing(), false, devices.environment);
    const ProbeOutcome outcome = job.Open(devices.setup.Devices);
    EXPECT_EQ(outcome.kind, ProbeOutcome::Kind::SomeFailed);
    ASSERT_EQ(outcome.opened.size(), 1u);
    EXPECT_EQ(outcome.opened[0].PortNumber, 400);
    ASSERT_EQ(outcome.failures.size(), 2);
    EXPECT_TRUE(outcome.failures[0].startsWith("COM401: the device does not answer (")) << outcome.failures[0].toStdString();
    EXPECT_TRUE(outcome.failures[1].startsWith("COM402: the device does not answer (")) << outcome.failures[1].toStdString();
    EXPECT_EQ(job.SendersFor(outcome.opened).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Presets, ReliabilityTest,
                         ::testing::Values(Preset{"fast", &test::FastJobPacing}, Preset{"paced", &test::SlowJobPacing}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
