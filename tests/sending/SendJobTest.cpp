// The job over scripted devices: passes, retries, duplicates, exclusions,
// quotas, pauses and Stop, with the sent items store checked after each.

#include "settings/MainOptions.h"
#include "modem/CSMSException.h"
#include "records/SentItems.h"
#include "storage/StoreFile.h"
#include "sending/RowRules.h"
#include "sending/SendJob.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

using namespace velmo;
using namespace velmo::sending;

namespace {

// A device that accepts or refuses each message as the test says and
// remembers what it was given.
class CScriptedSender : public CRowSender {
public:
    using Verdict = std::function<QString(const modem::OutgoingSms &, int attempt)>; // "" accepts
    explicit CScriptedSender(std::function<void(const QString &, bool)> log) : m_log(std::move(log)) {}
    Verdict verdict;
    std::function<void(const modem::OutgoingSms &)> beforeAnswer;
    void Send(const modem::OutgoingSms &sms) override
    {
        if (beforeAnswer)
            beforeAnswer(sms);
        const QString error = verdict ? verdict(sms, 0) : QString();
        m_log(sms.Number, error.isEmpty());
        if (!error.isEmpty())
            throw modem::CSMSException::ModemError(error);
    }

private:
    std::function<void(const QString &, bool)> m_log;
};

class SendJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // `devices` scripted devices COM7, COM8, ...
    void MakeDevices(int devices)
    {
        for (int i = 0; i < devices; ++i) {
            const int port = 7 + i;
            senders.push_back(std::make_unique<CScriptedSender>([this, port](const QString &number, bool ok) {
                {
                    std::lock_guard lock(mutex);
                    attempts[number]++;
                    if (ok)
                        accepted[number]++;
                    order.push_back({port, number});
                }
                logged.notify_all();
            }));
            DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = port;
            device.SmsMode = 1;
            device.DeviceLabel = QStringLiteral("COM%1 - Scripted modem").arg(port);
            setup.Devices.push_back(device);
            setup.Senders.push_back(senders.back().get());
        }
    }

    void Run(const QList<messages::RecipientRow> &rows)
    {
        setup.SentItemsStore = dir.filePath("SentItem.kavri");
        setup.StoreLocks = &locks;
        job = std::make_unique<CSendJob>(state, options, setup);
        job->Start(rows);
        ASSERT_TRUE(job->Wait(60000)) << "the job did not end";
    }

    static QList<messages::RecipientRow> Numbers(int count, const QString &prefix = "+4477009")
    {
        QList<messages::RecipientRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({prefix + QString::number(10000 + i), QStringLiteral("Hello %1").arg(i)});
        return rows;
    }

    QList<records::SentItemRecord> SentItems()
    {
        return records::LoadSentItems(locks, setup.SentItemsStore).rows;
    }

    // Every row ended in exactly one end state.
    void ExpectEveryRowFinal()
    {
        for (const StatusRow &row : job->List().Rows()) {
            const QString status = row.Status;
            const bool final = status == "Message sent successfully." || status.startsWith("Error : ")
                               || status == "Skipped." || status == "Excluded." || status == "Stopped";
            EXPECT_TRUE(final) << row.Number.toStdString() << " " << status.toStdString();
            EXPECT_FALSE(row.CurrentStatus.contains("Wait to dispatch")) << row.Number.toStdString();
            EXPECT_NE(row.UseStatus, "Sending...") << row.Number.toStdString();
        }
    }

    QTemporaryDir dir;
    storage::CStoreLocks locks;
    CSendingState state;
    settings::CMainOptions options;
    SendJobSetup setup;
    std::vector<std::unique_ptr<CScriptedSender>> senders;
    std::unique_ptr<CSendJob> job;
    std::mutex mutex;
    std::condition_variable logged; // a message was handed to a device
    std::map<QString, int> attempts, accepted;
    std::vector<std::pair<int, QString>> order;
};

TEST_F(SendJobTest, TwoDevicesFiveRowsEachSentOnce)
{
    MakeDevices(2);
    Run(Numbers(5));
    for (const auto &[number, count] : attempts)
        EXPECT_EQ(count, 1) << number.toStdString();
    EXPECT_EQ(attempts.size(), 5u);
    EXPECT_EQ(job->ProgressText(), "5 / 5 Message or 100.00%");
    for (const StatusRow &row : job->List().Rows()) {
        EXPECT_EQ(row.Status, "Message sent successfully.");
        EXPECT_EQ(row.UseStatus, "Done");
        EXPECT_EQ(row.CurrentStatus, QStringLiteral("Done (COM%1 - Scripted modem)").arg(row.UsePort));
        EXPECT_EQ(row.SentItem, "1");
    }
    EXPECT_EQ(SentItems().size(), 5);
    EXPECT_FALSE(state.SendingActive.load());
    // The second device begins at the second row.
    for (const auto &[port, number] : order)
        if (port == 8) {
            EXPECT_NE(number, "+447700910000");
            break;
        }
}

TEST_F(SendJobTest, AllSucceedWithRetriesFinishesAfterOnePass)
{
    options.RetryAttempts = 3;
    MakeDevices(2);
    Run(Numbers(6));
    EXPECT_EQ(job->PassesRun(), 1);
    EXPECT_TRUE(job->Summary().AllSent());
}

TEST_F(SendJobTest, AlwaysFailingNumberRetriedAndRecordedOnceWithLastError)
{
    options.RetryAttempts = 2;
    MakeDevices(2);
    for (auto &sender : senders)
        sender->verdict = [](const modem::OutgoingSms &sms, int) {
            return sms.Number == "+447700910002" ? QStringLiteral("+CMS ERROR: 330") : QString();
        };
    Run(Numbers(5));
    const StatusRow row = job->List().Row(2);
    EXPECT_EQ(row.Retry, "2");
    EXPECT_EQ(row.Status, "Error : +CMS ERROR: 330");
    EXPECT_TRUE(row.CurrentStatus.startsWith("Done (COM")) << row.CurrentStatus.toStdString();
    EXPECT_EQ(attempts["+447700910002"], 3);
    const auto items = SentItems();
    EXPECT_EQ(items.size(), 5);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto &r) { return r.Number == "+447700910002"; }), 1);
    EXPECT_EQ(job->PassesRun(), 3);
    ExpectEveryRowFinal();
}

TEST_F(SendJobTest, ErrorWithoutRetriesIsDoneAndRecorded)
{
    MakeDevices(1);
    senders[0]->verdict = [](const modem::OutgoingSms &, int) { return QStringLiteral("No answer from the modem."); };
    Run(Numbers(2));
    for (const StatusRow &row : job->List().Rows()) {
        EXPECT_EQ(row.Status, "Error : +CMS ERROR: 500");
        EXPECT_EQ(row.CurrentStatus, "Done (COM7 - Scripted modem)");
    }
    ASSERT_EQ(SentItems().size(), 2);
    EXPECT_EQ(SentItems()[0].Status, "Error : +CMS ERROR: 500");
}

// Records the store refuses are never lost silently: each row is tried once
// (the close-out does not try it again) and counted in the summary, whether
// the store was unwritable from the start or became so during the job.
TEST_F(SendJobTest, RecordsTheStoreRefusesAreCountedOnce)
{
    struct Case {
        const char *name;
        int breakAfter; // messages handed over before the store turns into a folder; 0: from the start
        int notWritten;
    };
    // The refused row is recorded at the end of the last pass, after the break.
    for (const Case &c : {Case{"a folder from the start", 0, 6}, Case{"a folder after three messages", 3, 4}}) {
        SCOPED_TRACE(c.name);
        senders.clear();
        setup = SendJobSetup();
        attempts.clear();
        order.clear();
        options.RetryAttempts = 1;
        MakeDevices(1);
        const QString store = dir.filePath("SentItem.kavri");
        QFile::remove(store + ".before");
        QDir(store).removeRecursively();
        if (c.breakAfter == 0) {
            ASSERT_TRUE(QDir().mkpath(store));
        }
        int handed = 0;
        senders[0]->verdict = [&](const modem::OutgoingSms &sms, int) {
            if (++handed == c.breakAfter + 1 && c.breakAfter > 0) {
                EXPECT_TRUE(QFile::rename(store, store + ".before"));
                EXPECT_TRUE(QDir().mkpath(store));
            }
            // One number is always refused, so the close-out has a row to record.
            return sms.Number == "+447700910001" ? QStringLiteral("+CMS ERROR: 330") : QString();
        };
        Run(Numbers(6));
        const JobSummary summary = job->Summary();
        EXPECT_EQ(summary.recordsNotWritten, c.notWritten);
        int marked = 0;
        for (const StatusRow &row : job->List().Rows())
            marked += row.SentItem == QLatin1String(kSentItemNotWritten);
        EXPECT_EQ(marked, c.notWritten);
        EXPECT_EQ(records::LoadSentItems(locks, store + ".before").rows.size(), 6 - c.notWritten);
        EXPECT_EQ(summary.sent, 5);
        QDir(store).removeRecursively();
        job.reset();
    }
}

// A message refused part-way fails its row and goes to the retry pass, where
// another device takes it: every number is accepted exactly once.
TEST_F(SendJobTest, RefusedMessagesGoToOtherDevicesInRetryPass)
{
    options.RetryAttempts = 3;
    MakeDevices(2);
    senders[0]->verdict = [this](const modem::OutgoingSms &sms, int) {
        // Each number's first attempt on this device is refused part-way.
        std::lock_guard lock(mutex);
        return attempts[sms.Number] == 0 ? QStringLiteral("+CMS ERROR: 38") : QString();
    };
    Run(Numbers(40));
    for (const auto &row : Numbers(40))
        EXPECT_EQ(accepted[row.Number], 1) << row.Number.toStdString();
    EXPECT_TRUE(job->Summary().AllSent());
    EXPECT_EQ(SentItems().size(), 40);
}

TEST_F(SendJobTest, DuplicatesAndExclusionsTogether)
{
    options.SkipDuplicates = true;
    options.UseExclusion = true;
    setup.Exclusions = {"+447700900002"};
    MakeDevices(2);
    const QList<messages::RecipientRow> rows = {
        {"+447700900001", "a"}, {"+447700900002", "b"}, {"+447700900001", "c"},
        {"+447700900002", "d"}, {"+447700900003", "e"}, {"+447700900001", "f"}};
    Run(rows);
    const QStringList expected = {"Message sent successfully.", "Excluded.", "Skipped.", "Excluded.",
                                  "Message sent successfully.", "Skipped."};
    // Only the rows a modem handled read "Done (device)".
    const QStringList current = {"Done (COM", "Not sent (excluded)", "Not sent (duplicate)", "Not sent (excluded)",
                                 "Done (COM", "Not sent (duplicate)"};
    for (int i = 0; i < rows.size(); ++i) {
        const StatusRow row = job->List().Row(i);
        EXPECT_EQ(row.Status, expected[i]) << i;
        EXPECT_TRUE(row.CurrentStatus.startsWith(current[i])) << i << " " << row.CurrentStatus.toStdString();
    }
    EXPECT_EQ(attempts.size(), 2u);
    EXPECT_EQ(SentItems().size(), 2) << "skipped and excluded rows are never recorded";
    EXPECT_EQ(job->ProgressText(), "6 / 6 Message or 100.00%");
}

TEST_F(SendJobTest, ManualQuotaRetiresDevice)
{
    options.UseQuota = true;
    MakeDevices(2);
    setup.Devices[0].QuotaType = "M";
    setup.Devices[0].Quota = 3;
    setup.Devices[1].QuotaType = "A";
    setup.Devices[1].Quota = 10;
    // The unlimited device answers only once the limited one has had its
    // three, so the limited one would take more if its quota let it.
    senders[1]->beforeAnswer = [this](const modem::OutgoingSms &) {
        std::unique_lock lock(mutex);
        logged.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::count_if(order.begin(), order.end(), [](const auto &o) { return o.first == 7; }) >= 3;
        });
    };
    Run(Numbers(10));
    int byCom7 = 0;
    for (const auto &[port, number] : order)
        byCom7 += port == 7;
    EXPECT_EQ(byCom7, 3);
    EXPECT_TRUE(job->Summary().AllSent());
    EXPECT_EQ(job->DevicesLeft(), QStringList{"COM8 - Scripted modem"});
}

TEST_F(SendJobTest, ManualQuotasBelowTheRowsLeaveRowsStopped)
{
    options.UseQuota = true;
    options.RetryAttempts = 2;
    MakeDevices(2);
    setup.Devices[0].QuotaType = setup.Devices[1].QuotaType = "M";
    setup.Devices[0].Quota = 3;
    setup.Devices[1].Quota = 4;
    Run(Numbers(10));
    const JobSummary summary = job->Summary();
    EXPECT_EQ(summary.sent, 7);
    EXPECT_EQ(summary.stopped, 3);
    EXPECT_EQ(SentItems().size(), 7);
    ExpectEveryRowFinal();
}

TEST_F(SendJobTest, SmsModeOtherThanPduOrTextSendsNothing)
{
    MakeDevices(1);
    CModemRowSender modem(nullptr, modem::Pacing::ForTests(), 7, 3, false, {});
    setup.Senders[0] = &modem;
    Run(Numbers(3));
    EXPECT_TRUE(attempts.empty());
    for (const StatusRow &row : job->List().Rows())
        EXPECT_EQ(row.Status, "Error : +CMS ERROR: 500");
}

// Count "2", duration "10 Seconds" on a clock running 100 times fast: one
// device pauses after rows 2 and 4, never after the last row.
TEST_F(SendJobTest, DelayedDeliveryPausesAfterEveryCount)
{
    options.PauseEvery = 2;
    options.PauseSeconds = 10;
    setup.Clock = CJobClock(0.01);
    MakeDevices(1);
    std::vector<int> pausesBefore; // pauses made before each row was sent
    senders[0]->beforeAnswer = [&](const modem::OutgoingSms &) { pausesBefore.push_back(state.PausesTaken.load()); };
    Run(Numbers(5));
    EXPECT_EQ(pausesBefore, (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(state.PausesTaken.load(), 2) << "no pause after the last row";
    EXPECT_TRUE(job->Summary().AllSent());
}

TEST_F(SendJobTest, OtherDevicesWaitWhileAPauseRuns)
{
    options.PauseEvery = 3;
    options.PauseSeconds = 10;
    setup.Clock = CJobClock(0.005); // 50 ms pauses
    MakeDevices(3);
    std::atomic<int> sentWhilePaused{0};
    for (auto &sender : senders)
        sender->beforeAnswer = [&](const modem::OutgoingSms &) {
            // Another device's in-flight row may finish, but none starts.
            if (state.PauseActive.load() && state.PauseRemainingMs.load() < 9000)
                sentWhilePaused++;
        };
    Run(Numbers(12));
    EXPECT_EQ(sentWhilePaused.load(), 0);
    EXPECT_TRUE(job->Summary().AllSent());
}

TEST_F(SendJobTest, StopDuringSendingKeepsTheMessageInFlight)
{
    MakeDevices(1);
    std::atomic<bool> stopNow{false};
    senders[0]->beforeAnswer = [&](const modem::OutgoingSms &sms) {
        if (sms.Number == "+447700910003") {
            job->StopJob();
            stopNow = true;
        }
    };
    Run(Numbers(8));
    ASSERT_TRUE(stopNow.load());
    const auto rows = job->List().Rows();
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(rows[std::size_t(i)].Status, "Message sent successfully.") << i;
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(rows[std::size_t(i)].UseStatus, "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].CurrentStatus, "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].Status, "Stopped") << i;
    }
    EXPECT_EQ(attempts.size(), 4u);
    EXPECT_EQ(SentItems().size(), 4);
    EXPECT_FALSE(job->Summary().AllSent());
}

TEST_F(SendJobTest, StopDuringAPauseEndsItAtOnce)
{
    options.PauseEvery = 1;
    options.PauseSeconds = 3600; // an hour, on the real clock
    MakeDevices(2);
    setup.SentItemsStore = dir.filePath("SentItem.kavri");
    setup.StoreLocks = &locks;
    job = std::make_unique<CSendJob>(state, options, setup);
    job->Start(Numbers(20));
    for (int i = 0; i < 5000 && !state.PauseActive.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(state.PauseActive.load());
    EXPECT_TRUE(job->CurrentPauseText().startsWith("Pausing the process for ")) << job->CurrentPauseText().toStdString();
    std::size_t before;
    {
        std::lock_guard lock(mutex);
        before = order.size();
    }
    job->StopJob();
    ASSERT_TRUE(job->Wait(5000)) << "the pause held the job after Stop";
    EXPECT_LE(order.size(), before + 1) << "rows were taken after the stop";
    ExpectEveryRowFinal();
    EXPECT_EQ(job->CurrentPauseText(), "");
}

} // namespace
