// The main window and the jobs of the job store: at start, ended jobs older
// than the chosen days are pruned and a job left unfinished is offered
// ("Resume", "Show", "Discard"); while the window runs, scheduled jobs are
// started once due. What is offered, what a resume sends and what is due is
// decided by the logic (ResumeOffer.h, CJournaledJob::Resume, JobHistory.h);
// this file asks the user and shows.

#include "ui/CKAVRI_VelmoDlg.h"

#include "records/SentItems.h"
#include "sending/JobAssembly.h"
#include "sending/JobHistory.h"
#include "sending/JobLaunch.h"
#include "sending/JournaledJob.h"
#include "sending/ResumeOffer.h"
#include "sending/StartChecks.h"
#include "ui/CResume_Job_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>

namespace velmo::ui {

namespace {
// How often the window looks for due jobs: a minute of the job's clock.
constexpr int kDueCheckMs = 60000;
} // namespace

void CKAVRI_VelmoDlg::StartJobHousekeeping()
{
    QString error;
    sending::CJobStore *store = m_state.JobStore(&error);
    if (!store)
        return; // Send says why, when it needs the store
    if (const int days = m_state.Options().PruneJobsAfterDays.load(); days > 0)
        sending::PruneJobs(*store, days, m_state.LocalClock()(), nullptr);
    m_dueTimer.setInterval(int(std::max<long long>(10, m_state.JobClock().Scaled(kDueCheckMs).count())));
    connect(&m_dueTimer, &QTimer::timeout, this, &CKAVRI_VelmoDlg::StartDueJobs, Qt::UniqueConnection);
    m_dueTimer.start();
    OfferUnfinishedJob();
}

void CKAVRI_VelmoDlg::OfferUnfinishedJob()
{
    QString error;
    sending::CJobStore *store = m_state.JobStore(&error);
    if (!store)
        return;
    const std::optional<sending::ResumeOffer> offer = sending::FindResumeOffer(*store, &error);
    if (!offer)
        return;
    for (;;) {
        CResume_Job_Dlg dialog(sending::ResumeOfferText(*offer), this);
        dialog.exec();
        switch (dialog.Chosen()) {
        case CResume_Job_Dlg::Choice::Later:
            return;
        case CResume_Job_Dlg::Choice::Show:
            ShowStoredJob(offer->id);
            continue; // back to the offer
        case CResume_Job_Dlg::Choice::Discard:
            if (!m_messages.AskYesNoDefaultNo(QString::fromLatin1(sending::kDiscardJobQuestion)))
                continue;
            if (!sending::DiscardJob(*store, offer->id, &error))
                m_messages.Inform(error);
            return;
        case CResume_Job_Dlg::Choice::Resume:
            ResumeStoredJob(offer->id);
            return;
        }
    }
}

void CKAVRI_VelmoDlg::ShowStoredJob(qint64 id)
{
    QString error;
    sending::CJobStore *store = m_state.JobStore(&error);
    std::optional<sending::JobHeader> header;
    std::vector<sending::JobRowRecord> rows;
    if (store) {
        CWindowWork work(this, &m_launching, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] {
            header = store->LoadJob(id, &error);
            if (header)
                rows = store->LoadRows(id, &error);
        });
    }
    if (!header || !error.isEmpty()) {
        m_messages.Inform(error);
        return;
    }
    // The sending window over the stored rows; it sends nothing.
    CSMS_Sending::Job nothing;
    nothing.setup.Clock = m_state.JobClock();
    CSMS_Sending view(m_state, m_messages, m_files, std::move(nothing), this);
    // Offered jobs are held by no process: their rows on the way are unknown.
    view.ShowStored(*header, sending::RowsAsLeft(std::move(rows)));
    view.exec();
}

bool CKAVRI_VelmoDlg::ResumeStoredJob(qint64 id)
{
    if (IsListBusy() || m_sending || m_launching.load() || m_state.Sending().SendingActive.load())
        return false;
    if (m_ui.deviceList->count() == 0 || m_ui.deviceList->currentText().trimmed().isEmpty()) {
        // As Send does: say so, and let the user choose.
        m_messages.Inform(QString::fromLatin1(sending::kNoDeviceText));
        RunConnectionWizard();
        if (m_ui.deviceList->count() == 0 || m_ui.deviceList->currentText().trimmed().isEmpty())
            return false;
    }
    QString error;
    sending::CJobStore *store = m_state.JobStore(&error);
    if (!store) {
        m_messages.Inform(QStringLiteral("The job store cannot be opened: %1").arg(error));
        return false;
    }
    sending::JobRequest jobRequest = WindowJobRequest(*store);
    jobRequest.resume = id;
    jobRequest.resendUnknown = m_ui.resendUnknown->isChecked();
    // The job's own settings; how the devices talk is the window's choice now.
    auto options = std::make_unique<settings::CMainOptions>();
    std::unique_ptr<sending::CJobAssembly> assembly;
    {
        CWindowWork work(this, &m_launching, QString::fromLatin1(kPleaseWaitText));
        settings::CMainOptions &own = *options;
        RunOnWorker([&] { assembly = sending::CJobAssembly::Begin(jobRequest, own, &error); });
    }
    if (!assembly) {
        m_messages.Inform(error);
        return false;
    }
    options->FastSending = m_state.Options().FastSending.load();
    options->SentNonOverlapped = m_state.Options().SentNonOverlapped.load();
    options->UseQuota = false;
    if (options->SaveSentItems.load()) {
        // As Send does: records are never lost without the user's knowing.
        const QString problem = records::SentItemsWriteProblem(m_state.StoreLocks(), m_state.Paths().SentItemStore());
        if (!problem.isEmpty()
            && !m_messages.AskYesNoDefaultNo(sending::UnsavedSentItemsQuestion(records::SentItemsUnsavedText(problem)),
                                             app::MessageIcon::Warning))
            return false;
    }

    devices::CDeviceTables &tables = m_state.Devices();
    tables.CloseAllPorts(options->SentNonOverlapped.load());
    sending::LaunchRequest request;
    for (int i = 0; i < m_ui.deviceList->count(); ++i)
        request.entries << m_ui.deviceList->itemText(i);
    request.current = m_ui.deviceList->currentIndex();
    request.modes = tables.ModeList();
    request.rowCount = assembly->RowCount();
    request.customSmsc = [&tables](const QString &portName, QString &number) {
        return tables.CustomNumberOf(portName, number);
    };
    sending::LaunchPlan plan = sending::PlanLaunch(request);
    if (!plan.refusal.isEmpty()) {
        m_messages.Inform(plan.refusal);
        return false;
    }
    for (sending::DeviceAssignment &device : plan.devices)
        device.SmsMode = assembly->StoredTextMode() ? 2 : 1; // the message settings are the job's

    settings::CMainOptions &own = *options;
    return RunAssembledJob(*assembly, plan, own, std::move(options));
}

void CKAVRI_VelmoDlg::StartDueJobs()
{
    // One job at a time, and never while the window is busy or has no devices.
    if (IsListBusy() || m_sending || m_launching.load() || m_state.Sending().SendingActive.load()
        || QApplication::activeModalWidget() || m_ui.deviceList->count() == 0
        || m_ui.deviceList->currentText().trimmed().isEmpty())
        return;
    QString error;
    sending::CJobStore *store = m_state.JobStore(&error);
    if (!store)
        return;
    const std::vector<sending::JobListing> due = sending::DueJobs(*store, m_state.LocalClock()(), &error);
    if (due.empty())
        return;
    ResumeStoredJob(due.front().header.id);
}

} // namespace velmo::ui
