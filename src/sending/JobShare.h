#pragma once
// This host's part in a job shared through a database: it joins the job,
// claims rows for its devices, keeps its lease, ends the leases of hosts that
// stopped renewing theirs, and brings what the others did into the job's
// table. Its watch thread only talks to the database and hands the changes
// over; the job decides what they mean for its rows.

#include "sending/SharedJobStore.h"
#include "sending/StatusList.h"

#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo::sending {

struct SharePacing {
    int leaseMs = 30000; // how long the others wait for this host before taking over its rows
    int watchMs = 500;   // how often it renews, looks at the others and pulls their changes
};

// "host1: COM7 - ...": a device of a shared job as every host shows it.
QString SharedDeviceLabel(const QString &host, const QString &device);

// What the database's state of a row means for this host's table. False
// when the row stays as it is (on its way here: this host knows better).
bool ApplySharedChange(StatusRow &row, const SharedRowChange &change, qint64 ownHost, const QString &deviceLabel);

class CJobShare {
public:
    // Joins `job` as host `hostName` with `devices`; nothing with *error.
    static std::unique_ptr<CJobShare> Join(CSharedJobStore &store, qint64 job, const QString &hostName,
                                           const QStringList &devices, SharePacing pacing, QString *error);
    ~CJobShare(); // ends the watch and leaves the job, unfinished, when Leave was not called
    CJobShare(const CJobShare &) = delete;
    CJobShare &operator=(const CJobShare &) = delete;

    qint64 Job() const { return m_job; }
    qint64 Host() const { return m_host; }
    const QString &HostName() const { return m_hostName; }
    CSharedJobStore &Store() { return m_store; }

    // Hands over to device `port` the first waiting row at or after `from`.
    ClaimOutcome Claim(int from, int port, int maxAttempts, int *index, QString *error);
    bool RequestStop(QString *error);
    // This host's lease ran out (or cannot have lasted): it takes no row and writes nothing more.
    bool Gone() const { return m_gone.load(); }

    // `stamp` is asked just before each read of the database; `apply` gets
    // what it read with that stamp (never two at once).
    using Stamp = std::function<quint32()>;
    using Apply = std::function<void(const SharedJobChanges &, quint32 stamp)>;
    // Pulls every row once, on the caller's thread, then watches on its own.
    void StartWatch(Stamp stamp, Apply apply);
    // The rows `indexes` as the database holds them now, through `apply`
    // (on the caller's thread); false when the database did not answer.
    bool ReadRows(const std::vector<int> &indexes);
    void StopWatch();
    // Ends the watch and leaves the job, once; with `finishIfDone` the job
    // is finished if no row of it waits or is on its way on any host.
    void Leave(bool finishIfDone);

    std::chrono::milliseconds LeaseLength() const { return std::chrono::milliseconds(m_pacing.leaseMs); }
    // The label of device `port` of `host` as the rows show it.
    QString DeviceLabelOf(qint64 host, int port) const;

private:
    CJobShare(CSharedJobStore &store, qint64 job, qint64 host, QString hostName, SharePacing pacing);
    void Watch();
    bool PullOnce();
    void KeepHosts(const std::vector<SharedHost> &hosts);

    CSharedJobStore &m_store;
    const qint64 m_job;
    const qint64 m_host;
    const QString m_hostName;
    const SharePacing m_pacing;
    Stamp m_stamp;
    Apply m_apply;
    std::mutex m_applyMutex; // one read and its apply at a time: applied in the order they were read
    QByteArray m_cursor;
    std::chrono::steady_clock::time_point m_renewed;
    std::atomic<bool> m_gone{false};
    bool m_left = false;

    mutable std::mutex m_hostsMutex;
    QHash<qint64, SharedHost> m_hosts;

    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchEnding = false;
    std::thread m_watch;
};

} // namespace velmo::sending
