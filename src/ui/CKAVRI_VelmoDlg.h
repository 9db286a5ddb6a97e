#pragma once
// The main window: the recipient-message list, the composer, the sending
// options, the device choice and the buttons that open every other window.
// Every option change is written at once into the options object, which the
// sending side reads from its own threads.
//
// Worker threads never touch these widgets: they change models and reach the
// window through queued connections.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "devices/DeviceScan.h"
#include "devices/DeviceSelection.h"
#include "messages/RecipientList.h"
#include "messages/TemplateStore.h"
#include "platform/ProcessList.h"
#include "sending/JobAssembly.h"
#include "sending/JobLaunch.h"
#include "sending/SendPreview.h"
#include "ui/AppFonts.h"
#include "ui/ListContext.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <atomic>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo::ui {

class CHyperlinkLabel;
class CLimitedTextEdit;
class CListView;
class CSMS_Sending;
class CWaitWindow;

class CKAVRI_VelmoDlg : public QDialog {
    Q_OBJECT
public:
    CKAVRI_VelmoDlg(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                    platform::CProcessControl &processes, const CAppFonts &fonts, QWidget *parent = nullptr);
    ~CKAVRI_VelmoDlg() override;

    // The window's controls, for the commands of later windows and for tests.
    struct Controls {
        // "Enter Recipient Number"
        QLineEdit *number = nullptr;
        QPushButton *add = nullptr;
        // "Import and Composing Options"
        QPushButton *loadContacts = nullptr;
        QPushButton *addOrPaste = nullptr;
        QPushButton *personalised = nullptr;
        QPushButton *loadPhoneBook = nullptr; // never shown
        // the list
        CListView *list = nullptr;
        QLabel *totalNumbers = nullptr;
        QLabel *importStatus = nullptr; // what the last import added and refused
        CHyperlinkLabel *showRefused = nullptr; // "Show": the lines the last import refused
        QPushButton *updateSelected = nullptr;
        QPushButton *exportList = nullptr;
        QPushButton *clearSelected = nullptr;
        QPushButton *clearAll = nullptr;
        QCheckBox *unicode = nullptr;
        QCheckBox *skipDuplicates = nullptr;
        QComboBox *messageType = nullptr;
        // "Message Composer :"
        CLimitedTextEdit *composer = nullptr;
        QLabel *characters = nullptr;
        QLabel *cost = nullptr; // the parts the composer's text takes, and their coding
        QPushButton *applyMessage = nullptr;
        // "Options"
        QCheckBox *delayed = nullptr;
        QComboBox *pauseCount = nullptr;
        QComboBox *pauseDuration = nullptr;
        QCheckBox *retry = nullptr;
        QComboBox *retryCount = nullptr;
        QCheckBox *resendUnknown = nullptr; // "Resend messages whose sending is unknown", with retries only
        QCheckBox *useExclusion = nullptr;
        QPushButton *exclusionWizard = nullptr;
        QCheckBox *saveSentItems = nullptr;
        QCheckBox *saveToTemplates = nullptr;
        QPushButton *viewTemplates = nullptr;
        QCheckBox *quota = nullptr;
        QCheckBox *fastSending = nullptr; // "Fast sending (wait for the modem, not fixed pauses)"
        QCheckBox *deliveryReports = nullptr; // "Ask for delivery reports"
        CHyperlinkLabel *quotaLink = nullptr;
        // device area
        QComboBox *deviceList = nullptr;
        QLabel *deviceStatus = nullptr;
        CHyperlinkLabel *deviceLink = nullptr;
        QPushButton *connectionWizard = nullptr;
        CHyperlinkLabel *deviceDetails = nullptr; // "Selected Device Details", shown once devices are chosen
        // bottom row
        // "Shared job database :": empty, Send keeps the job on this computer;
        // else the database (connection string or service name) the job is
        // shared through with other hosts, which join it there.
        QLineEdit *jobDatabase = nullptr;
        QPushButton *send = nullptr;
        QPushButton *reset = nullptr;
        QPushButton *sentItems = nullptr;
        QPushButton *inbox = nullptr; // "Inbox": messages read from the devices
        QPushButton *aboutUs = nullptr;
        QPushButton *help = nullptr;
        QPushButton *exit = nullptr;
        CHyperlinkLabel *contactUs = nullptr;
        CHyperlinkLabel *needHelp = nullptr;
        // never shown
        QCheckBox *messageSource = nullptr;
        QCheckBox *sentNonOverlapped = nullptr;
    };
    const Controls &Ui() const { return m_ui; }

    messages::CRecipientList &RecipientList() { return *m_list; }
    CWaitWindow &WaitWindow() { return *m_wait; }
    settings::CMainOptions &Options() { return m_state.Options(); }

    // The list-busy handle: set while a list operation runs.
    bool IsListBusy() const;
    void SetListBusy(bool busy);

    // --- list commands ---------------------------------------------------------
    void AddRow();
    void EditRow(int row);
    void DeleteSelectedRows();
    void ClearAll();
    // Shows the scope dialog; the work is ApplyComposerToRows.
    void ApplyMessageToListItems();
    // Asks and applies for one scope; false when refused or answered No.
    bool ApplyComposerToRows(messages::ApplyScope scope);
    void UpdateSelectedMessages();

    // --- window commands -------------------------------------------------------
    // Returns whether everything was reset.
    bool ResetSequence();
    // Asks, and on Yes runs the exit routine and closes with result 0.
    // Returns whether the window is closing.
    bool ExitSequence();
    // Shows the device choice's state after the device selector was filled.
    void UpdateDeviceStatus();
    // "Mobile Phone Connection Wizard" and the device link: the device
    // selection window, then its choice in the device selector.
    void RunConnectionWizard();
    // Fills the device selector from a confirmed selection.
    void ApplyDeviceSelection(const devices::SelectionResult &result);
    // The "Custom SMSC :" number chosen in the wizard, in force until the end.
    const QString &CustomSmscInForce() const { return m_customSmsc; }
    // Where the wizard's scan reads the system's port list (tests use a fake tree).
    void SetScanRequest(const devices::ScanRequest &request) { m_scanRequest = request; }
    // Whether Send shows its last look ("Ready to Send") before a job; on
    // unless switched off (window tests about other things do).
    void SetSendConfirmation(bool on) { m_confirmSending = on; }
    // "Selected Device Details": service centre and mode of the chosen devices.
    void ShowSelectedDeviceDetails();
    // "Click here Quota Management": the quota window over a list with rows;
    // its OK switches the quota option on.
    void QuotaManagement();
    // The hidden "Load Phone Book": the chosen device's contacts into the list.
    void LoadPhoneBook();
    // "Show" beside the import status: the lines the last import refused.
    void ShowRefusedLines();
    // "Delayed Delivery Option" is on (the send checks want both lists chosen).
    bool DelayedDeliveryOn() const;
    // What imports, export and wizards need of this window.
    CListContext ListContext();
    // The template list the send threads keep sent messages in.
    messages::CSentTemplates &SentTemplates() { return m_sentTemplates; }
    // "Send": the checks and questions, the devices' check, then the sending
    // window (opened window-modal; SendingWindow() while it exists).
    void StartSendJob();
    CSMS_Sending *SendingWindow() const;
    // The start time of the last send, "%d %b, %Y %I:%M:%S %p".
    const QString &LastSendStart() const { return m_lastSendStart; }
    // Reads the numbers of the lists in force into the hidden exclusion list
    // on a worker, `busy` (this window or the wizard) disabled meanwhile.
    void ReloadExclusionNumbers(QWidget *busy);

    // --- the job store ---------------------------------------------------------
    // Once the window is shown: prunes the ended jobs older than the chosen
    // days, starts looking for due scheduled jobs, and offers a job left
    // unfinished (OfferUnfinishedJob).
    void StartJobHousekeeping();
    // "Unfinished job": Resume, Show (read only, exportable) or Discard (asked
    // first, No by default) for the newest job no process finished.
    void OfferUnfinishedJob();
    // The sending window over a stored job's rows as they stand, read only.
    void ShowStoredJob(qint64 id);
    // Takes job `id` up again with the devices chosen now: only the rows still
    // to send (the unknown ones with "Resend messages whose sending is
    // unknown"), with the job's own settings. False when it did not start.
    bool ResumeStoredJob(qint64 id);
    // The timer's look for scheduled jobs whose start has come.
    void StartDueJobs();

    // --- the inbox ---------------------------------------------------------------
    // The inbox reads the chosen devices by itself after the wizard chose them
    // and every few minutes (the inbox settings' minutes), but only while this
    // window is idle: no job, no sending window, no other window or worker. Off
    // unless switched on (the program does; window tests about other things
    // keep their devices to themselves).
    void SetInboxSweeps(bool on);
    // One such reading now, when idle; the window is disabled meanwhile.
    // True when it ran.
    bool SweepInboxWhenIdle();

protected:
    void reject() override; // Esc and the window's close button
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls(const CAppFonts &fonts);
    void ConnectCommands();
    void ConnectOptions();
    void WriteAllOptions();
    void OnDelayedToggled(bool on);
    void OnRetryToggled(bool on);
    void OnExclusionToggled(bool on);
    void WriteDelayOptions();
    void WriteRetryOption();
    void RefreshTotal();
    void RefreshCost();
    // The message of a command that needs rows; true when the list has none.
    bool RefuseEmptyList(bool focusNumber);
    void InformAndFocus(const QString &text, QWidget *focus);
    // The start checks and questions; false when the send is refused.
    bool PassStartChecks();
    // With "Save Sent Items": true when the store can be written, else the
    // user's answer to whether to send without it.
    bool SentItemsCanBeSavedOrUserAgrees();
    // The devices' check and the hand-over to the sending window.
    void LaunchSendJob();
    // What Send and a resume share: the request's window-side parts, and the
    // steps after a job began (its devices opened on a worker, the question
    // when some did not, the job stored and handed to the sending window).
    sending::JobRequest WindowJobRequest(sending::CJobStore &store);
    bool RunAssembledJob(sending::CJobAssembly &assembly, const sending::LaunchPlan &plan,
                         settings::CMainOptions &options, std::unique_ptr<settings::CMainOptions> ownOptions);
    // "Ready to Send": true when the user chose Send.
    bool ConfirmJob(const sending::LaunchPlan &plan);

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    platform::CProcessControl &m_processes;
    messages::CRecipientList *m_list = nullptr;
    CWaitWindow *m_wait = nullptr;
    messages::CSentTemplates m_sentTemplates;
    Controls m_ui;
    bool m_exiting = false;
    devices::ScanRequest m_scanRequest;
    QString m_customSmsc;
    QString m_previousComposer;
    messages::ImportCounts m_lastImport;
    bool m_confirmSending = true;
    int m_confirmCancelAbove = sending::kDefaultConfirmCancelAbove; // set by the user in "Ready to Send"
    QString m_lastSendStart;
    QPointer<CSMS_Sending> m_sending;
    std::atomic<bool> m_launching{false};
    QTimer m_dueTimer; // looks for due scheduled jobs
    QTimer m_inboxTimer; // reads the devices' stored messages while idle
};

} // namespace velmo::ui
