#pragma once
// "Selected Device Details": the devices handed to the main window, with
// their service centre and SMS mode, which can still be changed here, a test
// message and the connection test. Works on the connected-device report and
// the device tables.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "ui/CAutomated_GSM_Sending.h"

#include <QDialog>
#include <atomic>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmo::ui {

class CSelected_Device_Details_GSM : public QDialog, public CDeviceSettingsTarget {
    Q_OBJECT
public:
    CSelected_Device_Details_GSM(app::CAppState &state, app::CMessageService &messages,
                                 app::CFileDialogService &files, bool sentNonOverlapped, QWidget *parent = nullptr);

    struct Controls {
        QTableWidget *devices = nullptr; // Com Port, Com Port Details, SMSC No., SMS Mode, (SUP SMS Mode, Default SMSC No., USE CUS SMSC)
        QPlainTextEdit *report = nullptr;
        QLineEdit *customNumber = nullptr;
        QPushButton *customSave = nullptr;
        QPushButton *customReset = nullptr;
        QRadioButton *pduMode = nullptr;
        QRadioButton *textMode = nullptr;
        QComboBox *modeBox = nullptr;
        QPushButton *modeSave = nullptr;
        QLineEdit *testPhone = nullptr;
        QPushButton *sendTest = nullptr;
        QPushButton *troubleshooting = nullptr;
        QPushButton *ok = nullptr;
        QCheckBox *sentNonOverlapped = nullptr; // never shown
    };
    const Controls &Ui() const { return m_ui; }

    void SaveCustomNumber();
    void ResetCustomNumber();
    void SaveMode(const QString &modeText, bool fromRadio);
    void SendTestMessage();
    void OpenTroubleshooting();
    // OK: the report and the custom entries rebuilt from the rows.
    void Confirm();
    bool SentNonOverlapped() const;

    QString CustomNumberInList(const QString &portName) const override;
    void ApplyCaseSettings(const QString &portName, unsigned modeCode, bool useCustom, const QString &number) override;

private:
    void BuildControls();
    int Row() const;
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString &text);
    int RowOf(const QString &portName) const;

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    Controls m_ui;
    std::atomic<bool> m_busy{false}; // a test message runs
};

} // namespace velmo::ui
