/*
 * Runs the window of one send job, from filling its table to exporting its statuses. The
 * constructor takes over the assembled job's parts and builds the CSendJob and its table model.
 * Start hands the filling to a launcher thread, which posts OnPopulated and then OnPartsCounted
 * back to the GUI thread. A 50 ms timer (OnActivity) then polls the job until it reports finished,
 * and ShowFinished turns Stop into Close and shows Export. ShowStored replaces Start and goes
 * straight to that finished state. The atomics are what the launcher thread and the GUI thread
 * share.
 */
#include "ui/CSMS_Sending.h"

#include "platform/ThreadPriority.h"
#include "sending/JobCost.h"
#include "sending/RowRules.h"
#include "sending/StatusExport.h"
#include "ui/CStatus_Export_Opt.h"
#include "ui/CWaitWindow.h"
#include "ui/StoreExportTarget.h"
#include "ui/WindowTexts.h"
#include "ui/WindowWork.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

// Poll period of OnActivity: each tick refreshes the model, the bars and the texts.
constexpr int kActivityMs = 50;
constexpr int kCountdownMs = 1000;

// Maps the export dialog's outcome to the export filter; All leaves the switch and falls through
// to the final return.
sending::StatusExportChoice ChoiceOf(records::ExportOutcome outcome)
{
    switch (outcome) {
    case records::ExportOutcome::Successful:
        return sending::StatusExportChoice::Successful;
    case records::ExportOutcome::Failed:
        return sending::StatusExportChoice::Failed;
    case records::ExportOutcome::Unknown:
        return sending::StatusExportChoice::Unknown;
    case records::ExportOutcome::All:
        break;
    }
    return sending::StatusExportChoice::All;
}

} // namespace

// m_options binds to the job's own options when it carried some, else to the application's; this
// needs m_ownOptions to be initialised first, which the member order in the header gives.
// m_retriesOn is true when RetryAttempts is above zero.
CSMS_Sending::CSMS_Sending(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                           Job job, QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files), m_devices(std::move(job.devices)),
      m_share(std::move(job.share)), m_journal(std::move(job.journal)), m_ownOptions(std::move(job.options)),
      m_options(m_ownOptions ? *m_ownOptions : state.Options()), m_schedule(job.schedule), m_rows(std::move(job.rows)),
      m_retriesOn(m_options.RetryAttempts.load() > 0)
{
    // The job is made in the body, once m_options is bound; the model wraps the job's list, and
    // BuildControls needs m_model to exist before it sets it on the table.
    m_job = std::make_unique<sending::CSendJob>(state.Sending(), m_options, std::move(job.setup));
    m_model = new sending::CStatusListModel(m_job->List(), this);
    m_model->ShowDelivery(m_job->ReportsAsked());
    BuildControls();
    m_wait = new CWaitWindow(this);
    m_activity.setInterval(kActivityMs);
    // A second of the job's clock (tests run it faster).
    m_countdown.setInterval(int(std::max<long long>(10, state.JobClock().Scaled(kCountdownMs).count())));
    connect(&m_activity, &QTimer::timeout, this, &CSMS_Sending::OnActivity);
    connect(&m_countdown, &QTimer::timeout, this, &CSMS_Sending::OnCountdown);
    connect(m_ui.stop, &QPushButton::clicked, this, &CSMS_Sending::StopPressed);
    connect(m_ui.exportButton, &QPushButton::clicked, this, &CSMS_Sending::ExportStatuses);
}

// m_closing is handed to CostOfJob, so the launcher can leave the part count early and the join
// does not wait for the whole count. The join comes before m_job.reset() because the launcher
// thread uses m_job.
CSMS_Sending::~CSMS_Sending()
{
    m_closing.store(true);
    if (m_launcher.joinable())
        m_launcher.join();
    // The job ends before its channels close: a device thread may still be
    // inside a message when the window is torn down.
    m_job.reset();
    if (m_devices)
        m_devices->CloseAll();
}

// Builds the widgets once, from the constructor; the texts and buttons are changed later by
// OnPopulated, ShowStored and ShowFinished.
void CSMS_Sending::BuildControls()
{
    setWindowTitle(QString::fromLatin1(kSendingText));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_ui.statusText = new QLabel(QString::fromLatin1(kPopulatingText), this);
    QFont bold = m_ui.statusText->font();
    bold.setBold(true);
    m_ui.statusText->setFont(bold);
    layout->addWidget(m_ui.statusText);
    m_ui.sharedText = new QLabel(this);
    m_ui.sharedText->setWordWrap(true);
    m_ui.sharedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ui.sharedText->hide();
    layout->addWidget(m_ui.sharedText);

    m_ui.list = new QTableView(this);
    m_ui.list->setModel(m_model);
    m_ui.list->setShowGrid(true);
    m_ui.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.list->setWordWrap(false);
    m_ui.list->setTextElideMode(Qt::ElideRight);
    // Fixed row heights: a million rows cost the view nothing to lay out.
    m_ui.list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels of padding.
    m_ui.list->verticalHeader()->setDefaultSectionSize(m_ui.list->fontMetrics().height() + 6);
    m_ui.list->verticalHeader()->hide();
    m_ui.list->horizontalHeader()->setStretchLastSection(false);
    const bool retries = m_retriesOn;
    // The listed widths, widened where the font needs it to show a whole
    // international number; "Status" takes what room is left.
    const int numberWidth = std::max(100, m_ui.list->fontMetrics().horizontalAdvance(QStringLiteral("+4477009000000")) + 16);
    // A shared job's devices carry their host's name ("host1: COM7 - ...").
    const int deviceWidth = m_share ? 260 : 150;
    // Indexed by column; a zero hides the column. With retries on, column 5 gets 150 and column 6
    // gets 50; with them off, column 5 gets 300 and column 6 is hidden. Columns 2, 3 and 7 are
    // always hidden by this loop.
    const int widths[sending::kStatusColumnCount] = {numberWidth, 150, 0, 0, deviceWidth, retries ? 150 : 300,
                                                      retries ? 50 : 0, 0};
    for (int column = 0; column < sending::kStatusColumnCount; ++column) {
        if (widths[column] == 0)
            m_ui.list->setColumnHidden(column, true); // cannot be widened
        else
            m_ui.list->setColumnWidth(column, widths[column]);
    }
    m_ui.list->setColumnWidth(sending::kDeliveryColumn, 120); // shown for a job that asked for reports
    // The last section does not stretch, so the Status column alone takes the spare width.
    m_ui.list->horizontalHeader()->setSectionResizeMode(sending::kStatusColumn, QHeaderView::Stretch);
    m_ui.list->setMinimumSize(640, 260);
    layout->addWidget(m_ui.list, 1);

    m_ui.rowsBar = new QProgressBar(this);
    // The lower bound of 1 keeps the range from being 0..0 for an empty list, which QProgressBar
    // would draw as a busy indicator.
    m_ui.rowsBar->setRange(0, std::max(1, int(m_rows.size())));
    m_ui.rowsBar->setValue(0);
    layout->addWidget(m_ui.rowsBar);
    m_ui.activityBar = new QProgressBar(this);
    m_ui.activityBar->setRange(0, 100);
    m_ui.activityBar->setValue(0);
    m_ui.activityBar->setTextVisible(false);
    m_ui.activityBar->setMaximumHeight(10);
    layout->addWidget(m_ui.activityBar);

    m_ui.pauseText = new QLabel(this);
    m_ui.pauseText->hide();
    layout->addWidget(m_ui.pauseText);
    m_ui.progressText = new QLabel(this);
    layout->addWidget(m_ui.progressText);
    m_ui.summary = new QLabel(this);
    m_ui.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_ui.summary);
    m_ui.deliveryText = new QLabel(this);
    m_ui.deliveryText->setObjectName(QStringLiteral("deliveryText"));
    m_ui.deliveryText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ui.deliveryText->hide();
    layout->addWidget(m_ui.deliveryText);
    m_ui.notice = new QLabel(QString::fromLatin1(kPleaseWaitText) + QString::fromLatin1(kDoNotOperateText), this);
    m_ui.notice->setWordWrap(true);
    layout->addWidget(m_ui.notice);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ui.exportButton = new QPushButton(QStringLiteral("Export"), this);
    m_ui.exportButton->hide();
    // Without auto-default, Enter in the dialog presses neither Export nor Stop.
    m_ui.exportButton->setAutoDefault(false);
    m_ui.stop = new QPushButton(QStringLiteral("Stop"), this);
    // Enabled by OnPopulated, once the job has its rows.
    m_ui.stop->setEnabled(false);
    m_ui.stop->setAutoDefault(false);
    buttons->addWidget(m_ui.exportButton);
    buttons->addWidget(m_ui.stop);
    layout->addLayout(buttons);
    resize(760, 560);
}

// The activity timer starts first. Until m_populated is set it only refreshes the model and the
// delivery counts.
void CSMS_Sending::Start()
{
    m_activity.start();
    // Copying a long list into the table takes a moment: the launcher does it,
    // the window goes on painting.
    m_launcher = std::thread([this] {
        platform::LowerThisThreadPriority();
        m_job->OnProgress = nullptr; // the window polls; nothing to schedule
        m_job->Start(m_rows);
        // Set before OnPopulated is posted, so StopNow run from OnPopulated reaches StopJob.
        m_populated.store(true);
        // Queued, so OnPopulated runs on the GUI thread and not on the launcher thread.
        QMetaObject::invokeMethod(this, &CSMS_Sending::OnPopulated, Qt::QueuedConnection);
        // The cost goes after the sending has begun: a long personalised list
        // takes a moment to count.
        const std::optional<sending::JobCost> cost = sending::CostOfJob(
            m_rows, m_options.Unicode.load(), sending::JobInTextMode(m_job->Setup()), &m_closing);
        // No cost came back, so no part count is posted and the summary keeps leaving the parts
        // out.
        if (!cost)
            return;
        // m_tooLong is stored before m_totalParts, so when SummaryText sees a count of zero or
        // more, the too-long figure belongs to it.
        m_tooLong.store(cost->tooLong);
        m_totalParts.store(cost->parts);
        QMetaObject::invokeMethod(this, &CSMS_Sending::OnPartsCounted, Qt::QueuedConnection);
    });
}

// Does nothing for a job that is not shared.
void CSMS_Sending::SetSharedDatabase(const QString &database)
{
    if (!m_share)
        return;
    m_ui.sharedText->setText(SharedJobText(m_share->Job(), database));
    m_ui.sharedText->show();
}

// Nothing runs here and the activity timer never starts. The list is filled from the stored
// records and the window opens already in its finished state, so Export is enabled and the close
// box closes. m_retriesOn is read from the stored header and later decides the export columns.
void CSMS_Sending::ShowStored(const sending::JobHeader &header, const std::vector<sending::JobRowRecord> &rows)
{
    m_storedView = true;
    m_retriesOn = header.options.value(QStringLiteral("retries")).toInt() > 0;
    sending::FillFromStore(m_job->List(), header, rows);
    m_model->Refresh();
    m_populated.store(true);
    m_shownFinished = true; // nothing runs: the exports are open, the close box closes
    const sending::JobSummary summary = sending::SummaryOfStatusList(m_job->List(), false);
    const int count = int(rows.size());
    // Rows still to send are not counted as settled. For example, 100 rows with 5 stopped and 10
    // unsent put the bar at 85 of 100.
    const int settled = count - summary.stopped - summary.unsent;
    m_ui.rowsBar->setRange(0, std::max(1, count));
    m_ui.rowsBar->setValue(std::clamp(settled, 0, std::max(1, count)));
    m_ui.activityBar->hide();
    const QString title = QStringLiteral("Job %1, started %2, as it stands")
                              .arg(header.id)
                              .arg(header.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    setWindowTitle(title);
    m_ui.statusText->setText(title + QLatin1Char('.'));
    m_ui.summary->setText(StoredSummaryText(summary));
    if (sending::StoredDeliveryReports(header)) {
        m_model->ShowDelivery(true);
        m_ui.list->setColumnWidth(sending::kDeliveryColumn, 120);
        sending::DeliveryCounts counts{};
        for (const sending::JobRowRecord &row : rows)
            ++counts[std::size_t(row.delivery)];
        ShowDeliveryCounts(counts);
    }
    m_ui.notice->setText(QStringLiteral("Nothing is sent from this view; \"Resume\" takes the job up again."));
    m_ui.stop->setEnabled(false);
    m_ui.exportButton->show();
    m_ui.exportButton->setEnabled(true);
}

// Failed includes partly sent, and "not sent yet" adds stopped to unsent. For example, sent 7,
// failed 1, partly 1, unknown 0, stopped 2, unsent 3 gives "14 messages: 7 sent, 2 failed, 0
// unknown (may have been sent), 5 not sent yet."
QString CSMS_Sending::StoredSummaryText(const sending::JobSummary &summary) const
{
    return QStringLiteral("%1 messages: %2 sent, %3 failed, %4 unknown (may have been sent), %5 not sent yet.")
        .arg(summary.rows)
        .arg(summary.sent)
        .arg(summary.failed + summary.partly)
        .arg(summary.unknown)
        .arg(summary.stopped + summary.unsent);
}

// Runs once the launcher has filled the list. A Stop or close asked for before then only showed
// the wait window, so it is carried out here.
void CSMS_Sending::OnPopulated()
{
    m_ui.statusText->setText(QString::fromLatin1(kSendingText));
    m_ui.summary->setText(SummaryText());
    m_ui.stop->setEnabled(true);
    if (m_stopRequested || m_closeRequested)
        StopNow();
}

// Puts the part count into the summary once the launcher has counted it.
void CSMS_Sending::OnPartsCounted()
{
    if (m_populated.load())
        m_ui.summary->setText(SummaryText());
}

// Parts are listed only once m_totalParts is zero or more. Before the end the text is just the
// counts and a full stop. After the end it adds the outcome counts, this host's counts for a
// shared job, the departures, the store error and the journal error, each on its own line.
QString CSMS_Sending::SummaryText() const
{
    QString text = QStringLiteral("%1 messages").arg(m_rows.size());
    if (const qint64 parts = m_totalParts.load(); parts >= 0) {
        text += QStringLiteral(", %1 message parts").arg(parts);
        sending::JobCost cost;
        cost.parts = parts;
        cost.tooLong = m_tooLong.load();
        text += sending::TooLongText(cost);
    }
    if (!m_shownFinished)
        return text + QLatin1Char('.');
    // Of a shared job: the whole job's counts, then this host's own.
    const sending::JobSummary summary = m_job->Summary();
    text += QStringLiteral(": ") + OutcomeCountsText(summary) + QLatin1Char('.');
    if (m_share) {
        const sending::JobSummary own = m_job->HostSummary();
        text += QStringLiteral("\nOn this host (%1), %2 messages: ").arg(m_share->HostName()).arg(own.rows)
                + OutcomeCountsText(own) + QLatin1Char('.');
    }
    for (const QString &departure : summary.departures)
        text += QLatin1Char('\n') + departure + QLatin1Char('.');
    if (!m_job->StoreError().isEmpty())
        text += QLatin1Char('\n') + m_job->StoreError() + QLatin1Char('.');
    // Outcomes the store did not take are still true here: say where they live.
    if (m_journal && !m_journal->Journal().Error().isEmpty())
        text += QLatin1Char('\n') + m_journal->Journal().Error()
                + QStringLiteral(". The counts above are this window's own; the job store lacks some of them.");
    return text;
}

// Sent and failed are always listed; the other counts appear only when they are not zero. For
// example: "10 sent, 2 failed, 1 unknown (may have been sent)".
QString CSMS_Sending::OutcomeCountsText(const sending::JobSummary &summary)
{
    QString text = QStringLiteral("%1 sent, %2 failed").arg(summary.sent).arg(summary.failed);
    if (summary.unknown)
        text += QStringLiteral(", %1 unknown (may have been sent)").arg(summary.unknown);
    if (summary.partly)
        text += QStringLiteral(", %1 partly sent").arg(summary.partly);
    if (summary.skipped)
        text += QStringLiteral(", %1 skipped").arg(summary.skipped);
    if (summary.excluded)
        text += QStringLiteral(", %1 excluded").arg(summary.excluded);
    if (summary.stopped)
        text += QStringLiteral(", %1 stopped").arg(summary.stopped);
    if (summary.unsent)
        text += QStringLiteral(", %1 not sent").arg(summary.unsent);
    if (summary.recordsNotWritten)
        text += QStringLiteral(", %1 not saved in Sent Items").arg(summary.recordsNotWritten);
    return text;
}

void CSMS_Sending::ShowDeliveryCounts(const sending::DeliveryCounts &counts)
{
    m_ui.deliveryText->setText(QStringLiteral("Delivery reports: ") + sending::DeliveryCountsText(counts) + QLatin1Char('.'));
    m_ui.deliveryText->show();
}

// Model and delivery counts refresh on every tick, even before the list is filled. Once the job is
// finished, ShowFinished stops this timer.
void CSMS_Sending::OnActivity()
{
    m_model->Refresh();
    if (m_job->ReportsAsked())
        ShowDeliveryCounts(m_job->DeliveryCounts());
    if (!m_populated.load())
        return;
    const sending::CSendingState &sending = m_state.Sending();
    const int rows = int(m_rows.size());
    if (m_job->Finished()) {
        ShowFinished();
        return;
    }
    // Clamped to the bar's range; the bar's maximum is at least 1.
    m_ui.rowsBar->setValue(std::clamp(sending.FinishedRows.load(), 0, std::max(1, rows)));
    m_ui.progressText->setText(m_job->ProgressText());
    if (const sending::JobGate &gate = m_job->Setup().Gate; gate) {
        // Outside the job's hours (or before its start): why, and when it goes on.
        const QDateTime now = m_state.LocalClock()();
        const QString waiting = sending::GateText(m_schedule, sending::GateAt(m_schedule, now), now);
        // A non-empty waiting text returns early, so the activity bar and the pause countdown stay
        // untouched while the gate holds the job.
        if (!waiting.isEmpty()) {
            m_ui.pauseText->setText(waiting);
            m_ui.pauseText->show();
            return;
        }
    }
    if (sending.PauseActive.load()) {
        m_ui.activityBar->setValue(0);
        // OnCountdown runs at once, so the pause text appears without waiting the first second.
        if (!m_countdown.isActive()) {
            OnCountdown();
            m_countdown.start();
        }
    } else {
        // Steps 5 per tick and wraps after 100: 21 ticks, about 1.05 s per sweep at 50 ms.
        m_ui.activityBar->setValue(m_ui.activityBar->value() >= 100 ? 0 : m_ui.activityBar->value() + 5);
        m_ui.pauseText->clear();
        m_countdown.stop();
    }
}

// Called each second of a pause. An empty text clears the label but does not hide it.
void CSMS_Sending::OnCountdown()
{
    const QString text = m_job->CurrentPauseText();
    m_ui.pauseText->setText(text);
    if (!text.isEmpty())
        m_ui.pauseText->show();
}

void CSMS_Sending::StopPressed()
{
    // After the end this button reads "Close".
    if (m_shownFinished) {
        accept();
        return;
    }
    // Set before asking, so a Stop pressed before the list is filled is carried out by
    // OnPopulated. It is cleared when the user answers No or an export is running.
    m_stopRequested = true;
    if (!AskAndStop())
        m_stopRequested = false;
}

bool CSMS_Sending::AskAndStop()
{
    // While an export is running, no stop is offered and the caller's request flag is cleared.
    if (m_exporting.load())
        return false;
    if (!m_messages.AskNamedDefaultNo(QString::fromLatin1(m_share ? kStopSharedQuestion : kStopQuestion),
                                      QString::fromLatin1(kStopButtonText),
                                      QString::fromLatin1(kKeepSendingButtonText)))
        return false;
    StopNow();
    return true;
}

// Before the list is filled only the wait window shows and the buttons change. StopJob then runs
// from OnPopulated through m_stopRequested or m_closeRequested.
void CSMS_Sending::StopNow()
{
    m_wait->ShowWith();
    m_ui.stop->setEnabled(false);
    m_countdown.stop();
    m_ui.pauseText->clear();
    // Before the table is filled the launcher still owns the start; the
    // stop follows once it is done.
    if (m_populated.load())
        m_job->StopJob();
}

// Reached from OnActivity once the job reports finished. The wait window shown by StopNow is
// hidden here.
void CSMS_Sending::ShowFinished()
{
    m_activity.stop();
    m_countdown.stop();
    m_model->Refresh();
    m_shownFinished = true;
    m_wait->hide();
    // After Stop the bar shows what the label counts, not a full bar.
    m_ui.rowsBar->setValue(m_job->ProgressPosition());
    m_ui.activityBar->setValue(100);
    m_ui.progressText->setText(m_job->ProgressText());
    m_ui.pauseText->clear();
    m_ui.statusText->setText(QString::fromLatin1(kFinishText));
    setWindowTitle(QString::fromLatin1(kFinishedCaption));
    m_ui.notice->setText(QString::fromLatin1(kFinishedCaption) + QString::fromLatin1(kDoNotOperateText));
    m_ui.summary->setText(SummaryText());
    m_ui.stop->setText(QStringLiteral("Close"));
    m_ui.stop->setEnabled(true);
    m_ui.exportButton->show();
    m_ui.exportButton->setEnabled(true);
    Q_EMIT JobShownFinished();
    // A close asked for during the job closes the window as soon as the job ends.
    if (m_closeRequested)
        accept();
}

// Runs only after the end, and only when no export is running.
void CSMS_Sending::ExportStatuses()
{
    if (!m_shownFinished || m_exporting.load())
        return;
    CStatus_Export_Opt option(this, true);
    if (option.exec() != QDialog::Accepted)
        return;
    const sending::StatusExportChoice choice =
        option.UnknownChosen() ? sending::StatusExportChoice::Unknown : ChoiceOf(option.Outcome());
    const int count = sending::CountExportRows(m_job->List(), choice);
    if (count == 0) {
        m_messages.Inform(QString::fromLatin1(sending::kNoExportItemText));
        return;
    }
    storage::StoreExportFormat format = storage::StoreExportFormat::Xls;
    const QString path = ChooseStoreExportTarget(
        m_files, m_messages, {storage::StoreExportFormat::Xls, storage::StoreExportFormat::Xlsx}, count, &format);
    if (path.isEmpty())
        return;
    workbook::WriteResult result;
    {
        // CWindowWork is handed m_exporting, the flag that ExportStatuses, AskAndStop and
        // closeEvent check. It lives until the worker has returned, and result is read only after
        // this scope.
        CWindowWork work(this, &m_exporting, QString::fromLatin1(kPleaseWaitText), true);
        const sending::StatusList &list = m_job->List();
        const bool retries = m_retriesOn;
        const bool delivery = m_model->ShowsDelivery();
        RunOnWorker([&] { result = sending::ExportStatusRows(path, list, choice, retries, delivery); });
    }
    if (result.ok)
        m_messages.Inform(QString::fromLatin1(sending::kStatusExportedText));
    else
        m_messages.Inform(QString::fromLatin1(kStatusExportErrorText));
}

// The window closes only once the job is shown finished and no export runs. Otherwise the close
// asks to stop the job, and the m_closeRequested flag makes ShowFinished close it later.
void CSMS_Sending::closeEvent(QCloseEvent *event)
{
    if (m_shownFinished && !m_exporting.load()) {
        event->accept();
        QDialog::accept();
        return;
    }
    event->ignore();
    // A second close while the first question is pending or a stop is underway asks nothing more.
    if (m_exporting.load() || m_closeRequested)
        return;
    m_closeRequested = true;
    if (!AskAndStop())
        m_closeRequested = false;
}

// Left empty so Escape never closes the dialog.
void CSMS_Sending::reject()
{
    // Escape must not end a job; the close box reaches closeEvent.
}

} // namespace velmo::ui
