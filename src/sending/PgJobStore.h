#pragma once
// The shared job store: the same jobs and rows in a PostgreSQL database,
// through libpq, so that several hosts can reach one job. The program creates
// and migrates its tables itself (velmo_store_version holds the schema's
// version); a commit that returned is on the server's disk as the server's
// synchronous_commit makes it (on by default).
//
// Credentials come only through libpq's own means (password file, service
// file, environment, the connection string the user keeps): no error text
// this store makes holds a password.
//
// Which store object (so which connection, so which process) works on a job
// is told by a session advisory lock on the job: the server lets it go when
// the connection ends, however it ends.

#include "sending/JobStore.h"

#include <memory>
#include <mutex>
#include <set>

struct pg_conn;
struct pg_result;

namespace velmo::sending {

class CPgJobStore final : public CJobStore {
public:
    // `target` is a libpq connection string ("host=... dbname=..." or a
    // "postgresql://" URI) or a service name from the service file. Nothing,
    // with *error, when the database cannot be reached or holds a job store
    // of a newer version.
    static std::unique_ptr<CPgJobStore> Open(const QString &target, QString *error);
    ~CPgJobStore() override;

    std::optional<qint64> CreateJob(const JobHeader &header, const QList<messages::RecipientRow> &rows,
                                    QString *error) override;
    bool Apply(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
               std::optional<JobState> state, QString *error) override;
    std::vector<JobListing> ListJobs(QString *error) override;
    std::optional<JobHeader> LoadJob(qint64 job, QString *error) override;
    std::vector<JobRowRecord> LoadRows(qint64 job, QString *error) override;
    bool Claim(qint64 job, QString *error) override;
    void Release(qint64 job) override;
    bool DeleteJob(qint64 job, QString *error) override;

    // The schema version this program writes.
    static int SchemaVersion();

private:
    CPgJobStore() = default;
    bool Exec(const char *sql, QString *error);
    // Runs a statement with text parameters; the result, or nothing with *error.
    struct ResultDeleter {
        void operator()(pg_result *result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    Result Query(const char *sql, const std::vector<QByteArray> &parameters, QString *error);
    QString ErrorText(const pg_result *result = nullptr) const;
    bool HeldElsewhere(qint64 job, QString *error);
    bool Migrate(QString *error);

    std::mutex m_mutex; // one connection, one user at a time
    pg_conn *m_conn = nullptr;
    QByteArray m_password; // only to keep it out of error texts
    std::set<qint64> m_claimed;
};

} // namespace velmo::sending
