#include "sending/JobShare.h"

#include "platform/Trace.h"
#include "sending/JobLaunch.h"
#include "sending/RowRules.h"

namespace velmo::sending {

QString SharedDeviceLabel(const QString &host, const QString &device)
{
    return QStringLiteral("%1: %2").arg(host, device);
}

bool ApplySharedChange(StatusRow &row, const SharedRowChange &change, qint64 ownHost, const QString &deviceLabel)
{
    // A row on its way here changes only by this host's hand. (A read older
    // than what this host did to a row never reaches here: the job checks.)
    if (row.HostId == ownHost && row.Stage == RowStage::Sending)
        return false;
    // Nor does a hand-over to this host come back: this host made it, and a
    // read taken before its verdict was committed would only undo that.
    if (change.host == ownHost && change.state == JobRowState::HandedOver)
        return false;
    if (change.attempts > 0)
        row.Retries = std::max(row.Retries, change.attempts - 1);
    switch (change.state) {
    case JobRowState::Waiting: {
        const bool waitingHere = (row.Stage == RowStage::Waiting || row.Stage == RowStage::WaitingRetry)
                                 && (row.HostId == 0 || row.HostId == ownHost);
        if (waitingHere)
            return false;
        row.Stage = change.attempts > 0 ? RowStage::WaitingRetry : RowStage::Waiting;
        row.Outcome = SendOutcome::None;
        row.Record = RowRecord::None;
        row.HostId = 0;
        row.Port = 0;
        row.Device.clear();
        row.Status.clear();
        row.PartsSent = 0;
        return true;
    }
    case JobRowState::HandedOver:
        row.Stage = RowStage::Sending;
        row.Outcome = SendOutcome::None;
        row.Status.clear();
        break;
    default:
        row.Outcome = OutcomeOfState(change.state);
        row.Stage = change.state == JobRowState::Stopped ? RowStage::Stopped : RowStage::Done;
        row.Status = change.lastError.isEmpty() ? OutcomeText(row.Outcome) : change.lastError;
        row.PartsSent = change.parts;
        break;
    }
    row.HostId = change.host;
    row.Port = change.device;
    row.TakenOnPort = change.device;
    if (change.host != 0)
        row.Device = deviceLabel;
    // Its record is the business of the host that sent it: never recorded twice.
    if (change.host != ownHost)
        row.Record = RowRecord::ItsHost;
    else if (row.Record == RowRecord::ItsHost)
        row.Record = RowRecord::None;
    return true;
}

CJobShare::CJobShare(CSharedJobStore &store, qint64 job, qint64 host, QString hostName, SharePacing pacing)
    : m_store(store), m_job(job), m_host(host), m_hostName(std::move(hostName)), m_pacing(pacing),
      m_renewed(std::chrono::steady_clock::now())
{
}

std::unique_ptr<CJobShare> CJobShare::Join(CSharedJobStore &store, qint64 job, const QString &hostName,
                                           const QStringList &devices, SharePacing pacing, QString *error)
{
    const std::optional<qint64> host = store.JoinHost(job, hostName, devices, pacing.leaseMs, error);
    if (!host)
        return nullptr;
    return std::unique_ptr<CJobShare>(new CJobShare(store, job, *host, hostName, pacing));
}

CJobShare::~CJobShare()
{
    Leave(false);
}

void CJobShare::Leave(bool finishIfDone)
{
    StopWatch();
    if (m_left)
        return;
    m_left = true;
    m_store.LeaveHost(m_job, m_host, finishIfDone && !m_gone.load());
}

ClaimOutcome CJobShare::Claim(int from, int port, int maxAttempts, int *index, QString *error)
{
    if (m_gone.load())
        return ClaimOutcome::HostGone;
    const ClaimOutcome outcome = m_store.ClaimNext(m_job, m_host, from, port, maxAttempts, index, error);
    if (outcome == ClaimOutcome::HostGone)
        m_gone.store(true);
    return outcome;
}

bool CJobShare::RequestStop(QString *error)
{
    return m_store.RequestStop(m_job, error);
}

void CJobShare::StartWatch(Stamp stamp, Apply apply)
{
    m_stamp = std::move(stamp);
    m_apply = std::move(apply);
    PullOnce();
    m_watch = std::thread([this] { Watch(); });
}

void CJobShare::StopWatch()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_watchEnding = true;
    }
    m_watchWake.notify_all();
    if (m_watch.joinable())
        m_watch.join();
}

bool CJobShare::ReadRows(const std::vector<int> &indexes)
{
    if (indexes.empty() || !m_apply)
        return true;
    // Read and applied under one lock, so no older read is applied after a newer one.
    std::lock_guard lock(m_applyMutex);
    const quint32 stamp = m_stamp ? m_stamp() : 0;
    SharedJobChanges changes;
    QString error;
    if (!m_store.ReadRowStates(m_job, indexes, &changes.rows, &error)) {
        qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: rows not read: %2").arg(m_job).arg(error);
        return false;
    }
    // Only the rows: the job's state and pass come with the watch's reads.
    changes.state = JobState::Running;
    changes.pass = -1;
    bool unknownHost = false;
    {
        std::lock_guard hostsLock(m_hostsMutex);
        for (const SharedRowChange &change : changes.rows)
            unknownHost = unknownHost || (change.host > 0 && !m_hosts.contains(change.host));
    }
    // A host that joined since the watch last looked: a pull names it before
    // its rows are shown, and brings what is newer than the rows just read.
    SharedJobChanges pulled;
    const quint32 pulledStamp = m_stamp ? m_stamp() : 0;
    const bool pulledOk = unknownHost && m_store.PullChanges(m_job, &m_cursor, &pulled, &error);
    if (pulledOk)
        KeepHosts(pulled.hosts);
    m_apply(changes, stamp);
    if (pulledOk)
        m_apply(pulled, pulledStamp);
    return true;
}

bool CJobShare::PullOnce()
{
    std::lock_guard lock(m_applyMutex);
    const quint32 stamp = m_stamp ? m_stamp() : 0;
    SharedJobChanges changes;
    QString error;
    if (!m_store.PullChanges(m_job, &m_cursor, &changes, &error)) {
        qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: the others' changes not read: %2").arg(m_job).arg(error);
        return false;
    }
    KeepHosts(changes.hosts);
    if (m_apply)
        m_apply(changes, stamp);
    return true;
}

void CJobShare::KeepHosts(const std::vector<SharedHost> &hosts)
{
    std::lock_guard lock(m_hostsMutex);
    for (const SharedHost &host : hosts)
        m_hosts.insert(host.id, host);
}

QString CJobShare::DeviceLabelOf(qint64 host, int port) const
{
    std::lock_guard lock(m_hostsMutex);
    const auto found = m_hosts.constFind(host);
    if (found == m_hosts.constEnd())
        return SharedDeviceLabel(QStringLiteral("host %1").arg(host), OwnTagOf(port));
    for (const QString &device : found->devices)
        if (PortOfEntry(device) == port)
            return SharedDeviceLabel(found->name, device);
    return SharedDeviceLabel(found->name, OwnTagOf(port));
}

void CJobShare::Watch()
{
    using Clock = std::chrono::steady_clock;
    const auto lease = std::chrono::milliseconds(m_pacing.leaseMs);
    for (;;) {
        {
            std::unique_lock lock(m_watchMutex);
            if (m_watchWake.wait_for(lock, std::chrono::milliseconds(m_pacing.watchMs), [&] { return m_watchEnding; }))
                return;
        }
        // Renewed at a third of the lease, so one late renewal costs nothing.
        if (!m_gone.load() && Clock::now() - m_renewed >= lease / 3) {
            QString error;
            if (m_store.RenewLease(m_job, m_host, m_pacing.leaseMs, &error)) {
                m_renewed = Clock::now();
            } else {
                qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: lease not renewed: %2").arg(m_job).arg(error);
                // Refused or not reached: either way, once a whole lease has
                // passed without a renewal the others may have taken over.
                if (Clock::now() - m_renewed >= lease)
                    m_gone.store(true);
            }
        }
        QString error;
        if (m_store.ExpireHosts(m_job, HostLeftBeforeVerdictText(), &error) < 0)
            qCDebug(trace::lcSending).noquote() << QStringLiteral("job %1: leases not checked: %2").arg(m_job).arg(error);
        PullOnce();
    }
}

} // namespace velmo::sending
