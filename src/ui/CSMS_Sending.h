#pragma once
// "Sending Messages, Please wait...": the window of one send job. It owns the
// job (the StatusList, the device threads, the passes) and the job's device
// channels, shows the rows and the progress, and lets the user stop the job
// and export the statuses once it has finished. The job runs in the logic;
// this window only starts it, watches it every 50 ms and shows.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "sending/JobAssembly.h"
#include "sending/JournaledJob.h"
#include "sending/SendJob.h"
#include "sending/StatusListModel.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velmo::ui {

class CWaitWindow;

inline const char *const kPopulatingText = "Populating Phone Numbers and Messages List.";
inline const char *const kSendingText = "Sending Messages, Please wait...";
inline const char *const kFinishText = "Finish.";
inline const char *const kFinishedCaption = "Sending Process, Finished.";
inline const char *const kDoNotOperateText =
    "\n\nPlease do not operate your mobile device while message sending process is going on. Operating the mobile "
    "device functions during the messaging process may interrupt the execution and may result errors in process.";
inline const char *const kStopQuestion = "Stop sending? Messages already being sent will be finished.";
// A shared job stops on every host that works it.
inline const char *const kStopSharedQuestion =
    "Stop sending on every host? Messages already being sent will be finished.";
inline const char *const kStopButtonText = "Stop sending";
inline const char *const kKeepSendingButtonText = "Keep sending";
inline const char *const kStatusExportErrorText = "Error in file.\n\nOR\n\nThere is not enough space on the disk.";

class CSMS_Sending : public QDialog {
    Q_OBJECT
public:
    // The job as the one assembly made it: its open devices, its journal,
    // setup, rows, own options and schedule.
    using Job = sending::ReadyJob;
    CSMS_Sending(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files, Job job,
                 QWidget *parent = nullptr);
    ~CSMS_Sending() override;

    // Fills the table and starts the devices (on a launcher thread).
    void Start();
    // Instead of Start: a stored job's rows as they stand, read only; the
    // statuses can be exported, nothing is sent (Stop stays disabled).
    void ShowStored(const sending::JobHeader &header, const std::vector<sending::JobRowRecord> &rows);
    bool IsStoredView() const { return m_storedView; }
    // A job shared with other hosts through a database.
    bool IsShared() const { return m_share != nullptr; }
    // Shows how other hosts join the shared job kept in `database`.
    void SetSharedDatabase(const QString &database);

    struct Controls {
        QLabel *statusText = nullptr;   // populating / sending / "Finish."
        QLabel *sharedText = nullptr;   // a shared job: its id and how other hosts join it; hidden otherwise
        QTableView *list = nullptr;
        QProgressBar *rowsBar = nullptr;
        QProgressBar *activityBar = nullptr;
        QLabel *pauseText = nullptr;    // hidden until the first pause
        QLabel *progressText = nullptr;
        QLabel *summary = nullptr;      // rows and message parts; the outcome at the end
        QLabel *deliveryText = nullptr; // a job that asked for delivery reports: their counts; hidden otherwise
        QLabel *notice = nullptr;       // please do not operate the device
        QPushButton *stop = nullptr;    // "Stop", "Close" at the end
        QPushButton *exportButton = nullptr; // shown at the end
    };
    const Controls &Ui() const { return m_ui; }
    sending::CSendJob &SendJob() { return *m_job; }
    sending::CStatusListModel &Model() { return *m_model; }
    bool JobFinished() const { return m_shownFinished; }

    // The two commands, as their buttons run them.
    void StopPressed();
    void ExportStatuses();

Q_SIGNALS:
    void JobShownFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape does not close the window

private:
    void BuildControls();
    void OnPopulated();
    void OnPartsCounted();
    void OnActivity();
    void OnCountdown();
    // Asks, then stops; false when the user answered No.
    bool AskAndStop();
    void StopNow();
    void ShowFinished();
    QString SummaryText() const;
    void ShowDeliveryCounts(const sending::DeliveryCounts &counts);
    QString StoredSummaryText(const sending::JobSummary &summary) const;
    static QString OutcomeCountsText(const sending::JobSummary &summary);

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    std::unique_ptr<sending::CJobDevices> m_devices;
    // This host's part in a shared job: outlives m_job, and the journal's
    // last commit (it leaves the job when it goes).
    std::unique_ptr<sending::CJobShare> m_share;
    std::unique_ptr<sending::CJournaledJob> m_journal; // outlives m_job
    std::unique_ptr<settings::CMainOptions> m_ownOptions; // outlives m_job
    const settings::CMainOptions &m_options;              // the job's: m_ownOptions, or the window's
    sending::JobSchedule m_schedule;
    bool m_storedView = false;
    QList<messages::RecipientRow> m_rows;
    // The message parts of the whole list, counted by the launcher once the
    // job runs; -1 until then.
    std::atomic<qint64> m_totalParts{-1};
    std::atomic<qint64> m_tooLong{0}; // rows refused whole: more parts than one message may take
    std::atomic<bool> m_closing{false};
    bool m_retriesOn;
    std::unique_ptr<sending::CSendJob> m_job;
    sending::CStatusListModel *m_model = nullptr;
    Controls m_ui;
    CWaitWindow *m_wait = nullptr;
    QTimer m_activity;  // 50 ms: the table, the bars, the texts
    QTimer m_countdown; // 1 s: the pause countdown
    std::thread m_launcher;
    std::atomic<bool> m_populated{false};
    bool m_stopRequested = false;
    bool m_closeRequested = false;
    bool m_shownFinished = false;
    std::atomic<bool> m_exporting{false};
};

} // namespace velmo::ui
