#pragma once
// Writes a running job's row changes to its store ahead of the modem. A
// hand-over waits until it is committed, so no byte of a message reaches a
// modem before the store knows the row was given to it; verdicts and other
// changes are queued and go with the next commit. One writer thread commits
// whatever has queued meanwhile in one transaction, so device threads that
// hand over at the same moment share one disk flush (a thread waits for its
// own commit only).
//
// Every change passes MayMove against the journal's copy of the row states;
// a change the rule refuses is dropped (and traced), never written.

#include "sending/JobStore.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo::sending {

class CJobJournal {
public:
    // `states` are the job's rows as the store holds them now, by job row index.
    CJobJournal(CJobStore &store, qint64 job, std::vector<JobRowState> states);
    ~CJobJournal(); // commits what is queued, then ends the writer
    CJobJournal(const CJobJournal &) = delete;
    CJobJournal &operator=(const CJobJournal &) = delete;

    qint64 Job() const { return m_job; }

    // The row goes to device `port`: returns once that is on disk. False
    // (with *error) when the store failed or the rule refused: nothing of the
    // row may then be sent.
    bool HandOver(int index, int port, QString *error);
    // The row's verdict (or a settlement without a device: skipped, excluded,
    // stopped, not sent); `recorded`: its sent item is on disk already.
    void Settle(int index, JobRowState state, const QString &words, int parts = 0, bool recorded = false,
                const QString &references = {});
    // The row's sent item is on disk.
    void Recorded(int index);
    // The job asked for delivery reports: a sent row's settle makes its parts
    // await them. Set before the first settle.
    void AwaitReports(bool await);
    // Delivery reports heard from the device on `port` while the job runs.
    // The writer applies them after the changes queued before them; one that
    // matches no part yet (its row's settle may be on its way: a quick
    // network reports before the journal commits) is tried again after each
    // later commit until the journal ends, then dropped (traced).
    void QueueReports(unsigned port, std::vector<modem::StatusReport> reports);
    // Called on the writer thread, without the journal's lock, with the rows
    // whose delivery outcome changed (rows of any job the device sent).
    void SetDeliveryListener(std::function<void(const std::vector<ReportedRow> &)> listener);
    // The row goes back to Waiting (a retry pass).
    void Reset(int index);
    void SetPass(int pass);
    void SetState(JobState state);
    // Waits until everything queued is committed; false when a commit failed.
    bool Flush();
    // The first commit failure; empty while all went well.
    QString Error() const;
    JobRowState StateOf(int index) const;
    // The row's state as the store holds it now, changed outside this
    // journal (a shared job's claim, another host): only the copy the rule
    // is checked against moves.
    void Adopt(int index, JobRowState state);

private:
    // With m_mutex held: checks the rule and queues; the sequence number to wait for, 0 when refused.
    quint64 Queue(const RowChange &change);
    void Run();
    // On the writer thread, without the lock: applies the reports heard and
    // keeps those that matched nothing for the next round.
    void ApplyHeardReports(std::vector<std::pair<unsigned, modem::StatusReport>> heard);

    CJobStore &m_store;
    const qint64 m_job;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_committedChanged;
    std::vector<JobRowState> m_states;
    std::vector<RowChange> m_pending;
    std::optional<int> m_pass;
    std::optional<JobState> m_state;
    quint64 m_queued = 0;
    quint64 m_committed = 0; // changes the writer has dealt with
    quint64 m_stored = 0;    // changes on disk: after a failure, no later change is written
    bool m_failed = false;
    bool m_ending = false;
    QString m_error;
    bool m_awaitReports = false;
    std::vector<std::pair<unsigned, modem::StatusReport>> m_heard;     // not yet applied
    std::vector<std::pair<unsigned, modem::StatusReport>> m_unmatched; // writer thread only
    std::function<void(const std::vector<ReportedRow> &)> m_deliveryListener;
    std::thread m_writer;
};

} // namespace velmo::sending
