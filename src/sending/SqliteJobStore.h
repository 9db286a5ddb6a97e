#pragma once
// The embedded job store: one SQLite database in the data folder (Debian's
// libsqlite3), in WAL mode with synchronous=FULL, so a commit that returned
// is on the disk: a hand-over committed before a message's first byte
// survives a power loss as well as a crash. Its -wal and -shm files take the
// database's owner-only mode.
//
// Which store object (so which process) works on a job is told by an
// open-file-description lock on one byte (the job's id) of a lock file beside
// the database: the system lets it go when the process ends however it ends,
// so a job whose byte is free and whose state is Running was left by a crash.

#include "sending/JobStore.h"

#include <memory>
#include <mutex>
#include <set>

struct sqlite3;
struct sqlite3_stmt;

namespace velmo::sending {

class CSqliteJobStore final : public CJobStore {
public:
    // Full: a commit is on the disk when it returns (the program's choice).
    // Normal: a commit survives the process but not a power loss (SQLite's
    // synchronous=NORMAL in WAL mode); the benchmarks measure what Full costs.
    enum class Durability { Full, Normal };
    // Opens (creating it 0600 when missing) the database at `path`; nothing
    // with *error when it cannot be opened or is not a job store.
    static std::unique_ptr<CSqliteJobStore> Open(const QString &path, QString *error,
                                                 Durability durability = Durability::Full);
    ~CSqliteJobStore() override;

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

private:
    CSqliteJobStore() = default;
    bool Exec(const char *sql, QString *error);
    sqlite3_stmt *Prepared(int which, const char *sql);
    QString LastError() const;
    bool HeldElsewhere(qint64 job) const;
    // Brings an older store's schema up to this program's, in one transaction.
    bool Migrate(QString *error);
    // With a transaction open: the parts of a settled row that await reports.
    bool AwaitReports(qint64 job, const RowChange &change);
    // ApplyReports' steps, with its transaction open. A batch this large is
    // matched by one pass over the device's parts, a smaller one report by report.
    static constexpr std::size_t kScanFrom = 256;
    struct ReachedRow {
        qint64 job = 0;
        int index = 0;
        int total = 0;
        PartDelivery part = PartDelivery::Awaiting; // the state the report wrote
        std::size_t report = 0;                     // which report of the batch
    };
    bool WritePart(qint64 seq, PartDelivery part, const modem::StatusReport &report);
    bool MatchBySeeking(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied &applied,
                        std::vector<ReachedRow> &reached);
    bool MatchByScanning(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied &applied,
                         std::vector<ReachedRow> &reached);
    // The outcome of every row a report reached, from its parts.
    bool SettleReachedRows(std::vector<ReachedRow> &reached, ReportsApplied &applied);

    std::mutex m_mutex; // one connection, one user at a time
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statements[16] = {};
    QString m_path;
    int m_lockFd = -1;
    std::set<qint64> m_claimed;
};

} // namespace velmo::sending
