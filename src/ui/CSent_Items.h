#pragma once
// "Sent Items": the sent items store in a list, one record in full, deleting
// records, copying them back into the recipient list and exporting them.
//
// The window works on its own copy of the store. The loader and the writers
// run on workers while the window is disabled under the wait window; the
// store itself is read and written only through records/SentItems.h.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "messages/RecipientList.h"
#include "records/CSentItemsModel.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QThread;

namespace velmo::ui {

class CListView;
class CWindowWork;

inline const char *const kSelectSentItemText = "Please select at least one record from the sent items list to continue.";
inline const char *const kClearAllSentItemsText =
    "This option will clear the entire list contents. Are you sure you want to continue clearing the entire list?";
inline const char *const kSentItemsInsertedText = "Selected sent items inserted in SMS Composer successfully.";
inline const char *const kNoSentItemInsertedText =
    "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nRecipient number is skipped "
    "because of using 'Skip Duplicate Numbers' or 'Exclusion List' option.";

class CSent_Items : public QDialog {
    Q_OBJECT
public:
    CSent_Items(app::CAppState &state, messages::CRecipientList &recipients, app::CMessageService &messages,
                app::CFileDialogService &files, QWidget *parent = nullptr);
    ~CSent_Items() override;

    struct Controls {
        QComboBox *statusFilter = nullptr; // the outcomes shown, in ExportOutcome order
        QCheckBox *datesFilter = nullptr;  // "Only dates from", then the two dates
        QDateEdit *fromDate = nullptr;
        QDateEdit *toDate = nullptr;
        CListView *list = nullptr;
        QLabel *total = nullptr;
        QLabel *selected = nullptr;
        QPlainTextEdit *details = nullptr;
        QPushButton *sendToComposer = nullptr;
        QPushButton *exportItems = nullptr;
        QPushButton *clearAll = nullptr;
        QPushButton *clearSelected = nullptr;
        QPushButton *close = nullptr;
    };
    const Controls &Ui() const { return m_ui; }
    records::CSentItemsModel &Model() { return *m_model; }

    // The loader, the copy to the composer or a writer runs.
    bool IsBusy() const { return m_busy; }
    // The loader has ended (whatever it found).
    bool IsLoaded() const { return m_loaded; }

    // --- commands ----------------------------------------------------------
    void ClearAll();
    void ClearSelected();
    void SendSelectedToComposer();
    void Export();
    // "Close": writes the window's copy back when it was changed, then closes.
    void CloseWindow();

    // What follows a written export: the completion dialog by default.
    std::function<void(const QString &text, const QString &path)> showDone;

Q_SIGNALS:
    void LoadFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the window's close button act as "Close"

private:
    void BuildControls();
    void StartLoading();
    void OnLoaded(const records::SentItemsLoad &load);
    void UpdateCounters();
    // Shows the rows the filter controls ask for.
    void ApplyFilter();
    void UpdateDetails();
    // Runs `work` on a worker under the wait window.
    void RunWork(const std::function<void()> &work);

    app::CAppState &m_state;
    messages::CRecipientList &m_recipients;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    QString m_store;
    records::CSentItemsModel *m_model = nullptr;
    Controls m_ui;
    records::StoreMark m_mark;
    bool m_damaged = false; // what was loaded is not the whole file
    std::atomic<bool> m_busy{false};
    bool m_loaded = false;
    bool m_loadStarted = false;
    QThread *m_loader = nullptr;
    std::unique_ptr<CWindowWork> m_loadWork;
};

// The main window's "Sent Items": the window, modal, over `parent`.
void ShowSentItems(app::CAppState &state, messages::CRecipientList &recipients, app::CMessageService &messages,
                   app::CFileDialogService &files, QWidget *parent);

} // namespace velmo::ui
