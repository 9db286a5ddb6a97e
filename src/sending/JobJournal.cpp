/*
 * Keeps a job's row changes flowing to its store from one writer thread. Device threads queue row
 * changes, pass and state updates and heard delivery reports under one mutex, each bumping
 * m_queued; the writer, started in the constructor, takes all that has queued and makes one Apply
 * call per round. m_committed says how far the writer has dealt with the queue and m_stored how
 * far that reached disk, so HandOver and Flush wait on m_committedChanged and then compare with
 * m_stored. After one failed commit nothing more is written.
 */
#include "sending/JobJournal.h"

#include "platform/Trace.h"

#include <QDateTime>

namespace velmo::sending {

CJobJournal::CJobJournal(CJobStore &store, qint64 job, std::vector<JobRowState> states)
    : m_store(store), m_job(job), m_states(std::move(states))
{
    // Started in the body, so every member the writer reads is already built.
    m_writer = std::thread([this] { Run(); });
}

CJobJournal::~CJobJournal()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the writer cannot miss it between checking its predicate and
        // sleeping; the writer leaves only once nothing queued is left, so join returns after the
        // last commit.
        m_ending = true;
    }
    m_work.notify_all();
    m_writer.join();
}

quint64 CJobJournal::Queue(const RowChange &change)
{
    // Recorded changes move no state, so they skip both the index check and the rule.
    if (change.kind != RowChange::Kind::Recorded) {
        if (change.index < 0 || std::size_t(change.index) >= m_states.size()) {
            qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: no row %2").arg(m_job).arg(change.index);
            return 0;
        }
        JobRowState &state = m_states[std::size_t(change.index)];
        if (!MayMove(state, change.state)) {
            qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1 row %2: %3 may not become %4")
                                                        .arg(m_job)
                                                        .arg(change.index)
                                                        .arg(StateName(state), StateName(change.state));
            return 0;
        }
        // The copy moves at queue time, so a second change queued before the commit is checked
        // against this one.
        state = change.state;
    }
    m_pending.push_back(change);
    return ++m_queued;
}

bool CJobJournal::HandOver(int index, int port, QString *error)
{
    RowChange change;
    change.kind = RowChange::Kind::HandOver;
    change.index = index;
    change.state = JobRowState::HandedOver;
    change.device = port;
    change.atMs = QDateTime::currentMSecsSinceEpoch();
    std::unique_lock lock(m_mutex);
    // After a failed commit the row is refused at once, without queueing.
    if (m_failed) {
        if (error)
            *error = m_error;
        return false;
    }
    const quint64 mine = Queue(change);
    if (mine == 0) {
        if (error)
            *error = QStringLiteral("the row is not waiting");
        return false;
    }
    m_work.notify_one();
    // Waits for the commit that covers this change, possibly shared with other threads' changes;
    // m_stored below `mine` means that commit, or an earlier one, failed.
    m_committedChanged.wait(lock, [&] { return m_committed >= mine; });
    if (m_stored < mine) {
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

void CJobJournal::Settle(int index, JobRowState state, const QString &words, int parts, bool recorded,
                         const QString &references)
{
    RowChange change;
    change.kind = RowChange::Kind::Settle;
    change.index = index;
    change.state = state;
    change.error = words;
    change.parts = parts;
    change.recorded = recorded;
    change.references = references;
    change.atMs = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(m_mutex);
    // Read under the lock, so a concurrent AwaitReports is seen whole; only a Sent row with part
    // references waits for reports.
    change.awaitReports = m_awaitReports && state == JobRowState::Sent && !references.isEmpty();
    if (Queue(change))
        m_work.notify_one();
}

void CJobJournal::Recorded(int index)
{
    RowChange change;
    change.kind = RowChange::Kind::Recorded;
    change.index = index;
    std::lock_guard lock(m_mutex);
    Queue(change);
    m_work.notify_one();
}

void CJobJournal::Reset(int index)
{
    RowChange change;
    change.kind = RowChange::Kind::Reset;
    change.index = index;
    change.state = JobRowState::Waiting;
    std::lock_guard lock(m_mutex);
    if (Queue(change))
        m_work.notify_one();
}

void CJobJournal::AwaitReports(bool await)
{
    std::lock_guard lock(m_mutex);
    m_awaitReports = await;
}

void CJobJournal::QueueReports(unsigned port, std::vector<modem::StatusReport> reports)
{
    if (reports.empty())
        return;
    std::lock_guard lock(m_mutex);
    for (modem::StatusReport &report : reports)
        m_heard.emplace_back(port, std::move(report));
    // Reports carry no row change, so m_queued is bumped here: the writer wakes for them and a
    // Flush waits until they are applied.
    ++m_queued;
    m_work.notify_one();
}

void CJobJournal::SetDeliveryListener(std::function<void(const std::vector<ReportedRow> &)> listener)
{
    std::lock_guard lock(m_mutex);
    m_deliveryListener = std::move(listener);
}

void CJobJournal::ApplyHeardReports(std::vector<std::pair<unsigned, modem::StatusReport>> heard)
{
    // The older ones first: a report that waited is not overtaken by a later one of the same reference.
    heard.insert(heard.begin(), std::make_move_iterator(m_unmatched.begin()),
                 std::make_move_iterator(m_unmatched.end()));
    m_unmatched.clear();
    std::vector<ReportedRow> changed;
    // Example: reports from ports 3, 3, 5, 3 in that order make three store calls: two reports for
    // port 3, one for port 5, then one for port 3.
    std::size_t from = 0;
    while (from < heard.size()) {
        // One call per run of reports from one device.
        std::size_t to = from;
        std::vector<modem::StatusReport> reports;
        while (to < heard.size() && heard[to].first == heard[from].first)
            reports.push_back(heard[to++].second);
        ReportsApplied applied;
        QString error;
        if (!m_store.ApplyReports(heard[from].first, reports, &applied, &error)) {
            qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: delivery reports not kept: %2")
                                                        .arg(m_job)
                                                        .arg(error);
            // A failed store call counts as no match, so all of this run's reports are kept and
            // tried after the next commit.
            applied.matchedEach.assign(reports.size(), false);
        }
        for (std::size_t i = 0; i < reports.size(); ++i)
            if (!applied.matchedEach[i])
                m_unmatched.emplace_back(heard[from].first, reports[i]);
        changed.insert(changed.end(), applied.rows.begin(), applied.rows.end());
        from = to;
    }
    // A report nobody will match (another program's message) is not kept for ever.
    constexpr std::size_t kMostUnmatched = 4096;
    if (m_unmatched.size() > kMostUnmatched)
        m_unmatched.erase(m_unmatched.begin(), m_unmatched.end() - kMostUnmatched);
    std::function<void(const std::vector<ReportedRow> &)> listener;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called without it, so the listener never runs while the
        // journal's lock is held.
        listener = m_deliveryListener;
    }
    if (listener && !changed.empty())
        listener(changed);
}

void CJobJournal::SetPass(int pass)
{
    std::lock_guard lock(m_mutex);
    // A second call before the next commit replaces the first; the bump makes the writer store it
    // and Flush wait for it.
    m_pass = pass;
    ++m_queued;
    m_work.notify_one();
}

void CJobJournal::SetState(JobState state)
{
    std::lock_guard lock(m_mutex);
    m_state = state;
    ++m_queued;
    m_work.notify_one();
}

bool CJobJournal::Flush()
{
    std::unique_lock lock(m_mutex);
    // Only what was queued by now is waited for; changes queued later are not.
    const quint64 target = m_queued;
    m_committedChanged.wait(lock, [&] { return m_committed >= target; });
    return m_stored >= target;
}

QString CJobJournal::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void CJobJournal::Adopt(int index, JobRowState state)
{
    std::lock_guard lock(m_mutex);
    // Neither checked against MayMove nor queued: nothing is written.
    if (index >= 0 && std::size_t(index) < m_states.size())
        m_states[std::size_t(index)] = state;
}

JobRowState CJobJournal::StateOf(int index) const
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && std::size_t(index) < m_states.size() ? m_states[std::size_t(index)] : JobRowState::Waiting;
}

void CJobJournal::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_committed < m_queued || m_ending; });
        // It leaves only when ending with every queued change dealt with, so the destructor's join
        // loses nothing.
        if (m_committed >= m_queued && m_ending)
            return;
        std::vector<RowChange> batch;
        batch.swap(m_pending);
        const std::optional<int> pass = std::exchange(m_pass, std::nullopt);
        const std::optional<JobState> state = std::exchange(m_state, std::nullopt);
        // Everything queued up to now goes in this round; the lock is then dropped so device
        // threads keep queueing during the disk write, and their changes wait for the next round.
        const quint64 target = m_queued;
        std::vector<std::pair<unsigned, modem::StatusReport>> heard;
        heard.swap(m_heard);
        lock.unlock();
        QString error;
        // After a failure nothing more is written; a round of reports alone makes no Apply call.
        // m_failed is written only on this thread, so reading it unlocked here is consistent.
        const bool ok = m_failed || (batch.empty() && !pass && !state)
                        || m_store.Apply(m_job, batch, pass, state, &error);
        // After the changes: a report may speak of a row settled in this very batch.
        if (!heard.empty() || (!batch.empty() && !m_unmatched.empty()))
            ApplyHeardReports(std::move(heard));
        lock.lock();
        if (ok && !m_failed)
            m_stored = target;
        if (!ok && !m_failed) {
            m_failed = true;
            m_error = QStringLiteral("The job store cannot be written: %1").arg(error.trimmed());
            qCDebug(trace::lcSending).noquote() << m_error;
        }
        // Advances even after a failure, so waiters wake and learn of it from m_stored.
        m_committed = target;
        m_committedChanged.notify_all();
        if (m_committed >= m_queued && m_ending && !m_unmatched.empty())
            qCDebug(trace::lcSending).noquote()
                << QStringLiteral("job %1: %2 delivery reports matched no part").arg(m_job).arg(m_unmatched.size());
    }
}

} // namespace velmo::sending
