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
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <optional>
#include <thread>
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
    // Any other end of a message: what it raises, or nothing.
    using Failure = std::function<std::optional<modem::CSMSException>(const modem::OutgoingSms &)>;
    explicit CScriptedSender(std::function<void(const QString &, bool)> log) : m_log(std::move(log)) {}
    Verdict verdict;
    Failure failure;
    std::function<void(const modem::OutgoingSms &)> beforeAnswer;
    std::function<QString()> ready; // the answer to CheckReady; ready when unset
    std::atomic<int> readyChecks{0};
    std::atomic<int> references{0};
    int Send(const modem::OutgoingSms &sms, modem::SendReceipt &receipt) override
    {
        if (beforeAnswer)
            beforeAnswer(sms);
        if (failure) {
            if (const std::optional<modem::CSMSException> raised = failure(sms)) {
                m_log(sms.Number, false);
                throw *raised;
            }
        }
        const QString error = verdict ? verdict(sms, 0) : QString();
        m_log(sms.Number, error.isEmpty());
        if (!error.isEmpty())
            throw modem::CSMSException::ModemError(error);
        receipt.references.push_back(int(++references % 256));
        return 1;
    }
    QString CheckReady() override
    {
        ++readyChecks;
        return ready ? ready() : QString();
    }

private:
    std::function<void(const QString &, bool)> m_log;
};

// `fast` sends nothing until `slow` has been asked "AT" `count` times, so
// the scripted devices' instant answers cannot leave `slow` without a row.
void WaitForReadyChecks(CScriptedSender &fast, CScriptedSender &slow, int count)
{
    fast.beforeAnswer = [&slow, count](const modem::OutgoingSms &) {
        for (int i = 0; i < 10000 && slow.readyChecks.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

modem::CSMSException NoVerdict()
{
    return modem::CSMSException::Failure(modem::CSMSException::Kind::NoVerdict,
                                         QString::fromLatin1(modem::kNoVerdictText));
}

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
            EXPECT_NE(row.Outcome, SendOutcome::None) << row.Number.toStdString() << " " << status.toStdString();
            const QString detail = status.startsWith("Error : ") ? status.mid(8) : status;
            EXPECT_EQ(status, OutcomeText(row.Outcome, detail)) << "the text is the outcome's";
            EXPECT_TRUE(row.Stage == RowStage::Done || row.Stage == RowStage::Stopped) << row.Number.toStdString();
            EXPECT_FALSE(row.Cell(kCurrentStatusColumn).contains("Wait to dispatch")) << row.Number.toStdString();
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
        EXPECT_EQ(row.Cell(kUseStatusColumn), "Done");
        EXPECT_EQ(row.Cell(kCurrentStatusColumn), QStringLiteral("Done (COM%1 - Scripted modem)").arg(row.Port));
        EXPECT_EQ(row.Cell(kSentItemColumn), "1");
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
    EXPECT_EQ(row.Retries, 2);
    EXPECT_EQ(row.Status, "Error : +CMS ERROR: 330");
    EXPECT_TRUE(row.Cell(kCurrentStatusColumn).startsWith("Done (COM")) << row.Cell(kCurrentStatusColumn).toStdString();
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
    senders[0]->verdict = [](const modem::OutgoingSms &, int) { return QStringLiteral("Unidentified subscriber"); };
    Run(Numbers(2));
    for (const StatusRow &row : job->List().Rows()) {
        // The modem's own words: no code is made up for an error without one.
        EXPECT_EQ(row.Status, "Error : Unidentified subscriber");
        EXPECT_EQ(row.Outcome, SendOutcome::Refused);
        EXPECT_EQ(row.Cell(kCurrentStatusColumn), "Done (COM7 - Scripted modem)");
    }
    ASSERT_EQ(SentItems().size(), 2);
    EXPECT_EQ(SentItems()[0].Status, "Error : Unidentified subscriber");
    // The record keeps the outcome as a type, and the device and time of sending.
    EXPECT_EQ(SentItems()[0].Outcome, records::SentItemOutcome::Failed);
    EXPECT_EQ(SentItems()[0].Port, 7);
    EXPECT_TRUE(SentItems()[0].Time.isValid());
}

// Every way a message can end keeps its own words in the row, the record
// and the summary; none is taken for another.
TEST_F(SendJobTest, EveryOutcomeKeepsItsOwnWords)
{
    using Kind = modem::CSMSException::Kind;
    MakeDevices(1);
    const std::map<QString, modem::CSMSException> raised = {
        {"+447700910000", modem::CSMSException::ModemError("+CMS ERROR: 330")},
        {"+447700910001", modem::CSMSException::Failure(Kind::Unsupported, "SMS mode 3 is not supported")},
        {"+447700910002", modem::CSMSException::ModemError("+CMS ERROR: 38").InPart(2, 3)},
        {"+447700910003", NoVerdict()},
        {"+447700910004", modem::CSMSException::SystemError(EIO)},
    };
    senders[0]->failure = [&](const modem::OutgoingSms &sms) -> std::optional<modem::CSMSException> {
        const auto found = raised.find(sms.Number);
        if (found == raised.end())
            return std::nullopt;
        return found->second;
    };
    // The lost line takes the device out of the job: the last rows are not sent.
    const struct {
        SendOutcome outcome;
        const char *status;
    } expected[] = {
        {SendOutcome::Refused, "Error : +CMS ERROR: 330"},
        {SendOutcome::Failed, "Error : SMS mode 3 is not supported"},
        {SendOutcome::PartlySent, "Error : Refused after 1 of 3 parts: +CMS ERROR: 38"},
        {SendOutcome::Unknown, "No answer from the modem: may have been sent"},
        {SendOutcome::Failed, "Error : Line lost: Input/output error"},
        {SendOutcome::NotSent, "Not sent: no device was left to send it"},
        {SendOutcome::NotSent, "Not sent: no device was left to send it"},
    };
    Run(Numbers(7));
    for (int i = 0; i < 7; ++i) {
        const StatusRow row = job->List().Row(i);
        EXPECT_EQ(row.Outcome, expected[i].outcome) << i;
        EXPECT_EQ(row.Status, expected[i].status) << i;
    }
    const JobSummary summary = job->Summary();
    EXPECT_EQ(summary.failed, 3);
    EXPECT_EQ(summary.unknown, 1);
    EXPECT_EQ(summary.partly, 1);
    EXPECT_EQ(summary.partsSent, 1) << "one part of the partly sent message";
    EXPECT_EQ(summary.unsent, 2);
    EXPECT_EQ(summary.stopped, 0);
    ASSERT_EQ(summary.departures.size(), 1);
    EXPECT_EQ(summary.departures[0], "COM7 - Scripted modem left the job: its line was lost (Input/output error)");
    ExpectEveryRowFinal();
    QStringList recorded;
    for (const auto &record : SentItems())
        recorded << record.Status;
    EXPECT_EQ(recorded, (QStringList{"Error : +CMS ERROR: 330", "Error : SMS mode 3 is not supported",
                                     "Error : Refused after 1 of 3 parts: +CMS ERROR: 38",
                                     "No answer from the modem: may have been sent",
                                     "Error : Line lost: Input/output error"}))
        << "rows never handed to a modem are not recorded";
}

// A message without a verdict may have gone out: the retry passes leave it
// alone, unless the user prefers a duplicate to a gap.
TEST_F(SendJobTest, UnknownRowsAreResentOnlyWhenAsked)
{
    for (const bool resend : {false, true}) {
        SCOPED_TRACE(resend);
        attempts.clear();
        accepted.clear();
        order.clear();
        senders.clear();
        setup = SendJobSetup();
        options.RetryAttempts = 2;
        options.ResendUnknown = resend;
        MakeDevices(2);
        // COM7 gives no verdict on the first message it gets, then works.
        std::atomic<bool> first{true};
        senders[0]->failure = [&](const modem::OutgoingSms &) -> std::optional<modem::CSMSException> {
            if (first.exchange(false))
                return NoVerdict();
            return std::nullopt;
        };
        WaitForReadyChecks(*senders[1], *senders[0], 1);
        Run(Numbers(10));
        QString unknownNumber;
        for (const auto &[number, count] : attempts)
            if (count > 1 || accepted[number] == 0)
                unknownNumber = number;
        ASSERT_FALSE(unknownNumber.isEmpty());
        EXPECT_EQ(attempts[unknownNumber], resend ? 2 : 1);
        const JobSummary summary = job->Summary();
        EXPECT_EQ(summary.unknown, resend ? 0 : 1);
        EXPECT_EQ(summary.sent, resend ? 10 : 9);
        EXPECT_EQ(senders[0]->readyChecks.load(), 1) << "the device is asked \"AT\" after a message without a verdict";
        EXPECT_TRUE(summary.departures.isEmpty()) << "one message without a verdict, and it answered";
        if (resend) {
            // Given to the other device in the retry pass.
            EXPECT_EQ(order.back(), (std::pair<int, QString>(8, unknownNumber)));
        }
        ExpectEveryRowFinal();
        job.reset();
    }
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
            marked += row.Record == RowRecord::NotWritten;
        EXPECT_EQ(marked, c.notWritten);
        EXPECT_EQ(records::LoadSentItems(locks, store + ".before").rows.size(), 6 - c.notWritten);
        EXPECT_EQ(summary.sent, 5);
        QDir(store).removeRecursively();
        job.reset();
    }
}

// A device that gives no verdict and then does not answer "AT" leaves at
// once; one that answers leaves after its second message without a verdict.
TEST_F(SendJobTest, SilentDevicesLeaveTheJob)
{
    for (const bool answersAt : {false, true}) {
        SCOPED_TRACE(answersAt);
        attempts.clear();
        accepted.clear();
        order.clear();
        senders.clear();
        setup = SendJobSetup();
        options.RetryAttempts = 2;
        MakeDevices(2);
        senders[0]->failure = [](const modem::OutgoingSms &) { return std::optional(NoVerdict()); };
        senders[0]->ready = [answersAt] { return answersAt ? QString() : QStringLiteral("no answer to \"AT\""); };
        WaitForReadyChecks(*senders[1], *senders[0], answersAt ? 2 : 1);
        Run(Numbers(30));
        int byCom7 = 0;
        for (const auto &[port, number] : order)
            byCom7 += port == 7;
        EXPECT_EQ(byCom7, answersAt ? 2 : 1);
        const JobSummary summary = job->Summary();
        EXPECT_EQ(summary.unknown, byCom7);
        EXPECT_EQ(summary.sent, 30 - byCom7);
        ASSERT_EQ(summary.departures.size(), 1);
        EXPECT_EQ(summary.departures[0],
                  answersAt ? QStringLiteral("COM7 - Scripted modem left the job: it gave no verdict on two messages")
                            : QStringLiteral("COM7 - Scripted modem left the job: it did not answer \"AT\" after a "
                                             "message without a verdict (no answer to \"AT\")"));
        EXPECT_EQ(job->DevicesLeft(), QStringList{"COM8 - Scripted modem"});
        ExpectEveryRowFinal();
        job.reset();
    }
}

// A second stop stops waiting for the message on its way: it is reported
// unknown at once, and what the device says later changes nothing.
TEST_F(SendJobTest, AbandonReportsTheMessageInFlightUnknown)
{
    MakeDevices(1);
    std::mutex gate;
    std::condition_variable opened;
    bool release = false, inFlight = false;
    const auto open = [&] {
        {
            std::lock_guard lock(gate);
            release = true;
        }
        opened.notify_all();
    };
    // Whatever happens below, the device is let go before the job is torn down.
    const std::unique_ptr<void, std::function<void(void *)>> letGo(&gate, [&](void *) { open(); });
    senders[0]->beforeAnswer = [&](const modem::OutgoingSms &sms) {
        if (sms.Number != "+447700910002")
            return;
        std::unique_lock lock(gate);
        inFlight = true;
        opened.notify_all();
        opened.wait(lock, [&] { return release; });
    };
    setup.SentItemsStore = dir.filePath("SentItem.kavri");
    setup.StoreLocks = &locks;
    job = std::make_unique<CSendJob>(state, options, setup);
    job->Start(Numbers(5));
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(opened.wait_for(lock, std::chrono::seconds(30), [&] { return inFlight; }));
    }
    job->StopJob();
    const JobSummary summary = job->Abandon();
    EXPECT_TRUE(job->Abandoned());
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(summary.unknown, 1);
    EXPECT_EQ(summary.stopped, 2);
    EXPECT_EQ(job->List().Row(2).Status, "Stopped before the modem answered: may have been sent");
    EXPECT_EQ(SentItems().size(), 3) << "the unknown row is on record";
    for (const records::SentItemRecord &record : SentItems())
        EXPECT_EQ(record.Outcome, record.Number == job->List().Row(2).Number ? records::SentItemOutcome::Unknown
                                                                             : records::SentItemOutcome::Sent)
            << record.Number.toStdString();
    open();
    ASSERT_TRUE(job->Wait(30000));
    EXPECT_EQ(job->List().Row(2).Outcome, SendOutcome::Unknown);
    EXPECT_EQ(job->Summary().unknown, 1);
    EXPECT_EQ(SentItems().size(), 3);
}

// A refused message fails its row and goes to the retry pass, where the
// other device takes it: every number is accepted exactly once, and never
// retried on the device that refused it while another one sends.
TEST_F(SendJobTest, RefusedMessagesGoToOtherDevicesInRetryPass)
{
    options.RetryAttempts = 3;
    MakeDevices(2);
    senders[0]->verdict = [this](const modem::OutgoingSms &sms, int) {
        // Each number's first attempt on this device is refused.
        std::lock_guard lock(mutex);
        return attempts[sms.Number] == 0 ? QStringLiteral("+CMS ERROR: 38") : QString();
    };
    Run(Numbers(40));
    for (const auto &row : Numbers(40))
        EXPECT_EQ(accepted[row.Number], 1) << row.Number.toStdString();
    EXPECT_TRUE(job->Summary().AllSent());
    EXPECT_EQ(SentItems().size(), 40);
    std::map<QString, int> firstPort;
    for (const auto &[port, number] : order) {
        if (firstPort.count(number))
            EXPECT_NE(port, firstPort[number]) << number.toStdString() << " retried on the device that refused it";
        else
            firstPort[number] = port;
    }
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
        EXPECT_TRUE(row.Cell(kCurrentStatusColumn).startsWith(current[i])) << i << " "
                                                                          << row.Cell(kCurrentStatusColumn).toStdString();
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
    // Not stopped by anyone: the job ran out of devices.
    EXPECT_EQ(summary.unsent, 3);
    EXPECT_EQ(summary.stopped, 0);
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
        EXPECT_EQ(row.Status, "Error : SMS mode 3 is not supported");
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
        EXPECT_EQ(rows[std::size_t(i)].Cell(kUseStatusColumn), "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].Cell(kCurrentStatusColumn), "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].Status, "Stopped") << i;
    }
    EXPECT_EQ(attempts.size(), 4u);
    EXPECT_EQ(SentItems().size(), 4);
    EXPECT_FALSE(job->Summary().AllSent());
}

// The stop reaches the modem layer before a taken row's first part: nothing
// of it went out, and it reads stopped like the rows never taken.
TEST_F(SendJobTest, StopSeenBeforeTheFirstPartLeavesTheRowStopped)
{
    MakeDevices(1);
    senders[0]->failure = [&](const modem::OutgoingSms &sms) -> std::optional<modem::CSMSException> {
        if (sms.Number != "+447700910002")
            return std::nullopt;
        job->StopJob();
        return modem::CSMSException::Failure(modem::CSMSException::Kind::Stopped, QStringLiteral("Stopped"));
    };
    Run(Numbers(5));
    const auto rows = job->List().Rows();
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(rows[std::size_t(i)].Outcome, SendOutcome::Stopped) << i;
        EXPECT_EQ(rows[std::size_t(i)].Cell(kUseStatusColumn), "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].Cell(kCurrentStatusColumn), "Stopped") << i;
        EXPECT_EQ(rows[std::size_t(i)].Status, "Stopped") << i;
    }
    EXPECT_EQ(SentItems().size(), 2) << "a stopped row is not on record";
    EXPECT_EQ(job->Summary().stopped, 3);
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
