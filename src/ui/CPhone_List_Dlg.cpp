/*
 * Runs the device wizard. A std::thread worker probes serial ports through devices::RunDeviceScan,
 * and its callbacks post each progress step, found device and access-denied port back to this
 * object on the GUI thread, where they become table rows and information lines. m_scanning is
 * touched only on the GUI thread and gates the row handlers and commands. m_stop is the flag
 * handed to the worker, raised by StopScan, EndScanNow and the destructor. Choosing a row fills
 * the details pane from m_state.Devices(); mode and custom SMSC edits go both into the row's cells
 * and into those device tables. Confirm and the test message run their modem dialogue on a worker
 * under a wait window, and reject closes every port and restores the settings captured at
 * construction.
 */
#include "ui/CPhone_List_Dlg.h"

#include "devices/PortDescriptions.h"
#include "devices/TestMessage.h"
#include "platform/SerialAccess.h"

#include "ui/EnterKey.h"
#include "ui/DeviceWindowPieces.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmo::ui {

using devices::DeviceRow;

namespace {

// Character cap shared by the three phone-number fields: default SMSC, custom SMSC and test phone.
constexpr int kPhoneFieldMaxLength = 20;

// The question says what Yes does, and its buttons say it too; Enter keeps searching.
const char *const kStopQuestion =
    "Stop searching for devices? The port being checked is finished first; the devices found so far stay listed.";
const char *const kStopSearchingText = "Stop searching";
const char *const kKeepSearchingText = "Keep searching";
// Shown by OpenTroubleshooting whenever the list holds no rows, whether no scan ran or a scan
// found nothing.
const char *const kNoScanYetText =
    "The scanning to find connected mobile devices has not been performed yet.\nPlease click on \"Search Mobile "
    "Device Again\" button to find connected mobile devices to continue.";
// Asked by OpenTroubleshooting when a scan is still running; Yes ends the scan at once through
// EndScanNow.
const char *const kScanRunningQuestion =
    "Scanning process for finding connected mobile devices has not been completed yet. Are you sure you want to "
    "stop the process?";
// Shown by OnScanFinished only when the scan result reports noPorts.
const char *const kNoPortsText =
    "No compatible device found connected to your computer.\r\n\r\nPlease make sure that Drivers of your device are "
    "installed properly and the drivers that you installed are compatible with your operating system.";

// A Yes/No warning titled Confirm; returns true only for a Yes answer, so any other answer counts
// as a refusal.
bool AskWarning(app::CMessageService &messages, const QString &text)
{
    return messages.Show(text, QStringLiteral("Confirm"), app::MessageIcon::Warning, app::MessageButtons::YesNo)
        == app::MessageAnswer::Yes;
}


} // namespace

// m_settingsBefore snapshots the device settings before the wizard can change them, so reject()
// can put them back.
CPhone_List_Dlg::CPhone_List_Dlg(app::CAppState &state, app::CMessageService &messages,
                                 app::CFileDialogService &files, const platform::CProcessControl &processes,
                                 bool sentNonOverlapped, QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files), m_processes(processes),
      m_settingsBefore(state.Devices().Settings())
{
    setObjectName(QStringLiteral("CPhone_List_Dlg"));
    setWindowTitle(QStringLiteral("Mobile Phone Connection Wizard"));
    // The controls are built before ConnectCommands runs, because the connections are made to the
    // m_ui pointers BuildControls creates.
    BuildControls();
    EnterPressesFocusedButton(this);
    ConnectCommands();
    // Both start from the caller's non-overlapped choice: later scans read m_request, while port
    // closing, test sends and Confirm read the hidden checkbox.
    m_ui.sentNonOverlapped->setChecked(sentNonOverlapped);
    m_request.nonOverlapped = sentNonOverlapped;
    // When a ModemManager process is found, its advice goes into the information label, which
    // AddInformation then makes visible.
    if (platform::IsModemManagerRunning(m_processes))
        AddInformation(platform::ModemManagerAdvice());
    resize(980, 560);
}

// Raises the stop flag handed to RunDeviceScan and then joins, so the worker, which uses this
// pointer and m_state, never outlives the dialog.
CPhone_List_Dlg::~CPhone_List_Dlg()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

// Places the device table and scan controls on the left with stretch 3 and the details pane on the
// right with stretch 2.
void CPhone_List_Dlg::BuildControls()
{
    auto *layout = new QHBoxLayout(this);

    // --- left: the device list and the scan ----------------------------------------
    auto *left = new QVBoxLayout;
    m_ui.devices = new QTableWidget(0, devices::kDeviceColumnCount, this);
    m_ui.devices->setTabKeyNavigation(false); // rows by the arrows; Tab goes on to the next control
    m_ui.devices->setObjectName(QStringLiteral("deviceList"));
    m_ui.devices->setHorizontalHeaderLabels(devices::DeviceColumnHeadings());
    m_ui.devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.devices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui.devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.devices->setShowGrid(true);
    m_ui.devices->verticalHeader()->hide();
    // A zero width hides the column rather than dropping it; every row still holds all its cells,
    // because RowText and Rows read the hidden ones. With these nine widths, columns 0, 1, 3 and 5
    // show, and 2, 4, 6, 7 and 8 are hidden.
    const int widths[devices::kDeviceColumnCount] = {100, 220, 0, 130, 0, 80, 0, 0, 0};
    for (int column = 0; column < devices::kDeviceColumnCount; ++column) {
        if (widths[column] == 0)
            m_ui.devices->setColumnHidden(column, true);
        else
            m_ui.devices->setColumnWidth(column, widths[column]);
    }
    // Fitted to its heading only, since the table has no rows yet.
    m_ui.devices->resizeColumnToContents(devices::kColSmsMode);
    left->addWidget(m_ui.devices, 1);

    m_ui.progress = new QProgressBar(this);
    // A 0..1 range at 0 shows an empty determinate bar until portsFound supplies the port count; a
    // 0..0 range would make Qt draw a busy indicator instead.
    m_ui.progress->setRange(0, 1);
    m_ui.progress->setValue(0);
    left->addWidget(m_ui.progress);
    m_ui.information = new QLabel(this);
    m_ui.information->setWordWrap(true);
    // Hidden until AddInformation first gives it text.
    m_ui.information->setVisible(false);
    left->addWidget(m_ui.information);

    auto *scanRow = new QHBoxLayout;
    m_ui.stop = PlainButton(QStringLiteral("Stop"), this);
    m_ui.searchAgain = PlainButton(QStringLiteral("Search Mobile Device Again"), this);
    m_ui.troubleshooting = PlainButton(QStringLiteral("Advanced Connection Troubleshooting"), this);
    scanRow->addWidget(m_ui.stop);
    scanRow->addWidget(m_ui.searchAgain);
    scanRow->addWidget(m_ui.troubleshooting);
    scanRow->addStretch(1);
    left->addLayout(scanRow);

    auto *endRow = new QHBoxLayout;
    endRow->addStretch(1);
    m_ui.ok = new QPushButton(QStringLiteral("Use Selected Device to Send SMS"), this);
    m_ui.ok->setDefault(true);
    m_ui.cancel = PlainButton(QStringLiteral("Continue without Device Selection..."), this);
    endRow->addWidget(m_ui.ok);
    endRow->addWidget(m_ui.cancel);
    left->addLayout(endRow);
    layout->addLayout(left, 3);

    // --- right: the details of the selected device -----------------------------------
    auto *pane = new QGroupBox(QStringLiteral("Selected Device Details"), this);
    auto *grid = new QGridLayout(pane);
    // Each grid row ends with line++ on its last widget, which moves on to the next row; labels
    // sit in column 0 and fields span columns 1 to 2.
    int line = 0;
    grid->addWidget(new QLabel(QStringLiteral("Com Port :"), pane), line, 0);
    m_ui.portBox = new QLineEdit(pane);
    m_ui.portBox->setReadOnly(true);
    grid->addWidget(m_ui.portBox, line++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Com Port Details :"), pane), line, 0);
    m_ui.descriptionBox = new QLineEdit(pane);
    m_ui.descriptionBox->setReadOnly(true);
    grid->addWidget(m_ui.descriptionBox, line++, 1, 1, 2);

    // Name/Value pairs for the selected device, filled by ShowDetails and emptied by ClearDetails.
    m_ui.details = new QTableWidget(0, 2, pane);
    m_ui.details->setTabKeyNavigation(false);
    m_ui.details->setObjectName(QStringLiteral("detailsList"));
    m_ui.details->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    m_ui.details->setColumnWidth(0, 150);
    m_ui.details->setColumnWidth(1, 250);
    m_ui.details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.details->verticalHeader()->hide();
    grid->addWidget(m_ui.details, line++, 0, 1, 3);

    m_ui.pduMode = new QRadioButton(QStringLiteral("PDU Mode"), pane);
    m_ui.textMode = new QRadioButton(QStringLiteral("Text Mode"), pane);
    m_ui.modeBox = new QComboBox(pane);
    m_ui.modeSave = PlainButton(QStringLiteral("Save"), pane);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_ui.pduMode);
    modes->addWidget(m_ui.textMode);
    modes->addWidget(m_ui.modeBox, 1);
    modes->addWidget(m_ui.modeSave);
    grid->addWidget(new QLabel(QStringLiteral("SMS Mode :"), pane), line, 0);
    grid->addLayout(modes, line++, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Default SMSC :"), pane), line, 0);
    m_ui.defaultSmsc = new QLineEdit(pane);
    m_ui.defaultSmsc->setReadOnly(true);
    // setMaxLength also truncates text set by code, so a reported centre longer than 20 characters
    // shows cut.
    m_ui.defaultSmsc->setMaxLength(kPhoneFieldMaxLength);
    grid->addWidget(m_ui.defaultSmsc, line++, 1, 1, 2);
    m_ui.customSmsc = new QCheckBox(QStringLiteral("Custom SMSC :"), pane);
    m_ui.customNumber = new QLineEdit(pane);
    m_ui.customNumber->setMaxLength(kPhoneFieldMaxLength);
    m_ui.customSave = PlainButton(QStringLiteral("Save"), pane);
    grid->addWidget(m_ui.customSmsc, line, 0);
    grid->addWidget(m_ui.customNumber, line, 1);
    grid->addWidget(m_ui.customSave, line++, 2);

    m_ui.testMessage = new QCheckBox(QStringLiteral("Send Test Message By Selected Device"), pane);
    grid->addWidget(m_ui.testMessage, line++, 0, 1, 3);
    m_ui.testPhone = new QLineEdit(pane);
    m_ui.testPhone->setMaxLength(kPhoneFieldMaxLength);
    // The test phone field and Send start disabled; the testMessage toggle handler and SetBusy
    // enable them only while the box is ticked.
    m_ui.testPhone->setEnabled(false);
    m_ui.sendTest = PlainButton(QStringLiteral("Send"), pane);
    m_ui.sendTest->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Phone No. :"), pane), line, 0);
    grid->addWidget(m_ui.testPhone, line, 1);
    grid->addWidget(m_ui.sendTest, line++, 2);

    // This checkbox is never added to a layout and stays hidden; it only carries the
    // non-overlapped flag that SentNonOverlapped reports and that port closing and sends read.
    m_ui.sentNonOverlapped = new QCheckBox(QStringLiteral("Sent Non Overlapped"), pane);
    m_ui.sentNonOverlapped->setVisible(false);
    layout->addWidget(pane, 2);
    // Must run last, because it touches every detail widget created above; it leaves the pane
    // empty with its mode and SMSC controls disabled.
    ClearDetails();
}

void CPhone_List_Dlg::ConnectCommands()
{
    connect(m_ui.stop, &QPushButton::clicked, this, &CPhone_List_Dlg::StopScan);
    connect(m_ui.searchAgain, &QPushButton::clicked, this, &CPhone_List_Dlg::StartScan);
    connect(m_ui.ok, &QPushButton::clicked, this, &CPhone_List_Dlg::Confirm);
    connect(m_ui.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui.troubleshooting, &QPushButton::clicked, this, &CPhone_List_Dlg::OpenTroubleshooting);
    // Row -1 comes when the table is cleared; while scanning, the details pane is left alone
    // because rows are still arriving.
    connect(m_ui.devices, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!m_scanning && row >= 0)
            ShowDetails(row);
    });
    // itemChanged also fires for check-state changes. The column test keeps SetRowText on other
    // columns from reselecting, and the comparison with CurrentRow stops a change on the current
    // row from reselecting it again.
    connect(m_ui.devices, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Ticking a row selects it, as any change of a row does.
        if (!m_scanning && item->column() == devices::kColComPort && item->row() != CurrentRow())
            SelectRow(item->row());
    });
    // Both radios go through OnModeChosen with the same display texts the mode combo holds.
    connect(m_ui.pduMode, &QRadioButton::clicked, this, [this] { OnModeChosen(QLatin1String(devices::kPduModeText)); });
    connect(m_ui.textMode, &QRadioButton::clicked, this,
            [this] { OnModeChosen(QLatin1String(devices::kTextModeText)); });
    connect(m_ui.modeSave, &QPushButton::clicked, this, &CPhone_List_Dlg::SaveMode);
    connect(m_ui.customSave, &QPushButton::clicked, this, &CPhone_List_Dlg::SaveCustomNumber);
    // textEdited fires only on user typing, not on setText, so ShowDetails filling this box never
    // saves anything by itself.
    connect(m_ui.customNumber, &QLineEdit::textEdited, this, [this](const QString &number) {
        // Typing a valid number with the box ticked keeps it saved, without a message.
        const int row = CurrentRow();
        if (row < 0 || !m_ui.customSmsc->isChecked() || !devices::IsValidServiceCentre(number))
            return;
        // The device tables are keyed by port number, while the row keeps the port name.
        m_state.Devices().UseCustomCentre(devices::PortNumberOf(RowText(row, devices::kColComPort)), number);
        SetRowText(row, devices::kColUseCustom, QStringLiteral("Y"));
        SetRowText(row, devices::kColSmsc, number);
    });
    connect(m_ui.testMessage, &QCheckBox::toggled, this, [this](bool on) {
        m_ui.testPhone->setEnabled(on);
        m_ui.sendTest->setEnabled(on);
    });
    connect(m_ui.sendTest, &QPushButton::clicked, this, &CPhone_List_Dlg::SendTestMessage);
}

// Appends text on a new line unless it already appears anywhere in the label; because the check is
// a substring test, a text contained in a longer shown line is also skipped.
void CPhone_List_Dlg::AddInformation(const QString &text)
{
    const QString shown = m_ui.information->text();
    if (shown.contains(text))
        return;
    m_ui.information->setText(shown.isEmpty() ? text : shown + QStringLiteral("\n") + text);
    m_ui.information->setVisible(true);
}

// --- the scan ------------------------------------------------------------------------

void CPhone_List_Dlg::SetBusy(bool busy)
{
    // While busy, everything that could start a scan, close the wizard, change the selection or
    // confirm is disabled, and only Stop is enabled; the progress bar shows only while busy.
    for (QWidget *control : std::initializer_list<QWidget *>{m_ui.ok, m_ui.cancel, m_ui.searchAgain,
                                                             m_ui.troubleshooting, m_ui.devices, m_ui.details})
        control->setEnabled(!busy);
    // The test message shares the query channel with the scan.
    m_ui.testMessage->setEnabled(!busy);
    // Matches the toggle handler: the test phone and Send are enabled only when the wizard is idle
    // and the box is ticked.
    m_ui.testPhone->setEnabled(!busy && m_ui.testMessage->isChecked());
    m_ui.sendTest->setEnabled(!busy && m_ui.testMessage->isChecked());
    m_ui.stop->setEnabled(busy);
    m_ui.progress->setVisible(busy);
}

// m_shownRow is reset to -1 so that ShowDetails does not skip the first row of the new list merely
// because its index matches the old one.
void CPhone_List_Dlg::ResetForScan()
{
    SetBusy(true);
    ClearDetails();
    m_shownRow = -1;
    m_ui.devices->setRowCount(0);
    m_ui.details->setRowCount(0);
    m_ui.progress->setRange(0, 1);
    m_ui.progress->setValue(0);
}

// Runs on the GUI thread; a second call while scanning does nothing.
void CPhone_List_Dlg::StartScan()
{
    if (m_scanning)
        return;
    // Assigning to a joinable std::thread calls std::terminate, so a previous worker that has
    // ended is joined first.
    if (m_worker.joinable())
        m_worker.join();
    ResetForScan();
    // m_scanning is set before the worker starts, so the row handlers are already muted when the
    // first posted row arrives; m_stop is cleared so an earlier stop does not end this scan at
    // once.
    m_scanning = true;
    m_stop = false;
    // Every port is closed before the scan, so each one the scan probes starts unopened.
    m_state.Devices().CloseAllPorts(m_ui.sentNonOverlapped->isChecked());

    // These callbacks run on the worker. Each posts a queued functor with this as its context, so
    // widgets are only ever touched on the GUI thread.
    devices::ScanCallbacks callbacks;
    callbacks.portsFound = [this](int count) {
        QMetaObject::invokeMethod(this, [this, count] {
            // qMax keeps the range non-empty: zero ports gives 0..1 rather than 0..0, which Qt
            // would draw as a busy indicator.
            m_ui.progress->setRange(0, qMax(count, 1));
            m_ui.progress->setValue(0);
        }, Qt::QueuedConnection);
    };
    // The total is ignored, since portsFound has already set the range.
    callbacks.progress = [this](int done, int) {
        QMetaObject::invokeMethod(this, [this, done] { m_ui.progress->setValue(done); }, Qt::QueuedConnection);
    };
    // The device is captured by value, so the queued functor owns its own copy after the worker
    // moves on.
    callbacks.deviceFound = [this](const devices::ScannedDevice &device) {
        QMetaObject::invokeMethod(this, [this, device] { AddDeviceRow(device); }, Qt::QueuedConnection);
    };
    // Only skips caused by denied access are reported, for example as "COM3: " followed by the
    // reason; any other skip is silent.
    callbacks.portSkipped = [this](const devices::SkippedPort &skip) {
        if (!skip.accessDenied)
            return;
        QMetaObject::invokeMethod(this, [this, skip] { AddInformation(QStringLiteral("COM%1: ").arg(skip.port) + skip.reason); },
                                  Qt::QueuedConnection);
    };
    // The worker takes a copy of the request, so it never reads m_request itself.
    const devices::ScanRequest request = m_request;
    // The worker's last act is to post OnScanFinished, so a join made after that functor runs
    // returns at once.
    m_worker = std::thread([this, request, callbacks] {
        const devices::ScanResult result =
            devices::RunDeviceScan(m_state.Devices(), m_state.ComPortMap(), m_state.SerialOpener(),
                                   m_state.GetPacing(), request, callbacks, &m_stop);
        QMetaObject::invokeMethod(this, [this, result] { OnScanFinished(result); }, Qt::QueuedConnection);
    });
}

// Appends one row built from the scanned device; every found device starts ticked in its port
// column.
void CPhone_List_Dlg::AddDeviceRow(const devices::ScannedDevice &device)
{
    const DeviceRow row = DeviceRow::FromScan(device);
    const int at = m_ui.devices->rowCount();
    // The blocker keeps insertRow and setItem from firing currentCellChanged and itemChanged
    // mid-scan.
    const QSignalBlocker quiet(m_ui.devices);
    m_ui.devices->insertRow(at);
    for (int column = 0; column < devices::kDeviceColumnCount; ++column)
        m_ui.devices->setItem(at, column, new QTableWidgetItem(row.Column(column)));
    QTableWidgetItem *first = m_ui.devices->item(at, devices::kColComPort);
    first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
    first->setCheckState(Qt::Checked);
}

// Runs on the GUI thread, either through the worker's posted call or inside EndScanNow's
// sendPostedEvents; by then the worker is ending or already joined.
void CPhone_List_Dlg::OnScanFinished(const devices::ScanResult &result)
{
    if (m_worker.joinable())
        m_worker.join();
    m_scanning = false;
    SetBusy(false);
    if (result.noPorts)
        m_messages.Inform(QLatin1String(kNoPortsText));
    // Once a scan ends with any rows, the first one is selected and shown; ScanEnded is emitted
    // whether the scan completed or was stopped.
    if (m_ui.devices->rowCount() > 0) {
        m_ui.devices->setFocus();
        SelectRow(0);
    }
    Q_EMIT ScanEnded();
}

// Asks with No as the default. Yes only raises the flag; the worker's posted OnScanFinished later
// re-enables the wizard.
void CPhone_List_Dlg::StopScan()
{
    if (!m_scanning)
        return;
    if (!m_messages.AskNamedDefaultNo(QLatin1String(kStopQuestion), QLatin1String(kStopSearchingText),
                                      QLatin1String(kKeepSearchingText), app::MessageIcon::Warning))
        return;
    // The port being probed is finished first; rows already listed stay.
    m_stop = true;
}

// --- rows ------------------------------------------------------------------------------

QString CPhone_List_Dlg::RowText(int row, int column) const
{
    return CellText(m_ui.devices, row, column);
}

void CPhone_List_Dlg::SetRowText(int row, int column, const QString &text)
{
    SetCellText(m_ui.devices, row, column, text);
}

// Rebuilds the rows from the table cells. A row counts as ticked only when its port-column item
// exists and is checked.
std::vector<DeviceRow> CPhone_List_Dlg::Rows() const
{
    std::vector<DeviceRow> rows;
    for (int r = 0; r < m_ui.devices->rowCount(); ++r) {
        DeviceRow row;
        for (int column = 0; column < devices::kDeviceColumnCount; ++column)
            row.SetColumn(column, RowText(r, column));
        const QTableWidgetItem *first = m_ui.devices->item(r, devices::kColComPort);
        row.checked = first && first->checkState() == Qt::Checked;
        rows.push_back(row);
    }
    return rows;
}

// -1 when the table has no current row.
int CPhone_List_Dlg::CurrentRow() const
{
    return m_ui.devices->currentRow();
}

// An out-of-range row is ignored. setCurrentCell can also reach ShowDetails through
// currentCellChanged; the m_shownRow check makes the second call return at once.
void CPhone_List_Dlg::SelectRow(int row)
{
    if (row < 0 || row >= m_ui.devices->rowCount())
        return;
    m_ui.devices->setCurrentCell(row, devices::kColComPort);
    m_ui.devices->selectRow(row);
    ShowDetails(row);
}

// --- details ---------------------------------------------------------------------------

void CPhone_List_Dlg::ClearDetails()
{
    m_ui.details->setRowCount(0);
    for (QLineEdit *box : {m_ui.portBox, m_ui.descriptionBox, m_ui.defaultSmsc, m_ui.customNumber})
        box->clear();
    m_ui.modeBox->clear();
    // setChecked(false) cannot clear a checked auto-exclusive radio, so exclusivity is lifted
    // around it.
    for (QRadioButton *radio : {m_ui.pduMode, m_ui.textMode}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    m_ui.customSmsc->setChecked(false);
    // These stay disabled until ShowDetails finds a real port number.
    for (QWidget *control : std::initializer_list<QWidget *>{m_ui.pduMode, m_ui.textMode, m_ui.modeBox,
                                                             m_ui.modeSave, m_ui.customSmsc, m_ui.customNumber,
                                                             m_ui.customSave})
        control->setEnabled(false);
}

// Showing the row already shown does nothing, which keeps the user's unsaved edits in the pane.
void CPhone_List_Dlg::ShowDetails(int row)
{
    if (row == m_shownRow)
        return;
    m_shownRow = row;
    ClearDetails();
    const QString portName = RowText(row, devices::kColComPort);
    m_ui.portBox->setText(portName);
    m_ui.descriptionBox->setText(RowText(row, devices::kColDetails));
    // A name with no port number gives 0; the pane then shows only the name and description, with
    // its controls left disabled.
    if (devices::PortNumberOf(portName) == 0)
        return;
    // The two mode radios are left out here; they are enabled separately below from the modes the
    // device reports.
    for (QWidget *control : std::initializer_list<QWidget *>{m_ui.modeBox, m_ui.modeSave, m_ui.customSmsc,
                                                             m_ui.customNumber, m_ui.customSave})
        control->setEnabled(true);
    // When no device is recorded on the port, there are no Name/Value lines, the default SMSC is
    // empty and no mode is offered.
    const std::optional<devices::DeviceSetting> device = m_state.Devices().DeviceOn(devices::PortNumberOf(portName));
    QString custom;
    // The custom box is ticked only when a stored number exists, is not "Not Applicable", and the
    // row's use-custom cell is "Y".
    if (m_state.Devices().CustomNumberOf(portName, custom) && custom != QLatin1String("Not Applicable")
        && RowText(row, devices::kColUseCustom) == QLatin1String("Y")) {
        m_ui.customSmsc->setChecked(true);
        m_ui.customNumber->setText(custom);
    }

    // The Name/Value list: the port, its description and the device's report.
    std::vector<std::pair<QString, QString>> lines;
    if (device) {
        lines = {{QStringLiteral("COM Port :"), portName}, {QStringLiteral("Com Port Details :"), device->description}};
        for (const auto &line : device->report.Lines())
            lines.push_back(line);
    }
    for (const auto &[name, value] : lines) {
        const int at = m_ui.details->rowCount();
        m_ui.details->insertRow(at);
        m_ui.details->setItem(at, 0, new QTableWidgetItem(name));
        m_ui.details->setItem(at, 1, new QTableWidgetItem(value.trimmed()));
    }
    const QString supported = device ? device->report.supportedModes : QString();
    m_ui.defaultSmsc->setText(device ? device->report.serviceCentre.trimmed() : QString());
    // Modes are matched by exact string: "PDU Mode & Text Mode" enables both radios and lists both
    // in the combo, while any other unmatched text enables neither and leaves the combo empty.
    const bool pdu = supported == QLatin1String("PDU Mode") || supported == QLatin1String("PDU Mode & Text Mode");
    const bool text = supported == QLatin1String("Text Mode") || supported == QLatin1String("PDU Mode & Text Mode");
    m_ui.pduMode->setEnabled(pdu);
    m_ui.textMode->setEnabled(text);
    if (pdu)
        m_ui.modeBox->addItem(QLatin1String(devices::kPduModeText));
    if (text)
        m_ui.modeBox->addItem(QLatin1String(devices::kTextModeText));
    // When the row's mode is in the combo, it is selected, its radio is checked and it is written
    // to the device tables, so showing a row re-applies its mode; otherwise nothing is set.
    const QString current = RowText(row, devices::kColSmsMode);
    const int index = m_ui.modeBox->findText(current);
    if (index >= 0) {
        m_ui.modeBox->setCurrentIndex(index);
        (current == QLatin1String(devices::kTextModeText) ? m_ui.textMode : m_ui.pduMode)->setChecked(true);
        m_state.Devices().SetMode(devices::PortNumberOf(portName), devices::ModeCodeOf(current));
    }
}

// Refuses only when there is no current row and the port box is also empty.
void CPhone_List_Dlg::OnModeChosen(const QString &modeText)
{
    const int row = CurrentRow();
    if (row < 0 && m_ui.portBox->text().isEmpty()) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    // Choosing text mode always shows a hint first.
    if (modeText == QLatin1String(devices::kTextModeText))
        m_messages.Hint(QString::fromUtf8(kTextModeInformation));
    const int index = m_ui.modeBox->findText(modeText);
    if (index >= 0)
        m_ui.modeBox->setCurrentIndex(index);
    // The row cell is updated first; the device tables change only when there is a current row.
    SetRowText(row, devices::kColSmsMode, modeText);
    if (row >= 0)
        m_state.Devices().SetMode(devices::PortNumberOf(RowText(row, devices::kColComPort)),
                                  devices::ModeCodeOf(modeText));
}

// Re-applies the combo's choice and then checks the radio that matches it.
void CPhone_List_Dlg::SaveMode()
{
    OnModeChosen(m_ui.modeBox->currentText());
    (m_ui.modeBox->currentText() == QLatin1String(devices::kTextModeText) ? m_ui.textMode : m_ui.pduMode)
        ->setChecked(true);
}

// With the box ticked, the number is validated and stored as the port's custom centre. With it
// unticked, the port goes back to its own centre, the row's SMSC cell takes the default SMSC field
// and the number is cleared. Each path reports the port name.
void CPhone_List_Dlg::SaveCustomNumber()
{
    const int row = CurrentRow();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    const QString portName = RowText(row, devices::kColComPort);
    if (m_ui.customSmsc->isChecked()) {
        const QString number = m_ui.customNumber->text();
        if (!devices::IsValidServiceCentre(number)) {
            m_messages.Inform(QLatin1String(devices::kInvalidSmscText));
            m_ui.customNumber->setFocus();
            return;
        }
        m_state.Devices().UseCustomCentre(devices::PortNumberOf(portName), number);
        SetRowText(row, devices::kColUseCustom, QStringLiteral("Y"));
        SetRowText(row, devices::kColSmsc, number);
        m_messages.Inform(QStringLiteral("Custom SMSC No. save for ") + portName + QStringLiteral("."));
        return;
    }
    m_state.Devices().UseOwnCentre(devices::PortNumberOf(portName));
    SetRowText(row, devices::kColUseCustom, QStringLiteral("N"));
    SetRowText(row, devices::kColSmsc, m_ui.defaultSmsc->text());
    m_ui.customNumber->clear();
    m_messages.Inform(QStringLiteral("Custom SMSC No. reset for ") + portName + QStringLiteral("."));
}

void CPhone_List_Dlg::SendTestMessage()
{
    if (m_scanning)
        return;
    const int row = CurrentRow();
    devices::TestMessageRequest request;
    // With no current row, the port falls back to the port box, and use-custom is false.
    request.portName = row < 0 ? m_ui.portBox->text() : RowText(row, devices::kColComPort);
    request.modeText = m_ui.modeBox->currentText();
    request.phone = m_ui.testPhone->text();
    request.useCustom = row >= 0 && RowText(row, devices::kColUseCustom) == QLatin1String("Y");
    request.customNumber = m_ui.customNumber->text();
    request.defaultSmsc = m_ui.defaultSmsc->text();
    request.nonOverlapped = m_ui.sentNonOverlapped->isChecked();
    request.openTimeoutMs = devices::DeviceTimeoutMs(m_state.GetPacing());
    devices::TestMessageOutcome outcome;
    {
        // The modem dialogue takes seconds: on a worker, the window disabled
        // under the wait window, so it keeps painting.
        CWindowWork work(this, &m_busy, QString::fromLatin1(kSendingTestText));
        // The worker uses these locals rather than calling m_state itself.
        devices::CDeviceTables &tables = m_state.Devices();
        const modem::Pacing pacing = m_state.GetPacing();
        sending::CSendingState &sending = m_state.Sending();
        // The lambda writes outcome by reference, so outcome is read only after RunOnWorker has
        // returned.
        RunOnWorker([&] { outcome = devices::SendTestMessage(tables, request, pacing, sending); });
    }
    m_messages.Inform(outcome.text);
    // Focus moves to the field the outcome names, so the user can correct it.
    if (outcome.focus == devices::TestMessageOutcome::Focus::Custom)
        m_ui.customNumber->setFocus();
    else if (outcome.focus == devices::TestMessageOutcome::Focus::Phone)
        m_ui.testPhone->setFocus();
}

// --- confirmation -------------------------------------------------------------------------

bool CPhone_List_Dlg::SentNonOverlapped() const
{
    return m_ui.sentNonOverlapped->isChecked();
}

// Returns false without any message while scanning or while a test send is running. The clicked
// connection ignores the return value.
bool CPhone_List_Dlg::Confirm()
{
    if (m_scanning || m_busy.load())
        return false;
    devices::SelectionRequest request;
    request.rows = Rows();
    request.customTicked = m_ui.customSmsc->isChecked();
    request.customNumber = m_ui.customNumber->text();
    request.nonOverlapped = m_ui.sentNonOverlapped->isChecked();
    request.openTimeoutMs = devices::DeviceTimeoutMs(m_state.GetPacing());
    devices::SelectionResult result;
    {
        // The re-check talks to each ticked modem: on a worker, the wizard
        // disabled under the wait window; its questions come to this thread.
        CWindowWork work(this, &m_busy, QString::fromLatin1(kCheckingDevicesText));
        CWindowThreadMessages say(this, m_messages);
        devices::CDeviceTables &tables = m_state.Devices();
        // Each row is sent with its tick state, and ConfirmSelection decides from them; its
        // questions reach the user through say.
        RunOnWorker([&] { result = devices::ConfirmSelection(tables, request, say); });
    }
    // Kept even on failure, so m_result always holds the last attempt.
    m_result = std::move(result);
    if (m_result.outcome == devices::SelectionResult::Outcome::InvalidCustom) {
        m_ui.customNumber->setFocus();
        return false;
    }
    if (m_result.outcome != devices::SelectionResult::Outcome::Accepted)
        return false;
    // The custom number is recorded only when the box was ticked; otherwise m_customInForce is
    // empty.
    m_customInForce = request.customTicked ? request.customNumber : QString();
    accept();
    return true;
}

// Stops synchronously: the GUI thread waits until the worker finishes the port it is probing.
void CPhone_List_Dlg::EndScanNow()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    // Delivers what the worker queued before it ended, rows and OnScanFinished included, so the
    // list is complete before the caller goes on.
    QCoreApplication::sendPostedEvents(this); // the rows the scan had found
    m_scanning = false;
    SetBusy(false);
}

// Esc, the close button and the Continue button all come through here.
void CPhone_List_Dlg::reject()
{
    if (m_busy.load())
        return; // a test message is on its way
    if (m_scanning)
        EndScanNow();
    // Closing every port and restoring the snapshot undoes the mode and SMSC changes made in the
    // wizard.
    m_state.Devices().CloseAllPorts(m_ui.sentNonOverlapped->isChecked());
    m_state.Devices().RestoreSettings(m_settingsBefore);
    QDialog::reject();
}

// Needs rows to work on; a running scan is ended only after a Yes.
void CPhone_List_Dlg::OpenTroubleshooting()
{
    if (m_scanning) {
        if (!AskWarning(m_messages, QLatin1String(kScanRunningQuestion)))
            return;
        EndScanNow();
    }
    if (m_ui.devices->rowCount() == 0) {
        m_messages.Inform(QLatin1String(kNoScanYetText));
        return;
    }
    if (CurrentRow() < 0)
        SelectRow(0);
    // Builds a semicolon-terminated list of port names, for example "COM3;COM5;".
    QString ports;
    for (const DeviceRow &row : Rows())
        ports += row.comPort + QLatin1Char(';');
    CAutomated_GSM_Sending test(m_state, m_messages, m_files, ports, m_ui.testPhone->text(),
                                m_ui.sentNonOverlapped->isChecked(), this);
    test.SetOpenerList(this);
    // The non-overlapped choice is taken back only when the troubleshooting dialog is accepted.
    if (test.exec() == QDialog::Accepted)
        m_ui.sentNonOverlapped->setChecked(test.SentNonOverlapped());
}

// Returns the SMSC cell of the first row on that port that uses a custom centre; otherwise returns
// empty.
QString CPhone_List_Dlg::CustomNumberInList(const QString &portName) const
{
    for (int row = 0; row < m_ui.devices->rowCount(); ++row) {
        if (RowText(row, devices::kColComPort) == portName && RowText(row, devices::kColUseCustom) == QLatin1String("Y"))
            return RowText(row, devices::kColSmsc);
    }
    return {};
}

// Applies to the first row whose port name matches; an unknown port is ignored. The row is
// selected first, so the pane shows it before the settings overwrite it.
void CPhone_List_Dlg::ApplyCaseSettings(const QString &portName, unsigned modeCode, bool useCustom,
                                        const QString &number)
{
    int row = -1;
    for (int r = 0; r < m_ui.devices->rowCount() && row < 0; ++r) {
        if (RowText(r, devices::kColComPort) == portName)
            row = r;
    }
    if (row < 0)
        return;
    SelectRow(row);
    // Any code other than kModeText counts as PDU: for example kModeText gives text mode, and
    // every other value gives PDU mode, both in the row and in the device tables.
    const QString modeText = QLatin1String(modeCode == devices::kModeText ? devices::kTextModeText : devices::kPduModeText);
    m_state.Devices().SetMode(devices::PortNumberOf(portName),
                              modeCode == devices::kModeText ? devices::kModeText : devices::kModePdu);
    SetRowText(row, devices::kColSmsMode, modeText);
    const int index = m_ui.modeBox->findText(modeText);
    if (index >= 0)
        m_ui.modeBox->setCurrentIndex(index);
    (modeCode == devices::kModeText ? m_ui.textMode : m_ui.pduMode)->setChecked(true);
    SetRowText(row, devices::kColUseCustom, useCustom ? QStringLiteral("Y") : QStringLiteral("N"));
    // Without a custom centre, the row's SMSC cell takes the row's own default-SMSC cell, not the
    // default SMSC field.
    SetRowText(row, devices::kColSmsc, useCustom ? number : RowText(row, devices::kColDefaultSmsc));
    m_ui.customSmsc->setChecked(useCustom);
    m_ui.customNumber->setText(useCustom ? number : QString());
    if (useCustom)
        m_state.Devices().UseCustomCentre(devices::PortNumberOf(portName), RowText(row, devices::kColSmsc));
    else
        m_state.Devices().UseOwnCentre(devices::PortNumberOf(portName));
    // The row is re-ticked; because it is already the current row, the itemChanged handler does
    // not reselect it.
    if (QTableWidgetItem *first = m_ui.devices->item(row, devices::kColComPort))
        first->setCheckState(Qt::Checked);
}

} // namespace velmo::ui
