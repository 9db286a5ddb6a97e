#include "sending/CSend_SMS_Thread.h"

#include "platform/ThreadPriority.h"

#include "modem/CSMSException.h"
#include "sending/DeviceJob.h"
#include "sending/RowRules.h"
#include "sending/RowSender.h"

namespace velmo::sending {

CSend_SMS_Thread::CSend_SMS_Thread(CDeviceJob &job, const DeviceAssignment &assignment)
    : DeviceIndex(assignment.DeviceIndex), PortNumber(assignment.PortNumber), DeviceLabel(assignment.DeviceLabel),
      SmsMode(assignment.SmsMode), PortName(QStringLiteral("COM%1").arg(assignment.PortNumber)),
      StatusRowCount(job.RowCount()), UseCustomSmsc(assignment.UseCustomSmsc),
      CustomSmsc(assignment.CustomSmsc), RunId(job.State().RunId.load()), Quota(assignment.Quota),
      QuotaType(assignment.QuotaType == QLatin1String("M") ? assignment.QuotaType : QStringLiteral("A")), m_job(job)
{
    // A retry pass only gets what the device has left of its quota.
    if (QuotaType == QLatin1String("M"))
        Quota -= job.State().QuotaAlreadySent(PortName);
}

CSend_SMS_Thread::~CSend_SMS_Thread()
{
    Join();
}

void CSend_SMS_Thread::Start()
{
    m_thread = std::thread([this] {
        platform::LowerThisThreadPriority();
        Run();
    });
}

void CSend_SMS_Thread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CSend_SMS_Thread::MayGoOn() const
{
    const CSendingState &state = m_job.State();
    return StatusRowCount > 0 && state.SendingActive.load() && state.RunId.load() == RunId
           && !state.StopSendingFlag.load();
}

void CSend_SMS_Thread::Run()
{
    CSendingState &state = m_job.State();
    if (StatusRowCount > 0 && state.SendingActive.load() && state.RunId.load() == RunId) {
        if (m_job.Options().RetryAttempts.load() > 0 && state.RetryMode.load())
            m_job.UpdateProgress(RunId);
        try {
            RowLoop();
        } catch (...) {
            // Ends the loop like any other end; the rows it held are marked below.
        }
    }
    state.EndDeviceThread(DeviceIndex);
    if (!m_leaving.isEmpty())
        m_job.DeviceLeaves(PortNumber, DeviceLabel, m_leaving);
    else if (QuotaUsedUp())
        m_job.RetireDevice(OwnTagOf(PortNumber));
    if (m_job.Options().UseQuota.load())
        state.AppendQuotaUsage(PortNumber, SentCount);
}

void CSend_SMS_Thread::RowLoop()
{
    CSendingState &state = m_job.State();
    const bool own = DeviceLabel.contains(OwnTagOf(PortNumber));
    int start = DeviceIndex;
    for (;;) {
        if (!m_job.HasPendingRows() || !MayGoOn())
            return;
        const quint64 seen = m_job.RowsVersion();
        bool tookAny = false;
        bool paused = false;
        for (int row = start; row < StatusRowCount; ++row) {
            if (!MayGoOn())
                return;
            if (state.PauseActive.load()) {
                m_job.Sleep(1000, [&] { return !state.PauseActive.load() || state.StopSendingFlag.load(); });
                paused = true;
                break;
            }
            if (!m_job.GateOpen()) {
                // Outside the schedule: no row is taken until it opens or the job stops.
                m_job.Sleep(1000, [&] { return state.StopSendingFlag.load(); });
                paused = true;
                break;
            }
            row = m_job.NextRow(row, PortNumber, own);
            if (row < 0 || row >= StatusRowCount)
                break;
            if (ProcessRow(row) == RowResult::Processed) {
                tookAny = true;
                if (QuotaUsedUp() || !m_leaving.isEmpty())
                    return;
            }
        }
        start = 0;
        // Nothing to take while other devices still send: wait for a row to
        // change instead of scanning again at once.
        if (!tookAny && !paused)
            m_job.WaitForRows(seen);
    }
}

CSend_SMS_Thread::RowResult CSend_SMS_Thread::ProcessRow(int row)
{
    const TakenRow taken = m_job.TakeRow(row, PortNumber, DeviceLabel);
    switch (taken.take) {
    case TakenRow::Take::None:
        return RowResult::NotTaken;
    case TakenRow::Take::Settled:
        return RowResult::Handled;
    case TakenRow::Take::ToSend:
        break;
    }
    // Nothing goes out without its hand-over committed to the store.
    const SendResult result = taken.handedOver ? SendRow(taken.row) : ResultOfUnrecorded(taken.why);
    const RowEnd end = m_job.FinishRow(taken.index >= 0 ? taken.index : row, PortNumber, RunId, result);
    if (end.countedSent) {
        ++SentCount;
        SentCountText = QString::number(SentCount);
    }
    JudgeDevice(result);
    if (end.written)
        AfterRow();
    return RowResult::Processed;
}

SendResult CSend_SMS_Thread::SendRow(const StatusRow &snapshot)
{
    modem::OutgoingSms sms;
    sms.Text = snapshot.Message;
    sms.Number = SendableNumber(snapshot.Number);
    sms.ServiceCentre = UseCustomSmsc ? CustomSmsc : QString();
    sms.Unicode = m_job.Options().Unicode.load();
    CRowSender *sender = m_job.SenderFor(DeviceIndex);
    modem::SendReceipt receipt;
    SendResult result;
    try {
        if (!sender)
            throw modem::CSMSException::Failure(modem::CSMSException::Kind::NotOpen,
                                                QStringLiteral("no channel for this device"));
        result = ResultOfSent(sender->Send(sms, receipt));
    } catch (const modem::CSMSException &error) {
        result = ResultOfFailure(error);
    } catch (...) {
        // Anything else the device side throws is still this row's failure,
        // never a row left "Sending..." for ever.
        result.outcome = SendOutcome::Failed;
        result.reason = QStringLiteral("unexpected failure");
        result.status = OutcomeText(result.outcome, result.reason);
    }
    // The parts that went out keep their references, whatever came after.
    result.references = ReferencesText(receipt);
    return result;
}

void CSend_SMS_Thread::JudgeDevice(const SendResult &result)
{
    switch (result.device) {
    case SendResult::Device::Answering:
        return;
    case SendResult::Device::LineLost:
        // A device whose line is gone would fail every row at once and take
        // them from the devices that work: it leaves the job after this row.
        m_leaving = LineLostReason(result.reason);
        return;
    case SendResult::Device::NoVerdict:
        break;
    }
    // No verdict: the device may have stopped listening. One that does not
    // answer "AT" leaves at once; one that answers gets one more chance.
    CRowSender *sender = m_job.SenderFor(DeviceIndex);
    const QString notReady = sender ? sender->CheckReady() : QStringLiteral("no channel for this device");
    if (!notReady.isEmpty())
        m_leaving = NotReadyReason(notReady);
    else if (m_job.NoteNoVerdict(PortNumber) >= 2)
        m_leaving = NoVerdictTwiceReason();
}

void CSend_SMS_Thread::AfterRow()
{
    CSendingState &state = m_job.State();
    const settings::CMainOptions &options = m_job.Options();
    if (QuotaUsedUp())
        return;
    // The delayed-delivery pause.
    const int every = options.PauseEvery.load();
    const int seconds = options.PauseSeconds.load();
    if (every <= 0)
        return;
    int current = state.SentSincePause.load();
    while (current > every && !state.SentSincePause.compare_exchange_weak(current, every)) {
    }
    const bool live = state.SendingActive.load() && state.RunId.load() == RunId;
    if (live && seconds > 0 && state.SentSincePause.load() == every && state.FinishedRows.load() != StatusRowCount) {
        bool idle = false;
        // One thread starts the pause; the others wait for it in the row loop.
        if (state.PauseActive.compare_exchange_strong(idle, true))
            Pause();
    }
}

void CSend_SMS_Thread::Pause()
{
    CSendingState &state = m_job.State();
    const int length = m_job.Options().PauseSeconds.load() * 1000;
    state.PauseRemainingMs.store(length);
    state.PausesTaken.fetch_add(1);
    m_job.Wake();
    // Counted down a second at a time; Stop, or anyone setting the remaining
    // time to 0, ends it within a second.
    for (;;) {
        const int remaining = state.PauseRemainingMs.load();
        if (remaining <= 0 || state.StopSendingFlag.load() || state.RunId.load() != RunId)
            break;
        m_job.Sleep(1000, [&] { return state.StopSendingFlag.load() || state.PauseRemainingMs.load() <= 0; });
        int expected = remaining;
        state.PauseRemainingMs.compare_exchange_strong(expected, std::max(0, remaining - 1000));
    }
    state.PauseRemainingMs.store(0);
    state.SentSincePause.store(0);
    state.PauseActive.store(false);
    m_job.Wake();
}

} // namespace velmo::sending
