// Delivery reports against the job store: which part a report speaks of
// (device, reference, recipient in either form; the latest unreported part
// when references have wrapped), what a row's outcome becomes from its parts,
// that it is on disk, and that a store written before reports existed is
// brought up to date. The store cases run on every backend.

#include "PgCluster.h"
#include "sending/DeliveryReports.h"
#include "sending/JobJournal.h"
#include "sending/PgJobStore.h"
#include "sending/SqliteJobStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

TEST(DeliveryReportsTest, OneRecipientInEitherForm)
{
    struct Case {
        const char *sent;
        const char *reported;
        bool same;
    } const cases[] = {
        {"+447700900123", "+447700900123", true},
        {"+447700900123", "07700900123", true},       // national form with its trunk prefix
        {"07700900123", "+447700900123", true},
        {"+447700900123", "447700900123", false},     // no "+": a national number of other digits
        {"+447700900123", "00447700900123", true},    // "00": the international prefix
        {"+49 170 1234567", "01701234567", true},     // blanks do not count
        {"+447700900123", "07700900124", false},
        {"+447700900123", "+337700900123", false},    // another country
        {"+1234567700900123", "07700900123", false},  // more than a country code before it
        {"5556", "5556", true},
        {"", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameRecipient(QString::fromLatin1(c.sent), QString::fromLatin1(c.reported)), c.same)
            << c.sent << " / " << c.reported;
    EXPECT_EQ(RecipientKey(QStringLiteral("+447700900123")), RecipientKey(QStringLiteral("07700900123")));
}

TEST(DeliveryReportsTest, RowOutcomeFromItsParts)
{
    using P = PartDelivery;
    struct Case {
        std::vector<P> parts;
        int total;
        DeliveryOutcome row;
    } const cases[] = {
        {{P::Awaiting}, 1, DeliveryOutcome::Awaiting},
        {{P::Delivered}, 1, DeliveryOutcome::Delivered},
        {{P::Pending}, 1, DeliveryOutcome::Pending},
        {{P::Failed}, 1, DeliveryOutcome::NotDelivered},
        {{P::Delivered, P::Awaiting, P::Delivered}, 3, DeliveryOutcome::Awaiting},
        {{P::Delivered, P::Pending, P::Delivered}, 3, DeliveryOutcome::Pending},
        {{P::Delivered, P::Pending, P::Failed}, 3, DeliveryOutcome::NotDelivered},
        {{P::Delivered, P::Delivered, P::Delivered}, 3, DeliveryOutcome::Delivered},
        {{P::Delivered, P::Delivered}, 3, DeliveryOutcome::Awaiting}, // a part without a reference is never heard of
    };
    for (const Case &c : cases)
        EXPECT_EQ(RowDeliveryOf(c.parts, c.total), c.row) << DeliveryName(c.row).toStdString();
    EXPECT_EQ(DeliveryText(DeliveryOutcome::NotAsked), QString());
    EXPECT_EQ(DeliveryText(DeliveryOutcome::NotDelivered), QStringLiteral("Not delivered"));
}

enum class Backend { Sqlite, Postgres };

modem::StatusReport Report(int reference, const char *recipient, int status)
{
    modem::StatusReport report;
    report.reference = reference;
    report.recipient = QString::fromLatin1(recipient);
    report.status = status;
    return report;
}

constexpr int kDelivered = 0x00;
constexpr int kStillTrying = 0x30;
constexpr int kFailedForGood = 0x41;

class DeliveryStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    static void TearDownTestSuite() { s_cluster.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Backend::Postgres) {
            if (!s_cluster)
                s_cluster = std::make_unique<test::CPgCluster>();
            ASSERT_TRUE(s_cluster->ok) << s_cluster->error.toStdString();
            target = s_cluster->NewDatabase();
            ASSERT_FALSE(target.isEmpty()) << s_cluster->error.toStdString();
        } else {
            target = dir.filePath("Jobs.db");
        }
        store = Open();
        ASSERT_TRUE(store);
    }
    std::unique_ptr<CJobStore> Open()
    {
        QString error;
        std::unique_ptr<CJobStore> opened;
        if (GetParam() == Backend::Postgres)
            opened = CPgJobStore::Open(target, &error);
        else
            opened = CSqliteJobStore::Open(target, &error);
        EXPECT_TRUE(opened) << error.toStdString();
        return opened;
    }
    // A job of `numbers`, every row sent through its journal on `port` with
    // its references ("12" or "12,13"), asking for reports or not.
    qint64 SentJob(const std::vector<std::tuple<QString, int, QString>> &rows, bool reports = true)
    {
        JobHeader header;
        header.created = QDateTime::currentDateTime();
        header.origin = QStringLiteral("test");
        header.message = QJsonObject{{"deliveryReports", reports}};
        QList<messages::RecipientRow> list;
        for (const auto &[number, port, refs] : rows)
            list.append({number, QStringLiteral("Hello")});
        QString error;
        const std::optional<qint64> job = store->CreateJob(header, list, &error);
        EXPECT_TRUE(job) << error.toStdString();
        CJobJournal journal(*store, *job, std::vector<JobRowState>(rows.size()));
        journal.AwaitReports(reports);
        for (int i = 0; i < int(rows.size()); ++i) {
            const auto &[number, port, refs] = rows[std::size_t(i)];
            EXPECT_TRUE(journal.HandOver(i, port, &error)) << error.toStdString();
            journal.Settle(i, JobRowState::Sent, QString(), int(refs.count(QLatin1Char(',')) + 1), true, refs);
        }
        EXPECT_TRUE(journal.Flush());
        return *job;
    }
    std::vector<DeliveryOutcome> Outcomes(qint64 job)
    {
        std::vector<DeliveryOutcome> outcomes;
        for (const JobRowRecord &row : store->LoadRows(job, nullptr))
            outcomes.push_back(row.delivery);
        return outcomes;
    }
    int Apply(unsigned port, const std::vector<modem::StatusReport> &reports)
    {
        QString error;
        const int matched = ApplyStatusReports(*store, port, reports, &error);
        EXPECT_GE(matched, 0) << error.toStdString();
        return matched;
    }
    static inline std::unique_ptr<test::CPgCluster> s_cluster;
    QTemporaryDir dir;
    QString target;
    std::unique_ptr<CJobStore> store;
};

using D = DeliveryOutcome;

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, DeliveryStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             return std::string(info.param == Backend::Sqlite ? "Sqlite" : "Postgres");
                         });

// Two devices give the same references: a report counts only for the
// device it came from; a report of another recipient or of a device that
// sent nothing matches no part.
TEST_P(DeliveryStoreTest, ReportsMatchByDeviceReferenceAndRecipient)
{
    const qint64 job = SentJob({{"+447700900001", 400, "7"}, {"+447700900002", 401, "7"}, {"+447700900003", 400, "8"}});
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::Awaiting, D::Awaiting, D::Awaiting}));
    EXPECT_EQ(Apply(401, {Report(7, "+447700900002", kDelivered)}), 1);
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::Awaiting, D::Delivered, D::Awaiting}));
    EXPECT_EQ(Apply(400, {Report(7, "+447700900002", kDelivered), Report(9, "+447700900003", kDelivered),
                          Report(8, "+447700900001", kDelivered)}),
              0);
    EXPECT_EQ(Apply(402, {Report(7, "+447700900001", kDelivered)}), 0);
    // The national form of the number the part went to.
    EXPECT_EQ(Apply(400, {Report(8, "07700900003", kFailedForGood), Report(7, "07700900001", kDelivered)}), 2);
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::Delivered, D::Delivered, D::NotDelivered}));
    // On disk: another connection reads the same.
    store = Open();
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::Delivered, D::Delivered, D::NotDelivered}));
}

// References wrap at 256: the same reference to the same number names the
// latest part with no final report; once that one has its report, the next
// report of that reference goes to the earlier part, in this job or another.
TEST_P(DeliveryStoreTest, WrappedReferenceTakesTheLatestUnreportedPart)
{
    const qint64 first = SentJob({{"+447700900001", 400, "255"}, {"+447700900001", 400, "3"}});
    const qint64 second = SentJob({{"+447700900001", 400, "3"}});
    EXPECT_EQ(Apply(400, {Report(3, "+447700900001", kStillTrying)}), 1);
    EXPECT_EQ(Outcomes(second), (std::vector<D>{D::Pending}));
    // A pending part still waits for its final word, and is still the latest.
    EXPECT_EQ(Apply(400, {Report(3, "+447700900001", kDelivered)}), 1);
    EXPECT_EQ(Outcomes(second), (std::vector<D>{D::Delivered}));
    EXPECT_EQ(Outcomes(first), (std::vector<D>{D::Awaiting, D::Awaiting}));
    EXPECT_EQ(Apply(400, {Report(3, "+447700900001", kFailedForGood), Report(255, "+447700900001", kDelivered)}), 2);
    EXPECT_EQ(Outcomes(first), (std::vector<D>{D::Delivered, D::NotDelivered}));
    // Every part has its final word: one more report matches nothing.
    EXPECT_EQ(Apply(400, {Report(3, "+447700900001", kDelivered)}), 0);
}

// A long message is delivered when every part is; one part lost for good
// makes it not delivered whatever the others do; pending while the centre
// still tries one.
TEST_P(DeliveryStoreTest, LongMessageIsDeliveredOnlyWhenEveryPartIs)
{
    const qint64 job = SentJob({{"+447700900001", 400, "10,11,12"}, {"+447700900002", 400, "13,14"}});
    EXPECT_EQ(Apply(400, {Report(10, "+447700900001", kDelivered), Report(12, "+447700900001", kDelivered)}), 2);
    EXPECT_EQ(Outcomes(job)[0], D::Awaiting);
    EXPECT_EQ(Apply(400, {Report(11, "+447700900001", kStillTrying)}), 1);
    EXPECT_EQ(Outcomes(job)[0], D::Pending);
    EXPECT_EQ(Apply(400, {Report(11, "+447700900001", kDelivered), Report(14, "+447700900002", kFailedForGood)}), 2);
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::Delivered, D::NotDelivered}));
    EXPECT_EQ(Apply(400, {Report(13, "+447700900002", kDelivered)}), 1);
    EXPECT_EQ(Outcomes(job)[1], D::NotDelivered);
}

// A large batch (matched in one pass over the device's parts) ends as the
// same reports applied one at a time, and both follow the rule of the latest
// unreported part where references wrap onto the same recipient.
TEST_P(DeliveryStoreTest, LargeBatchEndsAsReportsOneByOne)
{
    constexpr int kRows = 300;
    const auto numberOf = [](int i) { return QStringLiteral("+44770090%1").arg(i % 64, 4, 10, QLatin1Char('0')); };
    std::vector<std::tuple<QString, int, QString>> onBatch, onSingles;
    std::vector<modem::StatusReport> reports;
    for (int i = 0; i < kRows; ++i) {
        onBatch.emplace_back(numberOf(i), 400, QString::number(i % 256));
        onSingles.emplace_back(numberOf(i), 401, QString::number(i % 256));
        reports.push_back(Report(i % 256, numberOf(i).toLatin1().constData(), i % 3 == 0 ? kFailedForGood : kDelivered));
    }
    const qint64 batchJob = SentJob(onBatch);
    const qint64 singlesJob = SentJob(onSingles);
    EXPECT_EQ(Apply(400, reports), kRows);
    int matched = 0;
    for (const modem::StatusReport &report : reports)
        matched += Apply(401, {report});
    EXPECT_EQ(matched, kRows);
    // Rows i and i + 256 share reference and number: the first report of the
    // two goes to the later row, the second to the earlier one.
    std::vector<D> expected(kRows);
    for (int i = 0; i < kRows; ++i) {
        const int reportOf = i < kRows - 256 ? i + 256 : i >= 256 ? i - 256 : i;
        expected[std::size_t(i)] = reportOf % 3 == 0 ? D::NotDelivered : D::Delivered;
    }
    EXPECT_EQ(Outcomes(batchJob), expected);
    EXPECT_EQ(Outcomes(singlesJob), expected);
}

// A job that did not ask keeps no part: reports of its references match
// nothing and its rows say nothing of delivery.
TEST_P(DeliveryStoreTest, JobThatDidNotAskAwaitsNothing)
{
    const qint64 job = SentJob({{"+447700900001", 400, "1"}}, false);
    EXPECT_EQ(Apply(400, {Report(1, "+447700900001", kDelivered)}), 0);
    EXPECT_EQ(Outcomes(job), (std::vector<D>{D::NotAsked}));
}

// Reports heard while the job runs go through its journal: one that comes
// before its row's settle is committed is matched after it.
TEST_P(DeliveryStoreTest, JournalAppliesReportsAfterTheSettleTheyNeed)
{
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    QString error;
    const std::optional<qint64> job = store->CreateJob(header, {{"+447700900001", "Hi"}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    std::vector<ReportedRow> heard;
    std::mutex heardMutex;
    {
        CJobJournal journal(*store, *job, {JobRowState::Waiting});
        journal.AwaitReports(true);
        journal.SetDeliveryListener([&](const std::vector<ReportedRow> &rows) {
            std::lock_guard lock(heardMutex);
            heard.insert(heard.end(), rows.begin(), rows.end());
        });
        ASSERT_TRUE(journal.HandOver(0, 400, &error)) << error.toStdString();
        journal.QueueReports(400, {Report(42, "07700900001", kDelivered)});
        ASSERT_TRUE(journal.Flush());
        journal.Settle(0, JobRowState::Sent, QString(), 1, true, QStringLiteral("42"));
        ASSERT_TRUE(journal.Flush());
    }
    EXPECT_EQ(Outcomes(*job), (std::vector<D>{D::Delivered}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].job, *job);
    EXPECT_EQ(heard[0].index, 0);
    EXPECT_EQ(heard[0].delivery, D::Delivered);
}

// A store the previous version wrote (no delivery reports) is brought up to
// date when opened: its jobs are as they were, and new jobs await reports.
TEST(DeliveryStoreMigrationTest, FirstVersionStoreIsMigrated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Jobs.db");
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const char *old = R"(
CREATE TABLE store_version(version INTEGER NOT NULL);
INSERT INTO store_version VALUES (1);
CREATE TABLE jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, created_ms INTEGER NOT NULL, origin TEXT NOT NULL,
  options TEXT NOT NULL, devices TEXT NOT NULL, message TEXT NOT NULL, pass INTEGER NOT NULL DEFAULT 0,
  state INTEGER NOT NULL, row_count INTEGER NOT NULL);
CREATE TABLE job_rows(job INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE, idx INTEGER NOT NULL,
  number TEXT NOT NULL, message TEXT NOT NULL, state INTEGER NOT NULL DEFAULT 0, device INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '', parts INTEGER NOT NULL DEFAULT 0,
  refs TEXT NOT NULL DEFAULT '', handed_over_ms INTEGER NOT NULL DEFAULT 0, settled_ms INTEGER NOT NULL DEFAULT 0,
  recorded INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(job, idx)) WITHOUT ROWID;
INSERT INTO jobs(created_ms, origin, options, devices, message, pass, state, row_count)
  VALUES (1700000000000, 'velmo-cli', '{}', 'COM7 - SimModem', '{}', 0, 1, 1);
INSERT INTO job_rows(job, idx, number, message, state, device, attempts, parts, refs, recorded)
  VALUES (1, 0, '+447700900001', 'Hi', 2, 7, 1, 1, '12', 1);
)";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QString error;
    auto store = CSqliteJobStore::Open(path, &error);
    ASSERT_TRUE(store) << error.toStdString();
    std::vector<JobRowRecord> rows = store->LoadRows(1, &error);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, JobRowState::Sent);
    EXPECT_EQ(rows[0].references, QStringLiteral("12"));
    EXPECT_EQ(rows[0].delivery, DeliveryOutcome::NotAsked);
    EXPECT_EQ(ApplyStatusReports(*store, 7, {Report(12, "+447700900001", kDelivered)}, &error), 0);
    // Opened again: already up to date, nothing to do twice.
    store.reset();
    store = CSqliteJobStore::Open(path, &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(store->LoadRows(1, &error).size(), 1u);
}
