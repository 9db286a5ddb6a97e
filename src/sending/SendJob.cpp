#include "sending/SendJob.h"

#include "platform/ThreadPriority.h"
#include "platform/Trace.h"

#include "messages/TemplateStore.h"
#include "records/SentItems.h"
#include "sending/DeliveryReports.h"
#include "sending/JobJournal.h"
#include "sending/JobShare.h"
#include "sending/RowRules.h"

namespace velmo::sending {
namespace {

// Rows a claim passed over that are read back at once; the rest on a later scan.
constexpr std::size_t kPassedReadLimit = 256;

bool IsClaimableRow(const StatusRow &row)
{
    return row.Stage == RowStage::Waiting || row.Stage == RowStage::WaitingRetry;
}

} // namespace

CSendJob::CSendJob(CSendingState &state, const settings::CMainOptions &options, SendJobSetup setup)
    : m_state(state), m_options(options), m_setup(std::move(setup))
{
    for (const QString &number : m_setup.Exclusions)
        m_exclusions.insert(number.trimmed().toCaseFolded());
    for (const QString &number : m_setup.OptedOut)
        m_optedOut.insert(number.trimmed().toCaseFolded());
    // Reports need a store to be matched in; a job kept in memory asks none.
    m_reportsAsked = m_setup.Journal && m_options.DeliveryReports.load();
    if (m_reportsAsked) {
        CJobJournal *journal = m_setup.Journal;
        m_ear = std::make_unique<CDeliveryReportEar>(
            [journal](unsigned port, std::vector<modem::StatusReport> reports) {
                journal->QueueReports(port, std::move(reports));
            });
        for (CRowSender *sender : m_setup.Senders)
            if (sender)
                sender->SetUnsolicitedListener(m_ear.get());
        for (std::size_t i = 0; i < m_setup.JobRows.size(); ++i)
            m_listRowOfJobRow.emplace(m_setup.JobRows[i], int(i));
        journal->SetDeliveryListener([this](const std::vector<ReportedRow> &rows) { ApplyDelivery(rows); });
    }
}

CSendJob::~CSendJob()
{
    if (m_control.joinable()) {
        // Going away is not the user's Stop: the other hosts of a shared job go on.
        StopHere(!m_setup.Share);
        m_control.join();
    }
    if (m_setup.Share)
        m_setup.Share->StopWatch();
    FinishReports();
}

void CSendJob::FinishReports()
{
    if (!m_reportsAsked || m_reportsFinished)
        return;
    m_reportsFinished = true;
    // The device threads have ended: nobody reads the channels now. What
    // came since their last read is heard, later reports are kept by the devices.
    for (CRowSender *sender : m_setup.Senders)
        if (sender)
            sender->EndReports();
    m_setup.Journal->Flush(); // the reports heard are applied, and counted
    for (CRowSender *sender : m_setup.Senders)
        if (sender)
            sender->SetUnsolicitedListener(nullptr);
    m_setup.Journal->SetDeliveryListener({});
    m_setup.Journal->Flush(); // a round that still holds the old listener ends first
}

DeliveryCounts CSendJob::DeliveryCounts() const
{
    sending::DeliveryCounts counts{};
    for (int i = 0; i < kDeliveryOutcomeCount; ++i)
        counts[std::size_t(i)] = m_deliveryCounts[std::size_t(i)].load();
    return counts;
}

void CSendJob::CountDelivery(DeliveryOutcome from, DeliveryOutcome to)
{
    if (from == to)
        return;
    if (from != DeliveryOutcome::NotAsked)
        m_deliveryCounts[std::size_t(from)].fetch_sub(1);
    if (to != DeliveryOutcome::NotAsked)
        m_deliveryCounts[std::size_t(to)].fetch_add(1);
}

void CSendJob::ApplyDelivery(const std::vector<ReportedRow> &rows)
{
    bool changed = false;
    for (const ReportedRow &reported : rows) {
        if (reported.job != m_setup.Journal->Job())
            continue; // a report on an earlier job's message: the store has it
        int row = reported.index;
        if (!m_setup.JobRows.empty()) {
            const auto found = m_listRowOfJobRow.find(reported.index);
            if (found == m_listRowOfJobRow.end())
                continue;
            row = found->second;
        }
        m_list.Update(row, [&](StatusRow &r) {
            if (r.Delivery == reported.delivery)
                return false;
            CountDelivery(r.Delivery, reported.delivery);
            r.Delivery = reported.delivery;
            changed = true;
            return true;
        });
    }
    if (changed && OnProgress)
        OnProgress();
}

void CSendJob::Start(const QList<messages::RecipientRow> &rows)
{
    m_rows = rows;
    m_state.SendingActive.store(true);
    m_state.RunId.fetch_add(1);
    m_state.RetryMode.store(false);
    m_state.FinishedRows.store(0);
    m_state.StopSendingFlag.store(false);
    m_state.RetryPass.store(m_setup.FirstPass);
    m_state.RetryMode.store(m_setup.FirstPass > 0);
    m_state.MaxRetryPasses.store(m_options.RetryAttempts.load());
    m_state.PauseActive.store(false);
    m_state.PauseRemainingMs.store(0);
    m_state.SentSincePause.store(0);
    m_state.PausesTaken.store(0);
    m_state.ClearDeviceThreads();
    if (m_options.UseQuota.load())
        m_state.ClearQuotaUsage();
    m_list.Fill(m_rows);
    // What the other hosts did so far shows before the first row is taken.
    if (m_setup.Share)
        m_setup.Share->StartWatch([this] { return m_touch.load(); },
                                  [this](const SharedJobChanges &changes, quint32 stamp) { ApplyShared(changes, stamp); });
    m_control = std::thread([this] {
        platform::LowerThisThreadPriority();
        Run();
    });
}

void CSendJob::StopJob()
{
    if (m_setup.Share) {
        QString error;
        if (!m_setup.Share->RequestStop(&error))
            qCDebug(trace::lcSending).noquote() << QStringLiteral("the other hosts not told to stop: %1").arg(error);
    }
    StopHere(true);
}

void CSendJob::StopHere(bool byUser)
{
    if (byUser)
        m_stopRequested.store(true);
    m_state.PauseActive.store(false);
    m_state.PauseRemainingMs.store(0);
    m_state.StopSendingFlag.store(true);
    m_state.ClearDeviceThreads();
    Wake();
}

bool CSendJob::Wait(int timeoutMs)
{
    std::unique_lock lock(m_doneMutex);
    if (timeoutMs < 0) {
        m_done.wait(lock, [&] { return m_finished.load(); });
        return true;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_finished.load(); });
}

void CSendJob::Run()
{
    for (;;) {
        RunPass();
        m_passes.fetch_add(1);
        if (!EndOfPass())
            break;
    }
    CloseOut();
    if (m_setup.Share && m_stopRequested.load())
        AwaitOtherHosts();
    // Counted here, so the window does not scan a long list on its own thread.
    m_finalSummary = CountSummary();
    if (m_setup.Share) {
        // Another host may still be sending: the job is finished only when
        // nothing of it waits or is on its way anywhere.
        if (m_setup.Journal)
            m_setup.Journal->Flush();
        m_setup.Share->Leave(!m_stopRequested.load());
    } else if (m_setup.Journal && !m_abandoned.load()) {
        m_setup.Journal->SetState(m_stopRequested.load() ? JobState::Stopped : JobState::Finished);
        m_setup.Journal->Flush();
    }
    m_state.SendingActive.store(false);
    {
        std::lock_guard lock(m_doneMutex);
        m_finished.store(true);
    }
    m_done.notify_all();
    if (OnProgress)
        OnProgress();
}

bool CSendJob::AnyRowWaiting() const
{
    return m_list.FindFrom(0, IsWaitingRow) >= 0;
}

bool CSendJob::RunPass()
{
    m_state.PauseActive.store(false);
    m_state.SentSincePause.store(0);
    // A shared job's rows the others finished are counted as they come in.
    if (!m_state.RetryMode.load() && !m_setup.Share)
        m_state.FinishedRows.store(0);
    const int rows = m_list.RowCount();
    std::vector<std::unique_ptr<CSend_SMS_Thread>> threads;
    const std::size_t count = m_setup.RunningDeviceCount();
    for (std::size_t i = 0; i < count; ++i) {
        DeviceAssignment device = m_setup.Devices[i];
        device.DeviceIndex = int(i);
        // Never more threads than rows.
        if (m_setup.AllDevices && rows < device.DeviceIndex + 1)
            break;
        // A shared job's pass lasts while any host has a row of it on its
        // way: that row may come back for a retry, and the totals wait for it.
        if (m_state.StopSendingFlag.load() || !(m_setup.Share ? HasPendingRows() : AnyRowWaiting()))
            break;
        {
            std::lock_guard lock(m_devicesMutex);
            if (m_retiredTags.count(OwnTagOf(device.PortNumber)))
                continue;
        }
        if (!m_state.AddDeviceThread(device.DeviceIndex))
            continue;
        auto thread = std::make_unique<CSend_SMS_Thread>(*this, device);
        if (thread->QuotaType == QLatin1String("M") && thread->Quota <= 0) {
            m_state.EndDeviceThread(device.DeviceIndex);
            continue;
        }
        threads.push_back(std::move(thread));
    }
    // Started once every one is counted: a device leaves a row it failed to
    // the others, and must not take it for want of knowing they are coming.
    for (auto &thread : threads)
        thread->Start();
    for (auto &thread : threads)
        thread->Join();
    return !threads.empty();
}

bool CSendJob::EndOfPass()
{
    m_state.ClearDeviceThreads();
    // The last thread of the last pass ends the job.
    if (m_state.RetryPass.load() == m_state.MaxRetryPasses.load())
        m_state.StopSendingFlag.store(true);
    if (DevicesLeft().isEmpty())
        m_state.StopSendingFlag.store(true);
    if (m_state.StopSendingFlag.load())
        EndRows(m_stopRequested.load() ? SendOutcome::Stopped : SendOutcome::NotSent);
    m_state.PauseRemainingMs.store(0);
    if (m_state.MaxRetryPasses.load() > 0) {
        m_state.RetryMode.store(true);
        if (m_state.RetryPass.load() != m_state.MaxRetryPasses.load() && !m_state.StopSendingFlag.load()) {
            m_state.RetryPass.fetch_add(1);
            if (m_setup.Journal)
                m_setup.Journal->SetPass(m_state.RetryPass.load());
            m_state.FinishedRows.store(0);
            return StartRetryPass();
        }
        if (m_state.StopSendingFlag.load())
            m_state.RetryMode.store(false);
    }
    return false;
}

bool CSendJob::StartRetryPass()
{
    int finished = 0;
    const bool resendUnknown = m_options.ResendUnknown.load();
    const int reset = m_list.UpdateAll([&](int index, StatusRow &row) {
        // A row of a shared job another host already tried as often as the
        // job allows is not given back (the database would never hand it over).
        if (row.Stage == RowStage::Stopped || !IsRetryable(row.Outcome, resendUnknown)
            || row.Retries >= m_state.MaxRetryPasses.load()) {
            ++finished;
            return false;
        }
        if (m_setup.Journal)
            m_setup.Journal->Reset(JobRowOf(index));
        row.FailedOnPort = row.Port;
        row.Port = 0;
        row.Device.clear();
        row.HostId = 0;
        row.Touched = ++m_touch;
        if (row.Record == RowRecord::ItsHost)
            row.Record = RowRecord::None;
        row.Stage = RowStage::WaitingRetry;
        ++row.Retries;
        return true;
    });
    m_state.FinishedRows.store(finished);
    UpdateProgress(m_state.RunId.load());
    // Nothing to give back here, but another host's rows are still on their
    // way: one more pass waits for them.
    if (reset == 0 && !(m_setup.Share && HasPendingRows())) {
        m_state.StopSendingFlag.store(true);
        return false;
    }
    return true;
}

void CSendJob::EndRows(SendOutcome end)
{
    const qint64 host = m_setup.Share ? m_setup.Share->Host() : 0;
    m_list.UpdateAll([&](int index, StatusRow &row) {
        if (m_setup.Share && (row.HostId == 0 ? !m_stopRequested.load() : row.HostId != host))
            return false;
        const RowStage was = row.Stage;
        if (!EndRow(row, end))
            return false;
        row.Touched = ++m_touch;
        // A row waiting for a retry keeps its last verdict in the store, and
        // waits there to be taken up again by a resume.
        if (was == RowStage::Waiting || was == RowStage::Sending)
            JournalSettle(index, row.Outcome, row.Status);
        return true;
    });
}

void CSendJob::RecordAll()
{
    // Rows recorded on the way are passed over in one read, not one lock each.
    for (int row = m_list.FindFrom(0, IsRecordableRow); row >= 0; row = m_list.FindFrom(row + 1, IsRecordableRow))
        RecordRow(row);
}

void CSendJob::CloseOut()
{
    m_state.StopSendingFlag.store(true);
    // Whatever a pass left unfinished (a retry that will not come) ends here,
    // never left looking as if it were still on its way.
    EndRows(m_stopRequested.load() ? SendOutcome::Stopped : SendOutcome::NotSent);
    if (m_options.SaveSentItems.load())
        RecordAll();
}

int CSendJob::ProgressPosition() const
{
    const int rows = m_list.RowCount();
    if (m_finished.load() && !m_stopRequested.load())
        return rows;
    return sending::ProgressPosition(m_state.FinishedRows.load(), rows);
}

QString CSendJob::ProgressText() const
{
    return sending::ProgressText(ProgressPosition(), m_list.RowCount());
}

QString CSendJob::CurrentPauseText() const
{
    if (!m_state.PauseActive.load() || m_state.StopSendingFlag.load())
        return QString();
    return PauseText(m_state.PauseRemainingMs.load());
}

QStringList CSendJob::DevicesLeft() const
{
    std::lock_guard lock(m_devicesMutex);
    QStringList left;
    const std::size_t count = m_setup.RunningDeviceCount();
    for (std::size_t i = 0; i < count; ++i)
        if (!m_retiredTags.count(OwnTagOf(m_setup.Devices[i].PortNumber)))
            left << m_setup.Devices[i].DeviceLabel;
    return left;
}

JobSummary CSendJob::Summary() const
{
    if (m_abandoned.load()) {
        std::lock_guard lock(m_summaryMutex);
        return m_abandonedSummary;
    }
    return m_finished.load() ? m_finalSummary : CountSummary();
}

JobSummary SummaryOfStatusList(const StatusList &list, bool stopRequested, QMap<QString, int> *sentPerPort,
                               const std::function<bool(const StatusRow &)> &counted)
{
    JobSummary summary;
    list.ReadAll([&](int, const StatusRow &row) {
        if (counted && !counted(row))
            return true;
        ++summary.rows;
        if (row.Record == RowRecord::NotWritten)
            ++summary.recordsNotWritten;
        switch (row.Outcome) {
        case SendOutcome::Sent:
            ++summary.sent;
            summary.partsSent += row.PartsSent;
            if (sentPerPort)
                ++(*sentPerPort)[QString::number(row.Port)];
            break;
        case SendOutcome::Refused:
        case SendOutcome::Failed:
            ++summary.failed;
            break;
        case SendOutcome::PartlySent:
            ++summary.partly;
            summary.partsSent += row.PartsSent;
            break;
        case SendOutcome::Unknown:
            ++summary.unknown;
            break;
        case SendOutcome::Skipped:
            ++summary.skipped;
            break;
        case SendOutcome::Excluded:
            ++summary.excluded;
            break;
        case SendOutcome::Stopped:
            ++summary.stopped;
            break;
        case SendOutcome::NotSent:
        case SendOutcome::None:
            // Stopped before any pass took it, or never reached.
            ++(stopRequested ? summary.stopped : summary.unsent);
            break;
        }
        return true;
    });
    return summary;
}

QString CSendJob::StoreError() const
{
    std::lock_guard lock(m_devicesMutex);
    return m_storeError;
}

JobSummary CSendJob::HostSummary() const
{
    if (!m_setup.Share)
        return Summary();
    return CountSummary(true);
}

JobSummary CSendJob::CountSummary(bool hostOnly) const
{
    QMap<QString, int> perPort;
    std::function<bool(const StatusRow &)> ownRows;
    if (m_setup.Share)
        ownRows = [host = m_setup.Share->Host()](const StatusRow &row) { return row.HostId == host; };
    JobSummary summary = SummaryOfStatusList(m_list, m_stopRequested.load(), &perPort, ownRows);
    // Of a shared job: this host's devices, and the rows of every host.
    if (m_setup.Share && !hostOnly)
        summary = SummaryOfStatusList(m_list, m_stopRequested.load(), nullptr);
    for (const DeviceAssignment &device : m_setup.Devices)
        summary.sentPerDevice.append({device.DeviceLabel, perPort.value(QString::number(device.PortNumber))});
    {
        std::lock_guard lock(m_devicesMutex);
        summary.departures = m_departures;
    }
    return summary;
}

JobSummary CSendJob::Abandon()
{
    StopJob();
    m_abandoned.store(true); // from here on the device threads write no outcome
    EndRows(SendOutcome::Stopped);
    if (m_options.SaveSentItems.load())
        RecordAll();
    const JobSummary summary = CountSummary();
    if (m_setup.Journal) {
        // A shared job was stopped for every host by the Stop above.
        if (!m_setup.Share)
            m_setup.Journal->SetState(JobState::Stopped);
        m_setup.Journal->Flush();
    }
    std::lock_guard lock(m_summaryMutex);
    m_abandonedSummary = summary;
    return summary;
}

bool CSendJob::IsExcluded(const QString &number) const
{
    return !m_exclusions.isEmpty() && m_exclusions.contains(number.trimmed().toCaseFolded());
}

CRowSender *CSendJob::SenderFor(int deviceIndex) const
{
    return deviceIndex >= 0 && std::size_t(deviceIndex) < m_setup.Senders.size()
               ? m_setup.Senders[std::size_t(deviceIndex)]
               : nullptr;
}

void CSendJob::UpdateProgress(int runId)
{
    if (runId != m_state.RunId.load())
        return;
    if (OnProgress)
        OnProgress();
}

void CSendJob::RetireDevice(const QString &ownTag)
{
    {
        std::lock_guard lock(m_devicesMutex);
        m_retiredTags.insert(ownTag);
    }
    m_state.RemoveQuotaUsageOf(ownTag);
}

void CSendJob::DeviceLeaves(int portNumber, const QString &deviceLabel, const QString &reason)
{
    {
        std::lock_guard lock(m_devicesMutex);
        m_departures << DepartureText(deviceLabel, reason);
    }
    RetireDevice(OwnTagOf(portNumber));
}

int CSendJob::NoteNoVerdict(int portNumber)
{
    std::lock_guard lock(m_devicesMutex);
    return ++m_noVerdicts[portNumber];
}

bool CSendJob::HasPendingRows() const
{
    return m_list.FindFrom(0, IsPendingRow) >= 0;
}

int CSendJob::NextRow(int from, int portNumber, bool ownDevice) const
{
    // Rows this device may not claim are passed over in one read; the take
    // tests the claim again under the lock.
    const bool others = m_state.DeviceThreadCount() > 1;
    return m_list.FindFrom(from, [ownDevice, others, portNumber](const StatusRow &r) {
        return ClaimRow(r, ownDevice) && !LeftToOthers(r, portNumber, others);
    });
}

TakenRow CSendJob::TakeRow(int row, int portNumber, const QString &deviceLabel)
{
    if (m_setup.Share)
        return TakeSharedRow(row, portNumber, deviceLabel);
    // The number never changes after the table is filled, so the exclusion
    // and duplicate tests can be made before the lock.
    const QString number = m_list.Cell(row, kNumberColumn);
    const bool excluded = (m_options.UseExclusion.load() && IsExcluded(number))
        || (!m_optedOut.isEmpty() && m_optedOut.contains(number.trimmed().toCaseFolded()));
    const bool skipped = !excluded && m_options.SkipDuplicates.load() && m_list.FirstOccurrence(number) != row;
    const bool others = m_state.DeviceThreadCount() > 1;
    const bool own = deviceLabel.contains(OwnTagOf(portNumber));

    TakenRow taken;
    taken.index = row;
    m_list.Update(row, [&](StatusRow &r) {
        if (!ClaimRow(r, own) || LeftToOthers(r, portNumber, others))
            return false;
        r.Port = portNumber;
        r.Device = deviceLabel;
        if (excluded || skipped) {
            r.Stage = RowStage::Done;
            r.Outcome = excluded ? SendOutcome::Excluded : SendOutcome::Skipped;
            r.Status = OutcomeText(r.Outcome);
            m_state.FinishedRows.fetch_add(1);
            taken.take = TakenRow::Take::Settled;
        } else {
            r.Stage = RowStage::Sending;
            r.TakenOnPort = portNumber;
            taken.take = TakenRow::Take::ToSend;
        }
        taken.row = r;
        return true;
    });
    switch (taken.take) {
    case TakenRow::Take::None:
        break;
    case TakenRow::Take::Settled:
        JournalSettle(row, taken.row.Outcome, taken.row.Status);
        UpdateProgress(m_state.RunId.load());
        break;
    case TakenRow::Take::ToSend:
        // Write ahead of the modem: the store knows the row went to this
        // device before any byte of it does.
        taken.handedOver = JournalHandOver(row, portNumber, &taken.why);
        if (!taken.handedOver)
            StopJob(); // nothing may go out unrecorded: the row fails unsent and the job stops
        break;
    }
    return taken;
}

RowEnd CSendJob::FinishRow(int row, int portNumber, int runId, const SendResult &result)
{
    const bool retry = m_options.RetryAttempts.load() > 0 && IsRetryable(result.outcome, m_options.ResendUnknown.load());
    RowEnd end;
    QString message;
    m_list.Update(row, [&](StatusRow &r) {
        // A row the job ended meanwhile (a second Stop made it unknown) keeps that.
        if (!m_state.SendingActive.load() || m_state.RunId.load() != runId || m_abandoned.load())
            return false;
        if (r.Stage != RowStage::Sending || r.Port != portNumber)
            return false;
        r.Outcome = result.outcome;
        r.PartsSent = result.partsSent;
        r.Status = result.status;
        r.Touched = ++m_touch;
        m_state.FinishedRows.fetch_add(1);
        if (result.outcome == SendOutcome::Stopped) {
            r.Stage = RowStage::Stopped; // the stop came before any of it went out
        } else if (retry && r.Retries < m_state.MaxRetryPasses.load()) {
            r.Stage = RowStage::RetryNext;
        } else {
            r.Stage = RowStage::Done;
            end.countedSent = result.outcome == SendOutcome::Sent;
        }
        if (m_reportsAsked && result.outcome == SendOutcome::Sent && !result.references.isEmpty()
            && r.Delivery == DeliveryOutcome::NotAsked) {
            CountDelivery(r.Delivery, DeliveryOutcome::Awaiting);
            r.Delivery = DeliveryOutcome::Awaiting;
        }
        message = r.Message;
        end.written = true;
        return true;
    });
    if (end.written) {
        m_state.SentSincePause.fetch_add(1);
        // A failure that will be retried is recorded only in the last pass.
        const bool recordNow = !retry || m_state.RetryPass.load() == m_state.MaxRetryPasses.load();
        if (m_options.SaveSentItems.load() && recordNow)
            RecordRow(row);
        if (m_options.SaveToTemplates.load())
            KeepTemplate(message);
        JournalSettle(row, result.outcome, result.status, result.partsSent, result.references);
    }
    UpdateProgress(runId);
    return end;
}

TakenRow CSendJob::TakeSharedRow(int row, int portNumber, const QString &deviceLabel)
{
    // The job's rules on duplicates and exclusions were applied when it was
    // created: every host sends the same rows.
    TakenRow taken;
    CJobShare &share = *m_setup.Share;
    int claimed = -1;
    QString why;
    // The verdicts of this host's rows go to the database before it takes
    // another: a crash then costs at most the row each device has on its way.
    if (m_setup.Journal)
        m_setup.Journal->Flush();
    const ClaimOutcome outcome =
        share.Claim(row, portNumber, m_options.RetryAttempts.load() + 1, &claimed, &why);
    if (outcome == ClaimOutcome::HostGone || outcome == ClaimOutcome::Failed) {
        // Nothing is sent without its hand-over committed: this host takes no more rows.
        qCDebug(trace::lcSending).noquote() << QStringLiteral("no row claimed on port %1: %2").arg(portNumber).arg(why);
        {
            std::lock_guard lock(m_devicesMutex);
            if (m_storeError.isEmpty())
                m_storeError = why.trimmed().isEmpty()
                                   ? QStringLiteral("The job's database gave this host no further row")
                                   : QStringLiteral("The job's database gave this host no further row: %1").arg(why.trimmed());
        }
        StopHere(false);
        return taken;
    }
    const int rows = m_list.RowCount();
    if (outcome != ClaimOutcome::Claimed) {
        // Nothing waits from here on, though this host saw rows waiting: what
        // the database holds of them now (another host has them, or they
        // were settled long ago and no later pull would tell). Rows a
        // successful claim passed over are left to the next pull.
        std::vector<int> passed;
        for (int at = m_list.FindFrom(row, IsClaimableRow); at >= 0 && passed.size() < kPassedReadLimit;
             at = m_list.FindFrom(at + 1, IsClaimableRow))
            passed.push_back(at);
        share.ReadRows(passed);
        return taken;
    }
    if (claimed < 0 || claimed >= rows)
        return taken;
    if (m_setup.Journal)
        m_setup.Journal->Adopt(claimed, JobRowState::HandedOver);
    const QString label = SharedDeviceLabel(share.HostName(), deviceLabel);
    m_list.Update(claimed, [&](StatusRow &r) {
        r.Port = portNumber;
        r.Device = label;
        r.HostId = share.Host();
        r.Stage = RowStage::Sending;
        r.Outcome = SendOutcome::None;
        r.Record = RowRecord::None;
        r.TakenOnPort = portNumber;
        r.Touched = ++m_touch;
        taken.row = r;
        return true;
    });
    taken.take = TakenRow::Take::ToSend;
    taken.index = claimed;
    return taken;
}

void CSendJob::AwaitOtherHosts()
{
    // A stopped job's totals are true once the messages on their way on the
    // other hosts have their verdicts, or their hosts' leases ran out (then
    // they are unknown). A host that cannot reach the database any more
    // stops waiting after two leases.
    const auto end = std::chrono::steady_clock::now() + 2 * m_setup.Share->LeaseLength();
    for (;;) {
        const quint64 seen = m_list.Version();
        if (m_setup.Share->Gone() || m_list.FindFrom(0, IsPendingRow) < 0 || std::chrono::steady_clock::now() > end)
            return;
        m_list.WaitForChange(seen, m_setup.IdleWaitMs);
    }
}

void CSendJob::ApplyShared(const SharedJobChanges &changes, quint32 stamp)
{
    CJobShare &share = *m_setup.Share;
    int ended = 0;
    for (const SharedRowChange &change : changes.rows) {
        if (change.index < 0 || change.index >= m_list.RowCount())
            continue;
        const QString label = change.host > 0 ? share.DeviceLabelOf(change.host, change.device) : QString();
        bool finished = false;
        const bool changed = m_list.Update(change.index, [&](StatusRow &r) {
            // Changed here since the read began: this host knows better.
            if (r.Touched > stamp)
                return false;
            const bool pending = IsPendingRow(r);
            if (!ApplySharedChange(r, change, share.Host(), label))
                return false;
            finished = pending && !IsPendingRow(r);
            return true;
        });
        if (changed && m_setup.Journal)
            m_setup.Journal->Adopt(change.index, change.state);
        ended += finished ? 1 : 0;
    }
    if (ended > 0) {
        m_state.FinishedRows.fetch_add(ended);
        UpdateProgress(m_state.RunId.load());
    }
    if (changes.state == JobState::Stopped && !m_stopRequested.load())
        StopHere(true); // stopped on another host: stopped here too
    if (share.Gone() && !m_state.StopSendingFlag.load())
        StopHere(false);
}

void CSendJob::RecordRow(int row)
{
    StatusRow snapshot;
    bool record = false;
    m_list.Update(row, [&](StatusRow &r) {
        if (!IsRecordableRow(r))
            return false;
        r.Record = RowRecord::Written;
        snapshot = r;
        record = true;
        return true;
    });
    if (record) {
        QString error;
        if (!m_setup.StoreLocks || m_setup.SentItemsStore.isEmpty()
            || !records::AppendSentItem(*m_setup.StoreLocks, m_setup.SentItemsStore,
                                        records::NewSentItem(snapshot.Number, snapshot.Message,
                                                             snapshot.Status.trimmed(),
                                                             SentItemOutcomeOf(snapshot.Outcome), snapshot.TakenOnPort),
                                        &error)) {
            qCDebug(trace::lcSending).noquote() << QStringLiteral("row %1 not recorded in sent items: %2").arg(row).arg(error);
            m_list.Update(row, [](StatusRow &r) {
                r.Record = RowRecord::NotWritten;
                return true;
            });
        } else if (m_setup.Journal) {
            // The record is on disk (the append flushes it): only now does the row count as recorded.
            m_setup.Journal->Recorded(JobRowOf(row));
        }
    }
}

int CSendJob::JobRowOf(int row) const
{
    return m_setup.JobRows.empty() ? row
           : row >= 0 && std::size_t(row) < m_setup.JobRows.size() ? m_setup.JobRows[std::size_t(row)]
                                                                  : -1;
}

bool CSendJob::JournalHandOver(int row, int portNumber, QString *error)
{
    return !m_setup.Journal || m_setup.Journal->HandOver(JobRowOf(row), portNumber, error);
}

void CSendJob::JournalSettle(int row, SendOutcome outcome, const QString &words, int parts,
                             const QString &references)
{
    if (m_setup.Journal)
        m_setup.Journal->Settle(JobRowOf(row), StateOfOutcome(outcome), words, parts, false, references);
}

void CSendJob::KeepTemplate(const QString &message)
{
    if (!m_setup.Templates || message.trimmed().isEmpty())
        return;
    QString error;
    m_setup.Templates->KeepSentMessage(message, &error);
}

void CSendJob::Sleep(int ms, const std::function<bool()> &until)
{
    std::unique_lock lock(m_wakeMutex);
    m_wake.wait_for(lock, m_setup.Clock.Scaled(ms), until);
}

void CSendJob::Wake()
{
    { std::lock_guard lock(m_wakeMutex); }
    m_wake.notify_all();
}

} // namespace velmo::sending
