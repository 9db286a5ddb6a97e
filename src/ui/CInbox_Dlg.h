#pragma once
// "Inbox": the messages read from the devices, newest first, with search,
// the whole text of the selected one, reply (its sender into the main
// window's number field), export, reading the devices now, and the opt-out
// settings. Thin over records/InboxStore.h, CInboxModel (lazy, so a million
// messages open at once) and devices/InboxSweep.h.
//
// The model reads pages on the window thread from the window's own store
// connection. Reading the devices and exporting run on a worker
// (RunOnWorker) with their own connection while the window is disabled.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "records/CInboxModel.h"
#include "records/InboxStore.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmo::ui {

class CListView;

inline const char *const kSelectInboxMessageText = "Please select a message from the inbox to continue.";
inline const char *const kInboxJobRunningText =
    "The devices are sending a job now. The inbox reads them when the job has ended.";
inline const char *const kNoDevicesForInboxText =
    "No device is selected. Choose devices with the Connection Wizard first.";
inline const char *const kCountryCodeText = "Please enter the country calling code in digits (e.g. 44), or leave it empty.";

class CInbox_Dlg : public QDialog {
    Q_OBJECT
public:
    // `reply` puts a number in the main window's number field (the window
    // closes after it).
    CInbox_Dlg(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
               std::function<void(const QString &number)> reply, QWidget *parent = nullptr);
    ~CInbox_Dlg() override;

    struct Controls {
        QLineEdit *search = nullptr;
        QPushButton *find = nullptr;
        CListView *list = nullptr;
        QLabel *total = nullptr;
        QPlainTextEdit *details = nullptr;
        QLineEdit *optOutWords = nullptr; // comma-separated
        QLineEdit *countryCode = nullptr;
        QPushButton *saveSettings = nullptr;
        QPushButton *readNow = nullptr;
        QPushButton *reply = nullptr;
        QPushButton *exportMessages = nullptr;
        QPushButton *close = nullptr;
    };
    const Controls &Ui() const { return m_ui; }
    records::CInboxModel *Model() { return m_model.get(); }
    // Why the store could not be opened; empty when it is open.
    const QString &OpenError() const { return m_openError; }

    // --- commands ----------------------------------------------------------
    void Find();
    void Reply();
    void Export();
    void ReadDevicesNow();
    void SaveSettings();

    // What follows a written export: the completion dialog by default.
    std::function<void(const QString &text, const QString &path)> showDone;
    // Applies status reports found in the devices' storage (none: they stay there).
    std::function<std::optional<int>(unsigned, const std::vector<modem::StatusReport> &)> reports;

private:
    void BuildLayout();
    void ShowSelected();
    void ShowTotal();
    void ShowSettings();

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    std::function<void(const QString &)> m_reply;
    std::unique_ptr<records::CInboxStore> m_store;
    std::unique_ptr<records::CInboxModel> m_model;
    QString m_openError;
    std::atomic<bool> m_busy{false};
    Controls m_ui;
};

// Opens the window modally (the main window's "Inbox").
void ShowInbox(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
               std::function<void(const QString &number)> reply, QWidget *parent = nullptr);

} // namespace velmo::ui
