#pragma once
// "Templates": the saved message texts, newest first, with their commands.
// Adds, "Clear All" and imports reach the store at once; updates and
// deletions when the window closes (only when something changed, so a store
// this window could only partly read is never rewritten for nothing).

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"

#include <QDialog>
#include <QSet>
#include <atomic>

class QLabel;
class QPushButton;

namespace velmo::ui {

class CLimitedTextEdit;
class CListView;
class CTextListModel;

class CViewTemplates : public QDialog {
    Q_OBJECT
public:
    // `composer` receives "Use Template" (may be null in tests of other commands).
    CViewTemplates(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                   CLimitedTextEdit *composer, QWidget *parent = nullptr);

    // Reads the store into the list on a worker while `busyWindow` (the
    // opener) is disabled; a store that cannot be read is shown and leaves
    // the list empty.
    void LoadStore(QWidget *busyWindow);

    struct Controls {
        CListView *list = nullptr;
        QLabel *total = nullptr;
        QPushButton *addNew = nullptr;
        QPushButton *update = nullptr;
        QPushButton *clearSelected = nullptr;
        QPushButton *clearAll = nullptr;
        QPushButton *useTemplate = nullptr;
        QPushButton *importTemplates = nullptr;
        QPushButton *exportTemplates = nullptr;
        QPushButton *close = nullptr;
    };
    const Controls &Ui() const { return m_ui; }
    const QStringList &Templates() const;

    void AddNew();
    void UpdateSelected();
    void ClearSelected();
    void ClearAll();
    void UseTemplate();
    void ImportTemplates();
    void ExportTemplates();
    // Writes the list back when it changed, then closes.
    void CloseWindow();

protected:
    void reject() override; // Esc and the title bar close like "Close"

private:
    QString StorePath() const;
    bool RefuseEmpty();
    // Writes the list back, keeping what the send threads added meanwhile.
    bool WriteBack(QString *error);

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    CLimitedTextEdit *m_composer;
    CTextListModel *m_model = nullptr;
    Controls m_ui;
    bool m_changed = false; // the list differs from the store
    QSet<QString> m_seen;   // every text this window has had
    std::atomic<bool> m_busy{false};
};

// The main window's "View Templates".
void ShowTemplates(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                   CLimitedTextEdit *composer, QWidget *mainWindow);

} // namespace velmo::ui
