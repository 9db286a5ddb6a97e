#pragma once
// "Advanced Connection Troubleshooting": tries each combination of SMS mode
// and service centre on a device with one real message, and applies the
// chosen combination to the window that opened it.
//
// The test runs on a worker (RunConnectionTest of velmo_core); the worker
// reaches this window only through queued calls.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "devices/ConnectionTest.h"

#include <QDialog>
#include <atomic>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace velmo::ui {

// The window that opened the test, as far as applying a case goes.
class CDeviceSettingsTarget {
public:
    virtual ~CDeviceSettingsTarget() = default;
    // The custom number in force for a port in the opener's list, else empty.
    virtual QString CustomNumberInList(const QString &portName) const = 0;
    // Mode code 1/2; with `useCustom` the device uses `number`, else its default.
    virtual void ApplyCaseSettings(const QString &portName, unsigned modeCode, bool useCustom,
                                   const QString &number) = 0;
};

class CAutomated_GSM_Sending : public QDialog {
    Q_OBJECT
public:
    // `ports`: port names each followed by ";". `phone`: the opener's test
    // number, taken only when it is a valid number.
    CAutomated_GSM_Sending(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                           const QString &ports, const QString &phone, bool sentNonOverlapped,
                           QWidget *parent = nullptr);
    ~CAutomated_GSM_Sending() override;

    void SetOpenerList(CDeviceSettingsTarget *target);

    struct Controls {
        QTableWidget *devices = nullptr; // "Com Port", "Com Port Details", hidden "Setting_USE", "History", "LAST SMSC", "DEF SMSC"
        QComboBox *deviceBox = nullptr;
        QPlainTextEdit *details = nullptr;
        QTableWidget *cases = nullptr;   // "Possible Case", "Description", "Status", hidden "Case SMS", "Case Name"
        QLineEdit *customNumber = nullptr;
        QLineEdit *phone = nullptr;
        QPushButton *start = nullptr;
        QPushButton *stop = nullptr;
        QPushButton *clearStatus = nullptr;
        QPushButton *saveLog = nullptr;
        QPushButton *useCase = nullptr;
        QPushButton *close = nullptr;
        QProgressBar *progress = nullptr;
        QLabel *status = nullptr;
        QCheckBox *sentNonOverlapped = nullptr; // never shown
    };
    const Controls &Ui() const { return m_ui; }

    void SelectDevice(int row);
    // Start: checks, then the test on a worker.
    bool StartTest();
    bool IsTesting() const { return m_testing; }
    void StopTest();
    void ClearStatus();
    void SaveLog();
    void UseSelectedCase();
    // "Close": asks when a device has no applied case; true when closed.
    bool CloseWindow();
    bool SentNonOverlapped() const;

Q_SIGNALS:
    void TestEnded();

protected:
    void reject() override;

private:
    void BuildControls();
    void BuildCases(int deviceRow);
    void OnTestFinished(int deviceRow, const devices::ConnectionTestResult &result);
    void SetTesting(bool testing);
    int DeviceRow() const;
    QString DeviceText(int row, int column) const;
    void SetDeviceText(int row, int column, const QString &text);
    QString CaseCell(int row, int column) const;
    bool CheckInputs();
    // The device has a history or a case shows a status.
    bool HasResults(int deviceRow) const;

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    CDeviceSettingsTarget *m_target = nullptr;
    Controls m_ui;
    std::vector<devices::TestCase> m_cases;
    QString m_model;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    bool m_testing = false;
};

} // namespace velmo::ui
