// The main window's "Send": the checks and questions before a job, the
// devices' check, and the hand-over to the sending window. Every decision is
// made by the logic (start checks, quota rules, the launch plan, the probe);
// this file asks the user and shows.

#include "ui/CKAVRI_VelmoDlg.h"

#include "records/SentItems.h"
#include "sending/JobAssembly.h"
#include "sending/JobLaunch.h"
#include "sending/JobStoreTarget.h"
#include "sending/SharedJobStore.h"
#include "sending/QuotaRules.h"
#include "sending/StartChecks.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CSMS_Sending.h"
#include "ui/CSend_Confirm_Dlg.h"
#include "ui/CSend_Msg_Info.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowTexts.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>

namespace velmo::ui {

namespace {

// Builds the text shown when a shared job store cannot be opened; it names the error and points
// the user at the "Shared job database" field.
QString SharedDatabaseErrorText(const QString &error)
{
    return QStringLiteral("The job was not started: %1\n\nNothing was sent, and the list is as it was. Correct "
                          "\"Shared job database\" beside Send, or empty it to keep the job on this computer.")
        .arg(error);
}

} // namespace

CSMS_Sending *CKAVRI_VelmoDlg::SendingWindow() const
{
    return m_sending;
}

// Returns silently while the list is busy, a sending window exists, a launch is running or sending
// is active, so a second Send cannot start a second job; only then do the checks run, and the job
// launches only when every check passes.
void CKAVRI_VelmoDlg::StartSendJob()
{
    if (IsListBusy() || m_sending || m_launching.load() || m_state.Sending().SendingActive.load())
        return;
    if (!PassStartChecks())
        return;
    LaunchSendJob();
}

// The order matters: quota questions first, then the logic's start check, the blank-message
// question, the composer question and last the sent-items check. Any refusal or Cancel returns
// false and stops the Send.
bool CKAVRI_VelmoDlg::PassStartChecks()
{
    devices::CDeviceTables &tables = m_state.Devices();
    const int rows = m_list->RowCount();
    const bool quota = m_ui.quota->isChecked();
    if (quota) {
        const QList<sending::QuotaLine> lines = tables.QuotaLines();
        // With the quota switch on, an empty quota list or no assignment refuses the Send before
        // anything else is asked.
        if (lines.isEmpty() || !tables.QuotaAssigned()) {
            m_messages.Inform(QString::fromLatin1(sending::kNoQuotaAssignedText));
            return false;
        }
        const int assigned = sending::AssignedTotal(lines);
        // The shortfall question only comes when no line is set to auto. For example, 500 rows
        // with 300 assigned asks OK/Cancel, and Cancel stops; with any auto line ticked, nothing
        // is asked.
        if (!sending::AnyAutoTicked(lines) && assigned < rows
            && !m_messages.AskOkCancelDefaultCancel(sending::QuotaShortfallQuestion(rows, assigned)))
            return false;
        // Usage is cleared as soon as the quota questions pass, before the remaining checks run.
        m_state.Sending().ClearQuotaUsage();
    }

    sending::SendStartInputs in;
    in.sendingActive = m_state.Sending().SendingActive.load();
    in.quotaSwitch = quota;
    in.deviceChoice = m_ui.deviceList->currentText();
    in.deviceCount = m_ui.deviceList->count();
    in.deviceSelectionExists = !tables.SelectedDevices().empty();
    in.numberField = m_ui.number->text();
    in.rowCount = rows;
    // An empty list gives an empty first number rather than reading row 0.
    in.firstRowNumber = rows > 0 ? m_list->GetRow(0).Number : QString();
    in.messageSourceList = m_ui.messageSource->isChecked();
    in.composer = m_ui.composer->toPlainText();
    in.delayedDelivery = m_ui.delayed->isChecked();
    in.pauseEvery = m_ui.pauseCount->currentText();
    in.delaySetting = m_ui.pauseDuration->currentText();
    // An empty list counts as not all-blank, so the blank-message question is never raised for it.
    in.everyRowMessageEmpty = rows > 0 && m_list->AllRowsBlank();
    in.previousComposer = m_previousComposer;

    const sending::StartCheck check = sending::CheckSendStart(in);
    // Ignore ends the Send with no message at all.
    if (check.kind == sending::StartCheck::Kind::Ignore)
        return false;
    if (check.kind == sending::StartCheck::Kind::Refuse) {
        // A refusal puts the cursor on the field the logic named; None only shows the text.
        QWidget *focus = nullptr;
        switch (check.focus) {
        case sending::StartFocus::NumberField: focus = m_ui.number; break;
        case sending::StartFocus::Composer: focus = m_ui.composer; break;
        case sending::StartFocus::PauseEvery: focus = m_ui.pauseCount; break;
        case sending::StartFocus::DelaySetting: focus = m_ui.pauseDuration; break;
        case sending::StartFocus::None: break;
        }
        InformAndFocus(check.text, focus);
        return false;
    }
    // The blank-message question defaults to No, so pressing Enter cancels the Send.
    if (sending::NeedsBlankMessageQuestion(in)
        && !m_messages.AskYesNoDefaultNo(QString::fromUtf8(sending::kBlankMessageQuestion)))
        return false;
    if (sending::NeedsComposerQuestion(in)) {
        CSend_Msg_Info info(this);
        info.exec();
        // Remembered only once answered: a question closed with Escape or
        // Cancel is asked again at the next Send.
        if (info.Result() != CSend_Msg_Info::Answer::Cancel)
            m_previousComposer = in.composer;
        switch (info.Result()) {
        case CSend_Msg_Info::Answer::Cancel:
            return false;
        case CSend_Msg_Info::Answer::ApplyAll:
            // All writes the composer text over every row's message; Blank fills only the rows
            // whose message is empty.
            m_list->ApplyMessage(in.composer, messages::ApplyScope::All);
            break;
        case CSend_Msg_Info::Answer::ApplyBlank:
            m_list->ApplyMessage(in.composer, messages::ApplyScope::Blank);
            break;
        case CSend_Msg_Info::Answer::ContinueAnyway:
            break;
        }
    }
    // The sent-items question comes last, so it is asked only once every other check has passed.
    return SentItemsCanBeSavedOrUserAgrees();
}

bool CKAVRI_VelmoDlg::SentItemsCanBeSavedOrUserAgrees()
{
    // With sent items not being saved, there is nothing to check and the Send goes on.
    if (!m_state.Options().SaveSentItems.load())
        return true;
    const QString problem = records::SentItemsWriteProblem(m_state.StoreLocks(), m_state.Paths().SentItemStore());
    if (problem.isEmpty())
        return true;
    return m_messages.AskYesNoDefaultNo(sending::UnsavedSentItemsQuestion(records::SentItemsUnsavedText(problem)),
                                        app::MessageIcon::Warning);
}

bool CKAVRI_VelmoDlg::ConfirmJob(const sending::LaunchPlan &plan)
{
    // Text mode holds only when the plan has at least one device and each device has SmsMode 2. An
    // empty plan counts as not text mode, and modes {2, 1} give false.
    bool textMode = !plan.devices.empty();
    for (const sending::DeviceAssignment &device : plan.devices)
        textMode = textMode && device.SmsMode == 2;
    // The rows are copied once here. The lambda captures that copy by value, so every preview
    // counts the same snapshot, whatever the list does meanwhile.
    const QList<messages::RecipientRow> rows = m_list->Snapshot();
    const int devices = int(plan.devices.size());
    // A long personalised list takes a moment to count: on a worker.
    const auto preview = [this, rows, textMode, devices](bool unicode) {
        sending::SendPreview counted;
        // The window in front waits: the main window, or the confirmation itself.
        QWidget *front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        CWindowWork work(front, &m_launching, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] { counted = sending::PreviewJob(rows, unicode, textMode, devices); });
        return counted;
    };
    CSend_Confirm_Dlg confirm(preview, m_ui.unicode->isChecked(), m_confirmCancelAbove, this);
    // The confirmation is modal; Accepted is the only answer that sends.
    const bool send = confirm.exec() == QDialog::Accepted;
    // The cancel threshold is kept even when the user cancels, so the next confirmation opens with
    // it.
    m_confirmCancelAbove = confirm.CancelAbove();
    // The dialog can only switch Unicode on in the main window, never off.
    if (confirm.UnicodeTurnedOn())
        m_ui.unicode->setChecked(true);
    return send;
}

void CKAVRI_VelmoDlg::LaunchSendJob()
{
    settings::CMainOptions &options = m_state.Options();
    devices::CDeviceTables &tables = m_state.Devices();
    // The C locale keeps the month name and the AM/PM marker in English, whatever the system
    // locale is.
    m_lastSendStart = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dd MMM, yyyy hh:mm:ss AP"));
    // No channel of an earlier operation may hold a port the job opens.
    tables.CloseAllPorts(options.SentNonOverlapped.load());

    // Unlike a resume, a new job also passes the quota switch and quota lines to the plan.
    sending::LaunchRequest request;
    for (int i = 0; i < m_ui.deviceList->count(); ++i)
        request.entries << m_ui.deviceList->itemText(i);
    request.current = m_ui.deviceList->currentIndex();
    request.modes = tables.ModeList();
    request.quotaSwitch = m_ui.quota->isChecked();
    request.quotas = tables.QuotaLines();
    request.rowCount = m_list->RowCount();
    request.customSmsc = [&tables](const QString &portName, QString &number) {
        return tables.CustomNumberOf(portName, number);
    };
    // A non-empty refusal from the plan stops the Send before the target is checked, before any
    // confirmation and before any store is opened.
    const sending::LaunchPlan plan = sending::PlanLaunch(request);
    if (!plan.refusal.isEmpty()) {
        m_messages.Inform(plan.refusal);
        return;
    }
    // A database named with its password is refused before anything connects.
    const QString database = m_ui.jobDatabase->text().trimmed();
    // Whether the target is shared is decided from the trimmed field; an empty field means the
    // local store.
    const bool shared = sending::IsSharedTarget(database);
    if (const QString refusal = sending::TargetRefusal(database); !refusal.isEmpty()) {
        InformAndFocus(refusal, m_ui.jobDatabase);
        return;
    }
    // The confirmation dialog only appears when confirmation is switched on; declining it stops
    // the job before any store is opened.
    if (m_confirmSending && !ConfirmJob(plan))
        return;

    // The job goes to the job store before any of it goes to a modem.
    QString storeError;
    // A shared store is opened on a worker behind the wait window. The local store is opened
    // directly on this thread.
    sending::CJobStore *store = nullptr;
    if (shared) {
        // A database across the network may take a while to answer, or not answer at all.
        CWindowWork work(this, &m_launching, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] { store = m_state.SharedJobStore(database, &storeError); });
    } else {
        store = m_state.JobStore(&storeError);
    }
    if (!store) {
        // The text depends on the target: a shared failure explains that nothing was sent and how
        // to correct the field.
        m_messages.Inform(shared ? SharedDatabaseErrorText(storeError)
                                 : QStringLiteral("The job store cannot be opened: %1").arg(storeError));
        return;
    }
    sending::JobRequest jobRequest = WindowJobRequest(*store);
    // The job takes a snapshot of the list as it is at this moment.
    jobRequest.rows = m_list->Snapshot();
    if (shared) {
        jobRequest.shared = true;
        jobRequest.hostName = m_state.HostName();
    }
    QString refusal;
    // Here Begin runs on this thread with the window's live options; a resume runs it on a worker
    // with a fresh options object.
    const std::unique_ptr<sending::CJobAssembly> assembly = sending::CJobAssembly::Begin(jobRequest, options, &refusal);
    if (!assembly) {
        m_messages.Inform(refusal);
        return;
    }

    // A new job uses the window's own options and hands over no owned copy.
    RunAssembledJob(*assembly, plan, options, nullptr);
}

sending::JobRequest CKAVRI_VelmoDlg::WindowJobRequest(sending::CJobStore &store)
{
    sending::JobRequest request;
    request.origin = QStringLiteral("window");
    request.store = &store;
    request.paths = &m_state.Paths();
    request.locks = &m_state.StoreLocks();
    request.templates = &m_sentTemplates;
    request.clock = m_state.JobClock();
    request.localClock = m_state.LocalClock();
    return request;
}

// The steps run in a fixed order: probe the devices, finish the job in the store, then open the
// sending window. `ownOptions` is null for a new job. For a resume it owns `options`, and it moves
// into the job, so those options live as long as the sending window.
bool CKAVRI_VelmoDlg::RunAssembledJob(sending::CJobAssembly &assembly, const sending::LaunchPlan &plan,
                                      settings::CMainOptions &options,
                                      std::unique_ptr<settings::CMainOptions> ownOptions)
{
    modem::CSendEnvironment environment;
    environment.options = &options;
    environment.stopSendingFlag = &m_state.Sending().StopSendingFlag;
    environment.concatReference = &m_state.Sending().ConcatReference;
    environment.defaultServiceCentre = m_state.Devices().DefaultServiceCentres();
    // The pacing is chosen once, here, from the FastSending option.
    const modem::Pacing &pacing = options.FastSending.load() ? m_state.GetFastPacing() : m_state.GetPacing();
    const bool nonOverlapped = options.SentNonOverlapped.load();
    sending::ProbeOutcome probe;
    {
        // Opening ports can take seconds per device that does not answer.
        CWindowWork work(this, &m_launching, QString::fromLatin1(kPleaseWaitText));
        const platform::CSerialOpener *opener = &m_state.SerialOpener();
        RunOnWorker([&] {
            probe = assembly.OpenDevices(plan.devices, plan.allDevices, opener, pacing, nonOverlapped, environment);
        });
    }
    // AllFailed and NoDevices only inform and stop. SomeFailed asks, defaulting to No, whether to
    // go on with the devices that opened. AllOpened goes straight on.
    switch (probe.kind) {
    case sending::ProbeOutcome::Kind::AllFailed:
    case sending::ProbeOutcome::Kind::NoDevices:
        m_messages.Inform(probe.Message());
        return false;
    case sending::ProbeOutcome::Kind::SomeFailed:
        if (!m_messages.AskYesNoDefaultNo(probe.Message()))
            return false;
        break;
    case sending::ProbeOutcome::Kind::AllOpened:
        break;
    }

    std::optional<sending::ReadyJob> ready;
    QString refusal;
    {
        // A long list takes a moment to store; the exclusion lists and
        // templates are read as they are on disk now.
        CWindowWork work(this, &m_launching, QString::fromLatin1(kPleaseWaitText));
        // Finish runs only after the probe is accepted, so a refused probe never stores the job.
        RunOnWorker([&] { ready = assembly.Finish(&refusal); });
    }
    if (!ready) {
        m_messages.Inform(refusal);
        return false;
    }
    // The ready job moves into the sending window, which takes the owned options with it.
    CSMS_Sending::Job job = std::move(*ready);
    job.options = std::move(ownOptions);
    m_sending = new CSMS_Sending(m_state, m_messages, m_files, std::move(job), this);
    // Only a shared job is told its database, from the field as it reads now.
    if (m_sending->IsShared())
        m_sending->SetSharedDatabase(m_ui.jobDatabase->text().trimmed());
    // Once the window finishes, it is deleted later rather than at once, and the main window comes
    // back to the front.
    connect(m_sending, &QDialog::finished, this, [this] {
        if (m_sending)
            m_sending->deleteLater();
        raise();
        activateWindow();
    });
    // `open()` returns at once, so sending starts with the window already showing; the main window
    // keeps running and the due-job timer keeps firing.
    m_sending->open();
    m_sending->Start();
    // True means a sending window was made and started.
    return true;
}

} // namespace velmo::ui
