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
// the connection ends, however it ends. A lone process (Claim) holds it
// exclusively; every host that joined the job holds it shared, so a lone
// resume or a delete is refused while hosts work the job.
//
// Shared work: every row change is made only when the row's state in the
// database may move to the new one (MayMove), so what another host decided
// first stands. Every changed row is marked with the id of the transaction
// that changed it; PullChanges reads from the oldest transaction still open
// when it last looked, so a change committed late is never missed. Lease
// times are the server's clock, never a host's.
//
// A connection found broken is reset once per call; a call that cannot have
// half happened is then tried again, and a claim once the row it may have
// taken unheard is given back. After a reset the session's locks are taken
// again.

#include "sending/SharedJobStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

struct pg_conn;
struct pg_result;

namespace velmo::sending {

class CPgJobStore final : public CSharedJobStore {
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
    bool ApplyReports(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied *out,
                      QString *error) override;

    std::optional<qint64> JoinHost(qint64 job, const QString &name, const QStringList &devices, int leaseMs,
                                   QString *error) override;
    bool RenewLease(qint64 job, qint64 host, int leaseMs, QString *error) override;
    void LeaveHost(qint64 job, qint64 host, bool finishIfDone) override;
    ClaimOutcome ClaimNext(qint64 job, qint64 host, int from, int port, int maxAttempts, int *index,
                           QString *error) override;
    int ExpireHosts(qint64 job, const QString &words, QString *error) override;
    bool PullChanges(qint64 job, QByteArray *cursor, SharedJobChanges *out, QString *error) override;
    bool ReadRowStates(qint64 job, const std::vector<int> &indexes, std::vector<SharedRowChange> *out,
                       QString *error) override;
    bool RequestStop(qint64 job, QString *error) override;

    // The words a host hears once its lease on `job` ran out.
    static QString LeaseRanOutText(qint64 job);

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
    // The result when the statement succeeded; else nothing, with *error,
    // and a connection found broken is marked so.
    Result Succeeded(Result result, QString *error);
    QString ErrorText(const pg_result *result = nullptr) const;
    bool HeldElsewhere(qint64 job, QString *error);
    bool Migrate(QString *error);
    // With m_mutex held: after a failed call, resets a broken connection and
    // takes the session's locks again; true when the call may be tried again.
    bool Recovered();
    // Runs `attempt`, and once more when the connection broke under it and
    // came back (only calls that cannot have half happened are run twice).
    template <typename Attempt>
    auto Retrying(Attempt attempt) -> decltype(attempt());
    bool ApplyOnce(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
                   std::optional<JobState> state, QString *error);
    // With a transaction open: the parts of a settled row that await reports.
    bool AwaitReports(const QByteArray &jobId, const RowChange &change, QString *error);
    bool ApplyReportsOnce(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied *applied,
                          QString *error);
    bool PullOnce(qint64 job, const QByteArray &cursor, QByteArray *next, SharedJobChanges *out, QString *error);
    int ExpireOnce(qint64 job, const QString &words, QString *error);
    ClaimOutcome ClaimOnce(qint64 job, qint64 host, int from, int port, int maxAttempts, int *index,
                           QString *error);
    // After a claim that broke: the rows the host holds that no call of this
    // store handed to its devices go back to waiting.
    bool PutBackLostClaims(qint64 job, qint64 host, QString *error);

    std::mutex m_mutex; // one connection, one user at a time
    pg_conn *m_conn = nullptr;
    QByteArray m_password; // only to keep it out of error texts
    std::set<qint64> m_claimed;
    std::map<qint64, qint64> m_hosts; // job -> the host this store joined it as
    bool m_broken = false;            // a statement failed on a connection that is not up
    // A joined job's rows this store handed to the host's devices and they
    // have not settled; and the jobs where a claim broke, so its row may be
    // held without the devices knowing.
    std::map<qint64, std::set<int>> m_onTheirWay;
    std::set<qint64> m_claimInDoubt;
};

} // namespace velmo::sending
