#pragma once
// A job store that several hosts work one job through (a database they all
// reach). Every host joins the job with a lease it renews; a device takes its
// next row with one short transaction that hands the row over to it,
// committed before any byte goes to the modem, so no row is taken twice
// however many hosts race for it. A host whose lease ran out is gone: the
// rows it had handed over without a verdict become unknown (they may have
// gone out), and nothing it writes afterwards is taken.
//
// The store itself keeps every row's rule (MayMove) against the state the
// database holds, not against a host's copy: a change another host made
// first wins, and a host's late change is dropped.

#include "sending/JobStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo::sending {

// A host working a shared job.
struct SharedHost {
    qint64 id = 0;
    QString name;        // as the rows show it: "host1: COM7 - ..."
    QStringList devices; // its device labels, as it joined
    bool gone = false;   // its lease ran out, or it left
};

// A row as another host changed it.
struct SharedRowChange {
    int index = 0;
    JobRowState state = JobRowState::Waiting;
    qint64 host = 0;     // the host that holds or held it; 0: none yet
    int device = 0;      // the port number on that host
    int attempts = 0;
    int parts = 0;
    QString lastError;
};

// What changed in a job since a host last looked.
struct SharedJobChanges {
    std::vector<SharedRowChange> rows;
    int pass = 0;
    JobState state = JobState::Running; // Stopped: a host stopped the job for all
    std::vector<SharedHost> hosts;
};

enum class ClaimOutcome {
    Claimed,     // the row is handed over to the device, committed
    NoneWaiting, // no row waits at or after the place asked
    HostGone,    // this host's lease ran out: it may take and write nothing more
    Failed,      // the database failed: nothing was handed over
};

class CSharedJobStore : public CJobStore {
public:
    // This store works `job` as host `name` with `devices`, under a lease of
    // `leaseMs` it must renew. Refuses a job that is not running (finished,
    // stopped) with *error. From here on this store's changes to the job are
    // this host's: Apply refuses them (false, *error) once the host is gone.
    virtual std::optional<qint64> JoinHost(qint64 job, const QString &name, const QStringList &devices,
                                           int leaseMs, QString *error) = 0;
    // False with *error when the host is gone (its lease ran out before).
    virtual bool RenewLease(qint64 job, qint64 host, int leaseMs, QString *error) = 0;
    // The host leaves the job; with `finishIfDone` the job is Finished when
    // no row of it waits or is on its way on any host.
    virtual void LeaveHost(qint64 job, qint64 host, bool finishIfDone) = 0;

    // Hands over to device `port` of `host` the first row at or after `from`
    // (the job's take order) that is waiting and was handed over fewer than
    // `maxAttempts` times; its index in *index.
    virtual ClaimOutcome ClaimNext(qint64 job, qint64 host, int from, int port, int maxAttempts, int *index,
                                   QString *error) = 0;
    // Every host of the job whose lease ran out is gone, and its rows handed
    // over without a verdict are Unknown, in one transaction. How many rows
    // changed, or -1 with *error.
    virtual int ExpireHosts(qint64 job, const QString &words, QString *error) = 0;
    // The rows changed since *cursor (empty: every row), the job's pass and
    // state, and its hosts; *cursor moves on. A row may come twice, never
    // not at all.
    virtual bool PullChanges(qint64 job, QByteArray *cursor, SharedJobChanges *out, QString *error) = 0;
    // The rows `indexes` as the database holds them now (rows a claim passed
    // over: another host's, or settled long ago).
    virtual bool ReadRowStates(qint64 job, const std::vector<int> &indexes, std::vector<SharedRowChange> *out,
                               QString *error) = 0;
    // Stop for every host: the job's state becomes Stopped.
    virtual bool RequestStop(qint64 job, QString *error) = 0;
};

} // namespace velmo::sending
