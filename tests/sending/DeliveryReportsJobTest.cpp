// Delivery reports end to end: jobs that ask for them, sent through
// simulated modems over real pseudo-terminals whose network reports back.
// What the job store ends with is checked against what each simulator's
// network decided for each message it accepted: two modems giving the same
// references (wrapping past 255), one naming recipients in their national
// form, long messages delivered only when every part is, reports that stay
// pending or come pending first.

#include "SimDevices.h"
#include "sending/DeliveryReports.h"
#include "sending/JournaledJob.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace velmo;
using namespace velmo::sending;

namespace {

using D = DeliveryOutcome;
using R = sim::SimReportOutcome;

sim::SimProfile WrappingProfile()
{
    sim::SimProfile profile = sim::SimProfile::Default();
    profile.firstReference = 250; // the references wrap within the job
    return profile;
}

// How many reports a network outcome makes, and what the row's part becomes.
int ReportsOf(R outcome)
{
    return outcome == R::PendingThenDelivered || outcome == R::PendingThenFailed ? 2 : outcome == R::NoReport ? 0 : 1;
}

struct ReportsJob {
    explicit ReportsJob(int modems, const sim::SimProfile &profile = sim::SimProfile::Default())
        : devices(modems, test::FastJobPacing(), {}, profile)
    {
        options.DeliveryReports = true;
        devices.environment.options = &options;
        // The senders copied the environment when they were made: made again with the options.
        for (std::size_t i = 0; i < devices.senders.size() && devices.ok(); ++i) {
            devices.senders[i]->Close();
            devices.senders[i] = std::make_unique<CModemRowSender>(devices.opener.get(), test::FastJobPacing(),
                                                                   unsigned(400 + i), 1, false, devices.environment);
            devices.error = devices.senders[i]->Open();
            devices.setup.Senders[i] = devices.senders[i].get();
        }
    }
    // Sends `rows` as one job that asks for reports; true when every row was sent.
    bool Send(const QList<messages::RecipientRow> &rows)
    {
        QString error;
        store = CSqliteJobStore::Open(dir.filePath("Jobs.db"), &error);
        if (!store)
            return false;
        JobHeader header;
        header.created = QDateTime::currentDateTime();
        header.origin = QStringLiteral("test");
        header.message = StoredMessageOf(options, false);
        journaled = CJournaledJob::Create(*store, header, rows, &error);
        if (!journaled)
            return false;
        SendJobSetup setup = devices.setup;
        setup.Journal = &journaled->Journal();
        job = std::make_unique<CSendJob>(devices.state, options, setup);
        job->Start(rows);
        return job->Wait(60000 * modem::Pacing::kTestTimeScale) && job->Summary().sent == int(rows.size());
    }
    // Waits until modem `m`'s network has made `reports` reports.
    bool WaitForReports(std::size_t m, int reports)
    {
        return devices.servers[m]->WaitFor([&](const sim::CSimModem &modem) { return modem.Reports().size() >= reports; },
                                           10000 * modem::Pacing::kTestTimeScale);
    }
    // Ends the job: it hears what its modems said since their last read.
    bool End()
    {
        job.reset();
        return journaled->Journal().Flush();
    }
    std::map<QString, D> ByNumber()
    {
        std::map<QString, D> byNumber;
        for (const JobRowRecord &row : store->LoadRows(journaled->Id(), nullptr))
            byNumber[row.number] = row.delivery;
        return byNumber;
    }
    // Modem `m`'s accepted destinations, each once, in order.
    QStringList SentBy(std::size_t m) const
    {
        QStringList numbers;
        for (const sim::SimSubmission &s : devices.servers[m]->Submissions())
            if (s.accepted && !numbers.contains(s.destination))
                numbers << s.destination;
        return numbers;
    }

    test::CSimDevices devices;
    settings::CMainOptions options;
    QTemporaryDir dir;
    std::unique_ptr<CSqliteJobStore> store;
    std::unique_ptr<CJournaledJob> journaled;
    std::unique_ptr<CSendJob> job;
};

} // namespace

// Two modems with the same references, wrapping past 255; the same number
// fails on one and is delivered (after a pending report) on the other, so a
// report put on a row of the wrong device would show; the second modem's
// network names recipients nationally. Every row ends as the network of the
// modem that sent it said.
TEST(DeliveryReportsJobTest, ReportsReachTheRowsOfTheirOwnDevice)
{
    ReportsJob t(2, WrappingProfile());
    ASSERT_TRUE(t.devices.ok()) << t.devices.error.toStdString();
    const QList<messages::RecipientRow> rows = test::NumberedRows(16, 9001000);
    const auto outcomeOn = [&](std::size_t m, const QString &number) {
        const bool failsHere = (number.right(1).toInt() % 3 == 0) == (m == 0);
        return failsHere ? R::Failed : R::PendingThenDelivered;
    };
    for (std::size_t m = 0; m < t.devices.servers.size(); ++m) {
        sim::SimNetwork network;
        network.reportAfterMs = 15;
        if (m == 1) {
            network.country = QStringLiteral("44");
            network.nationalPrefix = QStringLiteral("0");
        }
        for (const messages::RecipientRow &row : rows)
            network.reportForNumber[row.Number] = outcomeOn(m, row.Number);
        t.devices.servers[m]->SetNetwork(network);
    }
    ASSERT_TRUE(t.Send(rows));
    std::map<QString, D> expected;
    for (std::size_t m = 0; m < t.devices.servers.size(); ++m) {
        int reports = 0;
        for (const QString &number : t.SentBy(m)) {
            expected[number] = outcomeOn(m, number) == R::Failed ? D::NotDelivered : D::Delivered;
            reports += ReportsOf(outcomeOn(m, number));
        }
        ASSERT_TRUE(t.WaitForReports(m, reports)) << m;
    }
    ASSERT_EQ(expected.size(), std::size_t(rows.size()));
    ASSERT_TRUE(t.End());
    EXPECT_EQ(t.ByNumber(), expected);
}

// One modem: a long message with a part lost is not delivered; a long one
// whose parts came pending first is delivered once all are; one that stays
// pending says so; a short one is delivered.
TEST(DeliveryReportsJobTest, LongMessagesAreDeliveredOnlyWhenEveryPartIs)
{
    ReportsJob t(1);
    ASSERT_TRUE(t.devices.ok()) << t.devices.error.toStdString();
    const QString longText = QString(300, QLatin1Char('x')); // two parts
    const QList<messages::RecipientRow> rows = {{QStringLiteral("+447700900301"), longText},
                                                {QStringLiteral("+447700900302"), longText},
                                                {QStringLiteral("+447700900303"), QStringLiteral("short")},
                                                {QStringLiteral("+447700900304"), QStringLiteral("short")}};
    sim::SimNetwork network;
    network.reportAfterMs = 15;
    network.reportForMessage[2] = R::Failed; // the second part of the first message
    network.reportForNumber[rows[1].Number] = R::PendingThenDelivered;
    network.reportForNumber[rows[2].Number] = R::Pending;
    t.devices.servers[0]->SetNetwork(network);
    ASSERT_TRUE(t.Send(rows));
    ASSERT_EQ(t.SentBy(0), (QStringList{rows[0].Number, rows[1].Number, rows[2].Number, rows[3].Number}));
    ASSERT_TRUE(t.WaitForReports(0, 2 + 2 * 2 + 1 + 1));
    ASSERT_TRUE(t.End());
    EXPECT_EQ(t.ByNumber(), (std::map<QString, D>{{rows[0].Number, D::NotDelivered},
                                                  {rows[1].Number, D::Delivered},
                                                  {rows[2].Number, D::Pending},
                                                  {rows[3].Number, D::Delivered}}));
}
