// The one way a job is put together (window, velmo-cli, resume): a new job
// reaches the store only with the devices that opened, nothing is stored
// when none did, and a resumed job runs with its own settings, held by one
// process at a time.

#include "SimDevices.h"
#include "app/DataFolder.h"
#include "sending/JobAssembly.h"
#include "records/OptOut.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

// Recipient rows from the shared helper, numbered from 2000000; every test here draws its rows
// from this one call, so all of them share the same recipient numbers.
QList<messages::RecipientRow> Numbers(int count)
{
    return test::NumberedRows(count, 2000000);
}

// The label format matters: the first test expects the stored job header to list exactly these
// labels for the ports that opened, so changing the text changes what it must expect.
DeviceAssignment Device(int port)
{
    DeviceAssignment device;
    device.PortNumber = port;
    device.DeviceLabel = QStringLiteral("COM%1 - SimModem 1").arg(port);
    return device;
}

// Each test gets its own SQLite store in a fresh temporary folder, so jobs listed or loaded come
// only from that test; the same options object is handed to Begin and to the send jobs.
class JobAssemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        store = CSqliteJobStore::Open(dir.filePath("Jobs.db"), &error);
        ASSERT_TRUE(store) << error.toStdString();
        options.SaveSentItems = false;
    }

    // A resume of 0 asks for a new job from `rows`; any other value names a stored job to resume,
    // and the resume test then passes no rows. The request borrows the fixture's store, which must
    // outlive the assembly.
    JobRequest Request(const QList<messages::RecipientRow> &rows, qint64 resume = 0)
    {
        JobRequest request;
        request.origin = QStringLiteral("test");
        request.rows = rows;
        request.resume = resume;
        request.store = store.get();
        return request;
    }

    QTemporaryDir dir;
    std::unique_ptr<CSqliteJobStore> store;
    settings::CMainOptions options;
};

TEST_F(JobAssemblyTest, ANewJobIsStoredWithTheDevicesThatOpenedAndRuns)
{
    // Two simulated modems; COM499 names no port at all.
    test::CSimPorts sims(2);
    ASSERT_TRUE(sims.error.isEmpty()) << sims.error.toStdString();
    QString refusal;
    auto assembly = CJobAssembly::Begin(Request(Numbers(6)), options, &refusal);
    ASSERT_TRUE(assembly) << refusal.toStdString();
    EXPECT_FALSE(assembly->Resumed());

    // Port 499 has no simulated modem, so one of the three fails to open and the outcome is
    // SomeFailed, not AllFailed.
    const ProbeOutcome probe =
        assembly->OpenDevices({Device(400), Device(499), Device(401)}, true, sims.opener.get(), test::FastJobPacing(), false,
                              sims.environment);
    EXPECT_EQ(probe.kind, ProbeOutcome::Kind::SomeFailed);
    EXPECT_TRUE(store->ListJobs(nullptr).empty()) << "nothing is stored before the caller goes on";

    // Finish is what writes the job: only the two ports that opened appear in its header, and its
    // setup has one sender for each of them plus the journal.
    std::optional<ReadyJob> ready = assembly->Finish(&refusal);
    ASSERT_TRUE(ready) << refusal.toStdString();
    const std::vector<JobListing> jobs = store->ListJobs(nullptr);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].header.devices, (QStringList{"COM400 - SimModem 1", "COM401 - SimModem 1"}));
    EXPECT_EQ(jobs[0].header.rowCount, 6);
    ASSERT_EQ(ready->setup.Senders.size(), 2u);
    ASSERT_NE(ready->setup.Journal, nullptr);

    {
        // The job is scoped so it is destroyed before the journal is released below.
        CSendJob job(sims.state, options, std::move(ready->setup));
        job.Start(ready->rows);
        ASSERT_TRUE(job.Wait(60000));
        EXPECT_TRUE(job.Summary().AllSent());
    }
    ready->journal.reset(); // lets the job go
    for (const JobRowRecord &row : store->LoadRows(jobs[0].header.id, nullptr))
        EXPECT_EQ(row.state, JobRowState::Sent) << row.number.toStdString();
    // All six numbers are accepted exactly once across both modems, so no row went out twice or
    // through the port that failed.
    const auto accepted = sims.Accepted();
    EXPECT_EQ(accepted.size(), 6u);
    for (const auto &[number, times] : accepted)
        EXPECT_EQ(times, 1) << number.toStdString();
}

TEST_F(JobAssemblyTest, NoDeviceOpenedStoresNothing)
{
    // With no simulated modems, both ports fail; Finish then refuses with the probe's own message
    // and the store stays empty.
    test::CSimPorts sims(0);
    QString refusal;
    auto assembly = CJobAssembly::Begin(Request(Numbers(3)), options, &refusal);
    ASSERT_TRUE(assembly);
    const ProbeOutcome probe =
        assembly->OpenDevices({Device(498), Device(499)}, true, sims.opener.get(), test::FastJobPacing(), false,
                              sims.environment);
    EXPECT_EQ(probe.kind, ProbeOutcome::Kind::AllFailed);
    EXPECT_FALSE(assembly->Finish(&refusal));
    EXPECT_EQ(refusal, probe.Message());
    EXPECT_TRUE(store->ListJobs(nullptr).empty());
}

TEST_F(JobAssemblyTest, AResumedJobRunsWithItsOwnSettingsAndOneHolder)
{
    settings::CMainOptions stored;
    stored.RetryAttempts = 2;
    stored.SkipDuplicates = true;
    stored.Unicode = true;
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("test");
    header.options = StoredOptionsOf(stored);
    header.message = StoredMessageOf(stored, true);
    QString error;
    qint64 id = 0;
    {
        // The journaled job is dropped at the end of this block with row 1 still handed over, as
        // if the process had stopped mid-send.
        auto created = CJournaledJob::Create(*store, header, Numbers(5), &error);
        ASSERT_TRUE(created) << error.toStdString();
        id = created->Id();
        QString why;
        ASSERT_TRUE(created->Journal().HandOver(0, 400, &why)) << why.toStdString();
        created->Journal().Settle(0, JobRowState::Sent, QStringLiteral("Message sent successfully."));
        ASSERT_TRUE(created->Journal().HandOver(1, 400, &why)) << why.toStdString(); // in flight at the "crash"
    }

    QString refusal;
    auto assembly = CJobAssembly::Begin(Request({}, id), options, &refusal);
    ASSERT_TRUE(assembly) << refusal.toStdString();
    EXPECT_TRUE(assembly->Resumed());
    EXPECT_EQ(assembly->ResumedId(), id);
    // Of 5 rows, row 0 is sent and row 1 was in flight: 5 - 2 = 3 remain, and the in-flight row is
    // the one made unknown.
    EXPECT_EQ(assembly->RowCount(), 3) << "neither the sent row nor the one in flight";
    EXPECT_EQ(assembly->MadeUnknown(), 1);
    EXPECT_TRUE(assembly->StoredTextMode());
    // Begin has overwritten the caller's options with those stored in the job header, replacing
    // the fixture's defaults.
    EXPECT_EQ(options.RetryAttempts.load(), 2);
    EXPECT_TRUE(options.SkipDuplicates.load());
    EXPECT_TRUE(options.Unicode.load());

    settings::CMainOptions otherOptions;
    QString held;
    // The first assembly is still alive and holds the job, so a second Begin is refused with a
    // reason; an id with no stored job is refused too.
    EXPECT_FALSE(CJobAssembly::Begin(Request({}, id), otherOptions, &held)) << "one process holds a job";
    EXPECT_FALSE(held.isEmpty());
    EXPECT_FALSE(CJobAssembly::Begin(Request({}, id + 100), otherOptions, &held)) << "no such job";
}

} // namespace

namespace {

// A number a reply opted out is left out of the next job even with the
// exclusion rules off, and sent again once the list is out of force.
TEST_F(JobAssemblyTest, OptedOutNumbersAreExcludedWhileTheirListIsInForce)
{
    // Every folder points into the temporary directory, so the exclusion store this test writes is
    // its own.
    settings::CAppPaths paths;
    paths.applicationFolder = paths.programFolder = dir.path();
    paths.dataFolder = dir.filePath(QStringLiteral("VELMO_DATA"));
    ASSERT_TRUE(app::PrepareDataFolder(paths).ok());
    storage::CStoreLocks locks;
    records::CExclusionStore exclusions(paths, locks);
    const QList<messages::RecipientRow> rows = Numbers(4);
    records::InboxSettings settings = records::InboxSettings::Defaults();
    QString error;
    ASSERT_TRUE(records::ApplyOptOutChange(exclusions, records::OptOutChange::OptedOut, rows[1].Number, settings, &error))
        << error.toStdString();
    // Exclusion rules are off, so only the opt-out list can keep rows[1] out.
    options.UseExclusion = false;

    test::CSimPorts sims(1);
    ASSERT_TRUE(sims.error.isEmpty()) << sims.error.toStdString();
    // Each call assembles and sends a new job of the same four rows through the one modem and
    // returns their statuses in row order.
    const auto run = [&] {
        JobRequest request = Request(rows);
        request.paths = &paths;
        request.locks = &locks;
        QString refusal;
        auto assembly = CJobAssembly::Begin(request, options, &refusal);
        assembly->OpenDevices({Device(400)}, true, sims.opener.get(), test::FastJobPacing(), false, sims.environment);
        std::optional<ReadyJob> ready = assembly->Finish(&refusal);
        EXPECT_TRUE(ready) << refusal.toStdString();
        QStringList outcomes;
        CSendJob job(sims.state, options, std::move(ready->setup));
        job.Start(ready->rows);
        EXPECT_TRUE(job.Wait(60000));
        for (int i = 0; i < rows.size(); ++i)
            outcomes << job.List().Row(i).Status;
        return outcomes;
    };
    const QString sent = QStringLiteral("Message sent successfully.");
    EXPECT_EQ(run(), (QStringList{sent, QStringLiteral("Excluded."), sent, sent}));
    // Writing an empty in-force list takes the opt-out out of force, so the second run sends all
    // four.
    ASSERT_TRUE(exclusions.WriteInForce({}, &error));
    EXPECT_EQ(run(), (QStringList{sent, sent, sent, sent}));
}

} // namespace
