// What only the PostgreSQL job store has to show: the errors of a database
// it cannot reach (and that they never hold a password), the schema it makes
// and versions itself, and rows of every kind going in by COPY unchanged.
// The cases every backend passes are in JobStoreTest.cpp.

#include "PgCluster.h"
#include "sending/PgJobStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

class PgJobStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_cluster = std::make_unique<test::CPgCluster>(); }
    static void TearDownTestSuite() { s_cluster.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_cluster->ok) << s_cluster->error.toStdString();
        target = s_cluster->NewDatabase();
        ASSERT_FALSE(target.isEmpty()) << s_cluster->error.toStdString();
    }
    // One statement straight through libpq: the first value of its answer.
    QString Ask(const QString &sql)
    {
        PGconn *conn = PQconnectdb(target.toUtf8().constData());
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const QString value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                                  ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                  : QString::fromUtf8(PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return value;
    }
    static inline std::unique_ptr<test::CPgCluster> s_cluster;
    QString target;
};

JobHeader Header()
{
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("test");
    header.devices = QStringList{QStringLiteral("COM400 - SimModem 1")};
    return header;
}

} // namespace

// A database that cannot be had gives one readable error that names where it
// looked, and never the password it was given.
TEST_F(PgJobStoreTest, UnreachableDatabaseGivesAClearErrorWithoutThePassword)
{
    const QString secret = QStringLiteral("Sesame-4711");
    struct Case {
        const char *name;
        QString target;
        const char *names; // a part of the error that says where or why
    } cases[] = {
        {"no server at the socket", QStringLiteral("host=/nonexistent/velmo port=5432 dbname=jobs user=velmo password=%1").arg(secret),
         "/nonexistent/velmo"},
        {"a URI with the password in it", QStringLiteral("postgresql://velmo:%1@/jobs?host=/nonexistent/velmo").arg(secret),
         "dbname=jobs"},
        {"a connection string libpq cannot read", QStringLiteral("host=/nonexistent/velmo password=%1 dbname='jobs").arg(secret),
         "cannot be read"},
        {"a service the service file does not have", QStringLiteral("velmo-no-such-service"), "velmo-no-such-service"},
        {"a database the server does not have",
         s_cluster->ConnInfo(QStringLiteral("no_such_database")) + QStringLiteral(" password=%1").arg(secret),
         "no_such_database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(CPgJobStore::Open(c.target, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot reach the job database"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.names))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
    }
}

// The program makes its tables itself, once, even when two open a new
// database at the same moment; a database written by a newer program is
// refused rather than misread.
TEST_F(PgJobStoreTest, SchemaIsMadeOnceAndVersioned)
{
    std::unique_ptr<CPgJobStore> stores[2];
    QString errors[2];
    {
        std::thread first([&] { stores[0] = CPgJobStore::Open(target, &errors[0]); });
        stores[1] = CPgJobStore::Open(target, &errors[1]);
        first.join();
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stores[i]) << errors[i].toStdString();
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) || ':' || MAX(version) FROM velmo_store_version")),
              QStringLiteral("1:%1").arg(CPgJobStore::SchemaVersion()));
    // A job made by one is seen by the other: the same tables.
    QString error;
    const std::optional<qint64> job = stores[0]->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    EXPECT_EQ(stores[1]->LoadRows(*job, &error).size(), 1u);

    Ask(QStringLiteral("UPDATE velmo_store_version SET version = version + 1 RETURNING version"));
    EXPECT_FALSE(CPgJobStore::Open(target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer version"))) << error.toStdString();
}

// Rows go in by COPY: every character its text format gives a meaning to
// comes back as it went in, in a job large enough to take several chunks.
TEST_F(PgJobStoreTest, RowsOfEveryKindComeBackUnchanged)
{
    const QStringList awkward = {
        QStringLiteral("plain"),       QStringLiteral("tab\there"),        QStringLiteral("back\\slash \\N"),
        QStringLiteral("line\nbreak"), QStringLiteral("carriage\rreturn"), QStringLiteral("Ünïcode ✓ 😀"),
        QString(),                     QStringLiteral("'quote' \"double\""),
    };
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append({QStringLiteral("+44770%1").arg(1000000 + i), awkward[i % awkward.size()]});
    auto store = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job = store->CreateJob(Header(), rows, &error);
    ASSERT_TRUE(job) << error.toStdString();
    const std::vector<JobRowRecord> back = store->LoadRows(*job, &error);
    ASSERT_EQ(back.size(), std::size_t(rows.size())) << error.toStdString();
    for (int i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(back[std::size_t(i)].index, i);
        ASSERT_EQ(back[std::size_t(i)].number, rows[i].Number);
        ASSERT_EQ(back[std::size_t(i)].message, rows[i].Message) << "row " << i;
        ASSERT_EQ(back[std::size_t(i)].state, JobRowState::Waiting);
    }
    EXPECT_EQ(store->LoadJob(*job, nullptr)->rowCount, 20000);
}

// A job held by a process cannot be deleted from another; once it is let go
// it can, with all its rows.
TEST_F(PgJobStoreTest, HeldJobIsNotDeleted)
{
    auto holder = CPgJobStore::Open(target, nullptr);
    auto other = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(holder && other);
    QString error;
    const std::optional<qint64> job =
        holder->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job);
    ASSERT_TRUE(holder->Claim(*job, &error)) << error.toStdString();
    EXPECT_FALSE(other->DeleteJob(*job, &error));
    EXPECT_FALSE(error.isEmpty());
    holder->Release(*job);
    EXPECT_TRUE(other->Claim(*job, &error)) << "a released job is free";
    other->Release(*job);
    EXPECT_TRUE(other->DeleteJob(*job, &error)) << error.toStdString();
    EXPECT_TRUE(other->ListJobs(nullptr).empty());
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) FROM velmo_job_rows")), QStringLiteral("0"));
}

// A process that dies holding a job (SIGKILL: no destructor runs) lets it go:
// the server ends its session, and with it the lock; the listing then shows
// the job left, not held.
TEST_F(PgJobStoreTest, JobOfAKilledProcessIsFree)
{
    auto store = CPgJobStore::Open(target, nullptr);
    ASSERT_TRUE(store);
    QString error;
    const std::optional<qint64> job =
        store->CreateJob(Header(), {{QStringLiteral("+447700900001"), QStringLiteral("Hi")}}, &error);
    ASSERT_TRUE(job) << error.toStdString();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QByteArray conninfo = target.toUtf8();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the job through its own store until it is killed.
        auto holder = CPgJobStore::Open(QString::fromUtf8(conninfo), nullptr);
        const char held = holder && holder->Claim(*job, nullptr) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(store->Claim(*job, &error));
    EXPECT_TRUE(store->ListJobs(nullptr).at(0).runningElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The server notices the closed socket on its own time: wait for that.
    const QDeadlineTimer bound(30000 * modem::Pacing::kTestTimeScale);
    while (store->ListJobs(nullptr).at(0).runningElsewhere && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(modem::Pacing::ForTests().directPollMs));
    EXPECT_FALSE(store->ListJobs(nullptr).at(0).runningElsewhere);
    EXPECT_TRUE(store->Claim(*job, &error)) << error.toStdString();
}
