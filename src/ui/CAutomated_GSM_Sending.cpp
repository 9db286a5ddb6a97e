/*
 * Troubleshooting dialog that lists the given ports with their stored device details and builds
 * test cases for the selected device. It runs a connection test for that device on a worker
 * thread, so the window keeps responding. The worker reports status, progress and each case's
 * start and end through queued calls, so widgets are touched only on the GUI thread. It then
 * queues OnTestFinished, which joins the thread, writes the final statuses and the device's
 * history, and re-enables the controls. m_testing blocks a second start and closing, while m_stop
 * is shared with the worker to ask it to stop. UseSelectedCase applies a chosen case to the
 * opener's list through the target set by SetOpenerList.
 */
#include "ui/CAutomated_GSM_Sending.h"

#include "devices/DeviceRow.h"
#include "devices/DeviceScan.h"
#include "devices/DeviceSelection.h"
#include "devices/TestMessage.h"
#include "messages/RecipientList.h"
#include "storage/CStdioFileEx.h"

#include "ui/EnterKey.h"
#include "ui/DeviceWindowPieces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

// Columns from kDevSettingUse onward are hidden data. They hold "Y" once a case was applied, the
// test history, the custom centre last used, and the device's default centre. kDevColumns is the
// column count.
enum DeviceColumn { kDevPort = 0, kDevDetails, kDevSettingUse, kDevHistory, kDevLastSmsc, kDevDefSmsc, kDevColumns };
// The hidden name column is what UseSelectedCase inspects for "CUS_SMSC" and "PDU". The hidden SMS
// column goes into the saved log.
enum CaseColumn { kCasePossible = 0, kCaseDescription, kCaseStatus, kCaseSms, kCaseName, kCaseColumns };

const char *const kInProgressText =
    "Device connection test is in progress. To perform this operation either stop the current process or wait for "
    "the test to be completed.";
const char *const kLogSavedText =
    "The Device Connection Status log file has been saved.\r\n\r\nIf you are facing any difficulties in using the "
    "software or connecting the device with software, you can send this log file with the details of your problem "
    "to our support team.";


// Shared setup for both tables: whole rows, one at a time, no editing and no row numbers.
QTableWidget *Table(const QStringList &headings, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headings.size()), parent);
    table->setTabKeyNavigation(false); // rows by the arrows; Tab goes on to the next control
    table->setHorizontalHeaderLabels(headings);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    return table;
}


} // namespace

CAutomated_GSM_Sending::CAutomated_GSM_Sending(app::CAppState &state, app::CMessageService &messages,
                                               app::CFileDialogService &files, const QString &ports,
                                               const QString &phone, bool sentNonOverlapped, QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files)
{
    setObjectName(QStringLiteral("CAutomated_GSM_Sending"));
    setWindowTitle(QStringLiteral("Advanced Connection Troubleshooting"));
    BuildControls();
    EnterPressesFocusedButton(this);
    // This hidden checkbox only carries the caller's flag into each test request.
    m_ui.sentNonOverlapped->setChecked(sentNonOverlapped);
    // The phone field is prefilled only when the normalised number is valid. It shows the text as
    // given, not the normalised form.
    if (messages::IsValidNumber(messages::NormalizeNumber(phone)))
        m_ui.phone->setText(phone);

    devices::CDeviceTables &tables = m_state.Devices();
    // Pieces of three characters or fewer are skipped, including the empty piece left by a
    // trailing ';'. Each kept port is added to both the table and the box, so row index and box
    // index match.
    for (const QString &port : ports.split(QLatin1Char(';'))) {
        if (port.size() <= 3)
            continue;
        const int row = m_ui.devices->rowCount();
        m_ui.devices->insertRow(row);
        SetCellText(m_ui.devices, row, kDevPort, port);
        // A port with no stored device gets empty details and an empty default centre.
        const std::optional<devices::DeviceSetting> device = tables.DeviceOn(devices::PortNumberOf(port));
        SetCellText(m_ui.devices, row, kDevDetails, device ? device->description.trimmed() : QString());
        SetCellText(m_ui.devices, row, kDevSettingUse, QString());
        SetCellText(m_ui.devices, row, kDevHistory, QString());
        SetCellText(m_ui.devices, row, kDevLastSmsc, QString());
        SetCellText(m_ui.devices, row, kDevDefSmsc, device ? device->report.serviceCentre.trimmed() : QString());
        m_ui.deviceBox->addItem(port);
    }
    // Moving to another row rebuilds that device's cases; moving within the same row does nothing.
    connect(m_ui.devices, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous)
            SelectDevice(row);
    });
    // Setting the first row fires the signal above, which builds its cases.
    if (m_ui.devices->rowCount() > 0)
        m_ui.devices->setCurrentCell(0, kDevPort);
    resize(900, 600);
}

// Asks the worker to stop and waits for it, since the thread uses this dialog's members.
// Destroying a joinable std::thread would end the program.
CAutomated_GSM_Sending::~CAutomated_GSM_Sending()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void CAutomated_GSM_Sending::SetOpenerList(CDeviceSettingsTarget *target)
{
    m_target = target;
    // The custom number in force for each port in the opener's list.
    for (int row = 0; target && row < m_ui.devices->rowCount(); ++row)
        SetCellText(m_ui.devices, row, kDevLastSmsc, target->CustomNumberInList(DeviceText(row, kDevPort)));
    // The custom number box takes the current row's value only when it is still empty.
    if (DeviceRow() >= 0 && m_ui.customNumber->text().isEmpty())
        m_ui.customNumber->setText(DeviceText(DeviceRow(), kDevLastSmsc));
}

void CAutomated_GSM_Sending::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("This test will suggest you the best suitable settings for your device for sending "
                                  "messages."),
                   this));
    auto *top = new QHBoxLayout;
    m_ui.devices = Table({QStringLiteral("Com Port"), QStringLiteral("Com Port Details"), QStringLiteral("Setting_USE"),
                          QStringLiteral("History"), QStringLiteral("LAST SMSC"), QStringLiteral("DEF SMSC")},
                         this);
    m_ui.devices->setObjectName(QStringLiteral("testDevices"));
    for (int column = kDevSettingUse; column < kDevColumns; ++column)
        m_ui.devices->setColumnHidden(column, true);
    m_ui.devices->setColumnWidth(kDevPort, 110);
    m_ui.devices->setColumnWidth(kDevDetails, 300);
    top->addWidget(m_ui.devices, 1);
    m_ui.details = new QPlainTextEdit(this);
    m_ui.details->setReadOnly(true);
    top->addWidget(m_ui.details, 1);
    layout->addLayout(top, 2);

    auto *inputs = new QGridLayout;
    m_ui.deviceBox = new QComboBox(this);
    // The box only mirrors the selected table row and is disabled, so the table stays the only way
    // to choose a device.
    m_ui.deviceBox->setEnabled(false);
    m_ui.customNumber = new QLineEdit(this);
    m_ui.customNumber->setMaxLength(20);
    m_ui.phone = new QLineEdit(this);
    m_ui.phone->setMaxLength(20);
    inputs->addWidget(new QLabel(QStringLiteral("Device :"), this), 0, 0);
    inputs->addWidget(m_ui.deviceBox, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral("Custom SMSC No. :"), this), 1, 0);
    inputs->addWidget(m_ui.customNumber, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("Phone No. to receive test messages :"), this), 2, 0);
    inputs->addWidget(m_ui.phone, 2, 1);
    m_ui.start = new QPushButton(QStringLiteral("Start Test"), this);
    m_ui.start->setDefault(true);
    inputs->addWidget(m_ui.start, 0, 2, 1, 2);
    m_ui.stop = PlainButton(QStringLiteral("Stop"), this);
    m_ui.clearStatus = PlainButton(QStringLiteral("Clear Status"), this);
    inputs->addWidget(m_ui.stop, 1, 2);
    inputs->addWidget(m_ui.clearStatus, 1, 3);
    layout->addLayout(inputs);

    m_ui.cases = Table({QStringLiteral("Possible Case"), QStringLiteral("Description"), QStringLiteral("Status"),
                        QStringLiteral("Case SMS"), QStringLiteral("Case Name")},
                       this);
    m_ui.cases->setObjectName(QStringLiteral("testCases"));
    m_ui.cases->setColumnWidth(kCasePossible, 120);
    m_ui.cases->setColumnWidth(kCaseDescription, 260);
    m_ui.cases->setColumnWidth(kCaseStatus, 360);
    m_ui.cases->setColumnHidden(kCaseSms, true);
    m_ui.cases->setColumnHidden(kCaseName, true);
    layout->addWidget(m_ui.cases, 2);

    m_ui.status = new QLabel(QStringLiteral("Status"), this);
    m_ui.progress = new QProgressBar(this);
    m_ui.progress->setRange(0, 100);
    // Status and progress are shown only while a test runs; see SetTesting.
    m_ui.status->setVisible(false);
    m_ui.progress->setVisible(false);
    layout->addWidget(m_ui.status);
    layout->addWidget(m_ui.progress);

    auto *bottom = new QHBoxLayout;
    m_ui.saveLog = PlainButton(QStringLiteral("Save Test Case Log"), this);
    m_ui.useCase = PlainButton(QStringLiteral("Use Selected Case for SMS Sending"), this);
    m_ui.close = PlainButton(QStringLiteral("Close"), this);
    bottom->addWidget(m_ui.saveLog);
    bottom->addStretch(1);
    bottom->addWidget(m_ui.useCase);
    bottom->addWidget(m_ui.close);
    layout->addLayout(bottom);
    m_ui.sentNonOverlapped = new QCheckBox(QStringLiteral("Sent Non Overlapped"), this);
    m_ui.sentNonOverlapped->setVisible(false);

    connect(m_ui.start, &QPushButton::clicked, this, &CAutomated_GSM_Sending::StartTest);
    connect(m_ui.stop, &QPushButton::clicked, this, &CAutomated_GSM_Sending::StopTest);
    connect(m_ui.clearStatus, &QPushButton::clicked, this, &CAutomated_GSM_Sending::ClearStatus);
    connect(m_ui.saveLog, &QPushButton::clicked, this, &CAutomated_GSM_Sending::SaveLog);
    connect(m_ui.useCase, &QPushButton::clicked, this, &CAutomated_GSM_Sending::UseSelectedCase);
    connect(m_ui.close, &QPushButton::clicked, this, &CAutomated_GSM_Sending::CloseWindow);
}

int CAutomated_GSM_Sending::DeviceRow() const
{
    return m_ui.devices->currentRow();
}

QString CAutomated_GSM_Sending::DeviceText(int row, int column) const
{
    return CellText(m_ui.devices, row, column);
}

void CAutomated_GSM_Sending::SetDeviceText(int row, int column, const QString &text)
{
    SetCellText(m_ui.devices, row, column, text);
}

QString CAutomated_GSM_Sending::CaseCell(int row, int column) const
{
    return CellText(m_ui.cases, row, column);
}

bool CAutomated_GSM_Sending::SentNonOverlapped() const
{
    return m_ui.sentNonOverlapped->isChecked();
}

void CAutomated_GSM_Sending::SelectDevice(int row)
{
    if (row < 0 || row >= m_ui.devices->rowCount())
        return;
    // When the row is not current, setCurrentCell fires the signal, which calls SelectDevice
    // again. The remaining steps then run in both calls; they only set texts and rebuild the
    // cases, so repeating them gives the same result.
    if (m_ui.devices->currentRow() != row)
        m_ui.devices->setCurrentCell(row, kDevPort); // comes back here through the signal
    const QString port = DeviceText(row, kDevPort);
    m_ui.start->setText(QStringLiteral("Start Test for Device Connected at : %1").arg(port));
    // Valid because the box and the table were filled in the same order by the constructor.
    m_ui.deviceBox->setCurrentIndex(row);
    BuildCases(row);
}

void CAutomated_GSM_Sending::BuildCases(int deviceRow)
{
    const QString port = DeviceText(deviceRow, kDevPort);
    const devices::DeviceSetting device =
        m_state.Devices().DeviceOn(devices::PortNumberOf(port)).value_or(devices::DeviceSetting());
    // Details are shown only for a setting with a non-zero port.
    QString record = device.port == 0 ? QString() : device.DetailsRecordText();
    // The stored record separates lines with "||", and the box shows CR LF. For example "A||B"
    // becomes "A\n B" and then "A\r\nB".
    record.replace(QStringLiteral("||"), QStringLiteral("\n"));
    record.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    m_ui.details->setPlainText(record);
    // StartTest, UseSelectedCase and ClearStatus read m_model and m_cases, so both always belong
    // to the device last passed here.
    m_model = device.report.model.trimmed();
    m_cases = devices::CasesFor(device.report.supportedModes, device.report.serviceCentre.trimmed());
    // The hidden history restores each case's status when returning to a device already tested in
    // this dialog.
    const QString history = DeviceText(deviceRow, kDevHistory);
    m_ui.cases->setRowCount(0);
    for (std::size_t i = 0; i < m_cases.size(); ++i) {
        const int row = int(i);
        m_ui.cases->insertRow(row);
        // Rows are labelled from one: index 0 shows "Case 1:".
        SetCellText(m_ui.cases, row, kCasePossible, QStringLiteral("Case %1:").arg(row + 1));
        SetCellText(m_ui.cases, row, kCaseDescription, m_cases[i].description);
        SetCellText(m_ui.cases, row, kCaseStatus,
                history.isEmpty() ? QString() : devices::StatusFromHistory(history, m_cases[i].name));
        SetCellText(m_ui.cases, row, kCaseSms, devices::CaseText(m_cases[i], m_model));
        SetCellText(m_ui.cases, row, kCaseName, m_cases[i].name);
    }
}

bool CAutomated_GSM_Sending::CheckInputs()
{
    if (DeviceRow() < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        m_ui.devices->setFocus();
        return false;
    }
    // An empty box is allowed: the custom-centre cases are then not tested.
    const QString custom = m_ui.customNumber->text();
    if (!custom.isEmpty() && !devices::IsValidServiceCentre(custom)) {
        m_messages.Inform(QLatin1String(devices::kInvalidSmscText));
        m_ui.customNumber->setFocus();
        return false;
    }
    return true;
}

bool CAutomated_GSM_Sending::StartTest()
{
    // A start while a test runs is ignored without a message.
    if (m_testing || !CheckInputs())
        return false;
    const QString phone = messages::NormalizeNumber(m_ui.phone->text());
    if (!messages::IsValidNumber(phone)) {
        m_messages.Inform(QLatin1String(devices::kInvalidTestPhoneText));
        m_ui.phone->setFocus();
        return false;
    }
    const int deviceRow = DeviceRow();
    // The request copies everything the worker needs, so the thread never reads widgets.
    devices::ConnectionTestRequest request;
    request.port = devices::PortNumberOf(DeviceText(deviceRow, kDevPort));
    request.phone = phone;
    request.customNumber = m_ui.customNumber->text();
    request.model = m_model;
    request.cases = m_cases;
    request.nonOverlapped = m_ui.sentNonOverlapped->isChecked();
    request.openTimeoutMs = devices::DeviceTimeoutMs(m_state.GetPacing());
    // The custom number is recorded as the device's last centre before the test runs, whatever its
    // outcome.
    SetDeviceText(deviceRow, kDevLastSmsc, request.customNumber);
    // Statuses from earlier runs are cleared so only this run's results show.
    for (int row = 0; row < m_ui.cases->rowCount(); ++row)
        SetCellText(m_ui.cases, row, kCaseStatus, QString());
    SetTesting(true);
    // Reset before the thread starts. StopTest and the destructor set it, and the worker reads it.
    m_stop = false;

    devices::ConnectionTestCallbacks callbacks;
    // These callbacks run on the worker thread. Each one posts a lambda, with its arguments
    // copied, to run later on this dialog's thread.
    callbacks.status = [this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { m_ui.status->setText(text); }, Qt::QueuedConnection);
    };
    callbacks.progress = [this](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { m_ui.progress->setValue(percent); }, Qt::QueuedConnection);
    };
    callbacks.caseStarted = [this](int index) {
        QMetaObject::invokeMethod(this, [this, index] {
            SetCellText(m_ui.cases, index, kCaseStatus, QLatin1String(devices::kCaseRunningText));
            m_ui.cases->scrollToItem(m_ui.cases->item(index, kCasePossible));
        }, Qt::QueuedConnection);
    };
    callbacks.caseDone = [this](int index, const QString &status) {
        QMetaObject::invokeMethod(this, [this, index, status] { SetCellText(m_ui.cases, index, kCaseStatus, status); },
                                  Qt::QueuedConnection);
    };
    // A previous worker may still be joinable if its finish call has not run yet. Assigning a new
    // thread to a joinable one would end the program.
    if (m_worker.joinable())
        m_worker.join();
    // The thread gets copies of the request, the callbacks and the row, but reaches the app state
    // through m_state. Its last step queues OnTestFinished with a copy of the result.
    m_worker = std::thread([this, request, callbacks, deviceRow] {
        const devices::ConnectionTestResult result = devices::RunConnectionTest(
            m_state.Devices(), request, m_state.GetPacing(), m_state.Sending(), m_stop, callbacks);
        QMetaObject::invokeMethod(this, [this, deviceRow, result] { OnTestFinished(deviceRow, result); },
                                  Qt::QueuedConnection);
    });
    return true;
}

void CAutomated_GSM_Sending::SetTesting(bool testing)
{
    m_testing = testing;
    // Stop and Close are left out of this list, so they stay usable; CloseWindow refuses to close
    // while m_testing is set.
    for (QWidget *control : std::initializer_list<QWidget *>{m_ui.devices, m_ui.cases, m_ui.customNumber, m_ui.phone,
                                                             m_ui.start, m_ui.clearStatus, m_ui.saveLog, m_ui.useCase})
        control->setEnabled(!testing);
    // The bar is reset at both the start and the end of a test.
    m_ui.progress->setValue(0);
    m_ui.progress->setVisible(testing);
    m_ui.status->setVisible(testing);
    if (!testing)
        m_ui.status->setText(QStringLiteral("Status"));
}

void CAutomated_GSM_Sending::OnTestFinished(int deviceRow, const devices::ConnectionTestResult &result)
{
    // The worker queues this call as its last step, so the join waits at most until its function
    // returns.
    if (m_worker.joinable())
        m_worker.join();
    // The final statuses overwrite those shown by caseDone. Rows beyond result.statuses keep what
    // they had.
    for (std::size_t i = 0; i < result.statuses.size(); ++i)
        SetCellText(m_ui.cases, int(i), kCaseStatus, result.statuses[i]);
    // Stored in the hidden column so BuildCases can show these statuses again later.
    SetDeviceText(deviceRow, kDevHistory, devices::HistoryText(m_cases, result.statuses));
    SetTesting(false);
    if (!result.connectError.isEmpty())
        m_messages.Inform(result.connectError);
    Q_EMIT TestEnded();
}

void CAutomated_GSM_Sending::StopTest()
{
    if (!m_testing)
        return;
    // Only sets the flag. m_testing stays true until the worker's queued OnTestFinished runs.
    if (m_messages.AskYesNo(QStringLiteral("Device connection test process has not been completed yet. Are you sure "
                                           "you want to stop the process?")))
        m_stop = true; // the running case finishes
}

bool CAutomated_GSM_Sending::HasResults(int deviceRow) const
{
    // Results exist when the device row has a history or any case row shows a status.
    bool any = !DeviceText(deviceRow, kDevHistory).isEmpty();
    for (int c = 0; c < m_ui.cases->rowCount(); ++c)
        any = any || !CaseCell(c, kCaseStatus).isEmpty();
    return any;
}

void CAutomated_GSM_Sending::ClearStatus()
{
    const int row = DeviceRow();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    const bool any = HasResults(row);
    if (!any)
        return;
    // No is the default answer here.
    if (!m_messages.AskYesNoDefaultNo(
            QStringLiteral("Are you sure you want to clear the last connection test results performed on'") + m_model
            + QStringLiteral("''")))
        return;
    // Only the history and the statuses are cleared; the LAST SMSC and Setting_USE columns keep
    // their values.
    SetDeviceText(row, kDevHistory, QString());
    for (int c = 0; c < m_ui.cases->rowCount(); ++c)
        SetCellText(m_ui.cases, c, kCaseStatus, QString());
}

void CAutomated_GSM_Sending::SaveLog()
{
    const int row = DeviceRow();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    const bool any = HasResults(row);
    if (!any) {
        m_messages.Inform(QStringLiteral("No test case has been executed yet on selected device."));
        return;
    }
    QString path = m_files.SaveFileName(QStringLiteral("Save Test Case Log"), QString(),
                                        QStringLiteral("Text Files(*.txt)"));
    if (path.isEmpty())
        return;
    // The suffix is compared case-insensitively. "log.TXT" stays as it is, "log" becomes
    // "log.txt", and "log.csv" becomes "log.csv.txt".
    if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".txt");

    QString text = m_ui.details->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // the box holds plain line breaks
    // The log is the details text, then for each case its label, status and message text, with a
    // blank line after each case.
    text += QStringLiteral("\n\n");
    for (int c = 0; c < m_ui.cases->rowCount(); ++c) {
        text += CaseCell(c, kCasePossible) + QStringLiteral("\n") + CaseCell(c, kCaseStatus) + QStringLiteral("\n")
            + CaseCell(c, kCaseSms) + QStringLiteral("\n\n");
    }
    storage::CStdioFileEx file;
    // Each step runs only if the one before it succeeded, so any failure leads to the single error
    // message.
    const bool written = file.Open(path, storage::CStdioFileEx::modeWrite | storage::CStdioFileEx::modeCreate
                                             | storage::CStdioFileEx::typeUnicode)
        && file.WriteString(text) && file.Close();
    if (!written) {
        m_messages.Inform(QStringLiteral("Error in file.\n\nOR\n\nThere is not enough space on the disk."));
        return;
    }
    m_messages.Inform(QLatin1String(kLogSavedText));
}

void CAutomated_GSM_Sending::UseSelectedCase()
{
    if (m_testing) {
        m_messages.Inform(QLatin1String(kInProgressText));
        return;
    }
    if (!CheckInputs())
        return;
    const int caseRow = m_ui.cases->currentRow();
    // A current row can remain after its selection is gone, so the row must also be selected.
    if (caseRow < 0 || !m_ui.cases->selectionModel()->isRowSelected(caseRow, QModelIndex())) {
        m_messages.Inform(QStringLiteral("Please select at least one connection settings for sending SMS."));
        return;
    }
    const int row = DeviceRow();
    const QString port = DeviceText(row, kDevPort);
    const QString description = CaseCell(caseRow, kCaseDescription);
    if (!m_messages.AskYesNoDefaultNo(QStringLiteral("You have selected '") + description
                                      + QStringLiteral("' settings for sending SMS using '") + m_model
                                      + QStringLiteral("' connected at ") + port
                                      + QStringLiteral(".\n\nDo you want to continue with selected settings?")))
        return;
    const QString name = CaseCell(caseRow, kCaseName);
    // The case name decides the settings: "CUS_SMSC" means the custom number is used, "PDU"
    // chooses PDU mode, and anything else is text mode.
    const bool useCustom = name.contains(QLatin1String("CUS_SMSC"));
    if (useCustom && m_ui.customNumber->text().isEmpty()) {
        m_messages.Inform(QLatin1String(devices::kInvalidSmscText));
        m_ui.customNumber->setFocus();
        return;
    }
    const unsigned mode = name.contains(QLatin1String("PDU")) ? devices::kModePdu : devices::kModeText;
    const QString number = useCustom ? m_ui.customNumber->text() : QString();
    // Without an opener target nothing reaches the list, but the row is still marked and the
    // success message is still shown.
    if (m_target)
        m_target->ApplyCaseSettings(port, mode, useCustom, number);
    // CloseWindow looks for this "Y" to decide whether a device still lacks settings.
    SetDeviceText(row, kDevSettingUse, QStringLiteral("Y"));
    // For cases without a custom centre, LAST SMSC becomes empty.
    SetDeviceText(row, kDevLastSmsc, number);
    m_messages.Inform(QStringLiteral("Selected connection settings '%1' for device '%2' have been applied successfully.")
                          .arg(description, port));
}

bool CAutomated_GSM_Sending::CloseWindow()
{
    if (m_testing) {
        m_messages.Inform(QLatin1String(kInProgressText));
        return false;
    }
    QStringList unapplied;
    // Every device row without "Y" is named in the question, joined by commas.
    for (int row = 0; row < m_ui.devices->rowCount(); ++row) {
        if (DeviceText(row, kDevSettingUse) != QLatin1String("Y"))
            unapplied << DeviceText(row, kDevPort);
    }
    if (!unapplied.isEmpty()
        && !m_messages.AskYesNo(QStringLiteral("You have not selected any connection settings yet ")
                                + QStringLiteral("for device connected at ") + unapplied.join(QLatin1Char(','))
                                + QStringLiteral(".\nAre you sure to continue?")))
        return false;
    accept();
    return true;
}

void CAutomated_GSM_Sending::reject()
{
    // QDialog's Escape key and window close both call reject, so they pass the same checks as
    // Close. The dialog stays open while a test runs or when the answer is No.
    CloseWindow();
}

} // namespace velmo::ui
