#pragma once
// The main window. For now it shows the devices reachable and leaves through
// the exit sequence; the recipient list and the commands come next.

#include "app/AppState.h"
#include "app/MessageService.h"
#include "platform/ProcessList.h"
#include "ui/AppFonts.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QPlainTextEdit;

namespace velmo::ui {

class CKAVRI_VelmoDlg : public QDialog {
    Q_OBJECT
public:
    CKAVRI_VelmoDlg(app::CAppState &state, app::CMessageService &messages, platform::CProcessControl &processes,
                    const CAppFonts &fonts, QWidget *parent = nullptr);

    // Runs the exit sequence: asks, and on Yes runs the exit routine and
    // closes with result 0. Returns whether the window is closing.
    bool ExitSequence();
    bool IsListBusy() const { return m_listBusy; }
    void SetListBusy(bool busy) { m_listBusy = busy; }

    QPushButton *ExitButton() const { return m_exit; }
    QLabel *DeviceLabel() const { return m_deviceLabel; }

protected:
    void reject() override; // Esc and the window's close button
    void closeEvent(QCloseEvent *event) override;

private:
    app::CAppState &m_state;
    app::CMessageService &m_messages;
    platform::CProcessControl &m_processes;
    QLabel *m_deviceLabel = nullptr;
    QPlainTextEdit *m_ports = nullptr;
    QPushButton *m_exit = nullptr;
    bool m_listBusy = false;
    bool m_exiting = false;
};

} // namespace velmo::ui
