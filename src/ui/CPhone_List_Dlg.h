#pragma once
// "Mobile Phone Connection Wizard": scans the ports for phones and modems,
// lists them, shows the details of the selected one (mode, service centre,
// a test message) and hands the ticked devices to the main window.
//
// The scan runs on a worker (the very same code as "velmo-cli scan"); it
// writes the device tables while this window keeps its controls disabled and
// reaches the window only through queued calls. The tables as they were when
// the window opened are given back unless the user confirms a selection:
// cancelling never drops the devices chosen before.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "devices/DeviceRow.h"
#include "devices/DeviceScan.h"
#include "devices/DeviceSelection.h"
#include "platform/ProcessList.h"
#include "ui/CAutomated_GSM_Sending.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmo::ui {

class CPhone_List_Dlg : public QDialog, public CDeviceSettingsTarget {
    Q_OBJECT
public:
    CPhone_List_Dlg(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                    const platform::CProcessControl &processes, bool sentNonOverlapped, QWidget *parent = nullptr);
    ~CPhone_List_Dlg() override;

    struct Controls {
        QTableWidget *devices = nullptr;
        QTableWidget *details = nullptr; // "Name" / "Value"
        QProgressBar *progress = nullptr;
        QLabel *information = nullptr;   // plain-words hints about the system (ModemManager, permissions)
        QPushButton *stop = nullptr;
        QPushButton *searchAgain = nullptr;
        QPushButton *troubleshooting = nullptr;
        QPushButton *ok = nullptr;       // "Use Selected Device to Send SMS"
        QPushButton *cancel = nullptr;   // "Continue without Device Selection..."
        QLineEdit *portBox = nullptr;
        QLineEdit *descriptionBox = nullptr;
        QRadioButton *pduMode = nullptr;
        QRadioButton *textMode = nullptr;
        QComboBox *modeBox = nullptr;
        QPushButton *modeSave = nullptr;
        QLineEdit *defaultSmsc = nullptr; // "Default SMSC :"
        QCheckBox *customSmsc = nullptr;  // "Custom SMSC :"
        QLineEdit *customNumber = nullptr;
        QPushButton *customSave = nullptr;
        QCheckBox *testMessage = nullptr; // "Send Test Message By Selected Device"
        QLineEdit *testPhone = nullptr;
        QPushButton *sendTest = nullptr;
        QCheckBox *sentNonOverlapped = nullptr; // never shown
    };
    const Controls &Ui() const { return m_ui; }

    // Where the system's port list is read; tests point it at a fake tree.
    void SetScanRequest(const devices::ScanRequest &request) { m_request = request; }
    // Starts the scan unless one runs ("Search Mobile Device Again").
    void StartScan();
    bool IsScanning() const { return m_scanning; }
    // "Stop": asks, and on Yes ends the scan after the port being probed.
    void StopScan();

    // The device list as rows, in list order.
    std::vector<devices::DeviceRow> Rows() const;
    int CurrentRow() const;
    // Selects a row and shows its details.
    void SelectRow(int row);

    // The OK button; true when the window closed with OK.
    bool Confirm();
    const devices::SelectionResult &Result() const { return m_result; }
    // The "Custom SMSC :" number, when ticked at confirmation.
    QString CustomNumberInForce() const { return m_customInForce; }
    bool SentNonOverlapped() const;

    // Details pane commands.
    void SaveMode();
    void OnModeChosen(const QString &modeText);
    void SaveCustomNumber();
    void SendTestMessage();
    void OpenTroubleshooting();

    // The connection test's settings, applied to a row of the list.
    QString CustomNumberInList(const QString &portName) const override;
    void ApplyCaseSettings(const QString &portName, unsigned modeCode, bool useCustom, const QString &number) override;

    // Escape, the close box and "Continue without Device Selection...": the
    // scan ends and the device tables are put back as they were.
    void reject() override;

Q_SIGNALS:
    void ScanEnded();

private:
    void BuildControls();
    void ConnectCommands();
    void ResetForScan();
    void AddDeviceRow(const devices::ScannedDevice &device);
    void OnScanFinished(const devices::ScanResult &result);
    void SetBusy(bool busy);
    void ShowDetails(int row);
    void ClearDetails();
    void SetRowText(int row, int column, const QString &text);
    QString RowText(int row, int column) const;
    void AddInformation(const QString &text);

    void EndScanNow();

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    const platform::CProcessControl &m_processes;
    devices::DeviceSettings m_settingsBefore; // the tables when the window opened
    std::atomic<bool> m_busy{false};          // a test message or the re-check of the ticked devices runs
    Controls m_ui;
    devices::ScanRequest m_request;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    bool m_scanning = false;
    int m_shownRow = -1;
    devices::SelectionResult m_result;
    QString m_customInForce;
};

} // namespace velmo::ui
