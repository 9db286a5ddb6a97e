/*
 * Shows the devices selected in the device tables as a table plus a plain-words report, and lets
 * the user change each one's service centre (SMSC) and SMS mode, send a test message or open the
 * connection test. The table is the working copy: every handler reads and writes cells of the
 * current row, and three hidden columns hold per-row data the handlers need (supported modes,
 * default SMSC, the custom flag). Saved changes go to the device tables at once, and Confirm
 * writes every row back again before accepting. The dialog is also a CDeviceSettingsTarget, so the
 * connection test can read and set rows by port name.
 */
#include "ui/CSelected_Device_Details_GSM.h"

#include "devices/DeviceRow.h"
#include "devices/DeviceScan.h"
#include "devices/DeviceSelection.h"
#include "devices/TestMessage.h"

#include "ui/EnterKey.h"
#include "ui/DeviceWindowPieces.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

// The list's columns and where each comes from in a device row.
enum Column { kPort = 0, kDetails, kSmsc, kMode, kSupModes, kDefaultSmsc, kUseCustom, kColumns };
// Entry i is the device-row column shown in table column i, so its order must follow the Column
// enum and the header labels set in BuildControls; Confirm uses the same map in reverse to rebuild
// rows from the cells.
constexpr int kRowColumn[kColumns] = {devices::kColComPort, devices::kColDetails, devices::kColSmsc,
                                      devices::kColSmsMode, devices::kColSupModes, devices::kColDefaultSmsc,
                                      devices::kColUseCustom};

// The chosen devices in plain words, for reading.
QString ReadableReport(const std::vector<devices::DeviceRow> &rows)
{
    // One block per row, separated by blank lines; an empty row list leaves just the heading.
    QStringList blocks;
    for (const devices::DeviceRow &row : rows) {
        // Only the exact text "Y" counts as a custom centre; anything else, empty included, reads
        // as the device's own.
        const bool custom = row.useCustom == QLatin1String("Y");
        // Empty pieces are dropped, so "A;;B;" gives "A and B", and an empty or ";" string gives
        // "no mode".
        QStringList modes = row.supModes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Three cases: no number at all, a custom number in use, or the device's own number.
        const QString centre = row.smsc.isEmpty() ? QStringLiteral("none known")
                               : custom           ? row.smsc + QStringLiteral(" (a custom number, in use)")
                                                  : row.smsc + QStringLiteral(" (the device's own)");
        blocks << QStringLiteral("%1  %2\nService centre: %3\nSends in: %4 (the device offers %5)")
                      .arg(row.comPort, row.details, centre,
                           row.smsMode.isEmpty() ? QStringLiteral("no mode chosen") : row.smsMode,
                           modes.isEmpty() ? QStringLiteral("no mode") : modes.join(QStringLiteral(" and ")));
    }
    return QStringLiteral("Connected Device Details\n\n") + blocks.join(QStringLiteral("\n\n"));
}

} // namespace

// Rows follow the order of the selected devices; the table and the report are built from the same
// rows, so they start in step.
CSelected_Device_Details_GSM::CSelected_Device_Details_GSM(app::CAppState &state, app::CMessageService &messages,
                                                           app::CFileDialogService &files, bool sentNonOverlapped,
                                                           QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files)
{
    setObjectName(QStringLiteral("CSelected_Device_Details_GSM"));
    setWindowTitle(QStringLiteral("Selected Device Details"));
    BuildControls();
    EnterPressesFocusedButton(this);
    // The flag lives only in a hidden check box; SentNonOverlapped reads it back and the
    // connection test may replace it.
    m_ui.sentNonOverlapped->setChecked(sentNonOverlapped);
    std::vector<devices::DeviceRow> rows;
    for (const devices::DeviceSetting &device : m_state.Devices().SelectedDevices())
        rows.push_back(devices::DeviceRow::FromSetting(device));
    m_ui.report->setPlainText(ReadableReport(rows));
    // Each row gets all seven cells, hidden ones included, because the handlers later read the
    // hidden cells.
    for (const devices::DeviceRow &row : rows) {
        const int at = m_ui.devices->rowCount();
        m_ui.devices->insertRow(at);
        for (int column = 0; column < kColumns; ++column)
            m_ui.devices->setItem(at, column, new QTableWidgetItem(row.Column(kRowColumn[column])));
    }
    // Moving to another row loads its mode and custom number into the editing controls; row is -1
    // when the table loses its current cell, and the controls are then left as they were.
    connect(m_ui.devices, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row < 0)
            return;
        // findText gives -1 for an empty or unknown mode, which leaves the combo box with no item
        // chosen.
        m_ui.modeBox->setCurrentIndex(m_ui.modeBox->findText(Text(row, kMode)));
        (Text(row, kMode) == QLatin1String(devices::kTextModeText) ? m_ui.textMode : m_ui.pduMode)->setChecked(true);
        // The box shows the SMSC only when it is a custom one, so the device's own number never
        // appears as a custom entry.
        m_ui.customNumber->setText(Text(row, kUseCustom) == QLatin1String("Y") ? Text(row, kSmsc) : QString());
    });
    // Starting on the first row fills the editing controls at once; with no devices they stay
    // empty.
    if (m_ui.devices->rowCount() > 0)
        m_ui.devices->setCurrentCell(0, kPort);
    resize(820, 520);
}

// Creates the controls in tab order and wires their handlers; it must run before the constructor
// fills the table or touches m_ui.
void CSelected_Device_Details_GSM::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    m_ui.devices = new QTableWidget(0, kColumns, this);
    m_ui.devices->setTabKeyNavigation(false); // rows by the arrows; Tab goes on to the next control
    m_ui.devices->setObjectName(QStringLiteral("selectedDevices"));
    m_ui.devices->setHorizontalHeaderLabels({QStringLiteral("Com Port"), QStringLiteral("Com Port Details"),
                                             QStringLiteral("SMSC No."), QStringLiteral("SMS Mode"),
                                             QStringLiteral("SUP SMS Mode"), QStringLiteral("Default SMSC No."),
                                             QStringLiteral("USE CUS SMSC")});
    // A width of 0 hides the column: SUP SMS Mode, Default SMSC No. and USE CUS SMSC stay readable
    // through Text() but are not shown.
    const int widths[kColumns] = {100, 220, 130, 80, 0, 0, 0};
    for (int column = 0; column < kColumns; ++column) {
        if (widths[column] == 0)
            m_ui.devices->setColumnHidden(column, true);
        else
            m_ui.devices->setColumnWidth(column, widths[column]);
    }
    // "Text Mode" whole, whatever the font.
    m_ui.devices->setColumnWidth(kMode, std::max(80, m_ui.devices->fontMetrics().horizontalAdvance(
                                                         QLatin1String(devices::kTextModeText)) + 24));
    // One whole row at a time and no editing in place, so cells change only through the handlers.
    m_ui.devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.devices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui.devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui.devices->verticalHeader()->hide();
    layout->addWidget(m_ui.devices, 1);
    m_ui.report = new QPlainTextEdit(this);
    m_ui.report->setReadOnly(true);
    layout->addWidget(m_ui.report, 1);

    auto *grid = new QGridLayout;
    m_ui.customNumber = new QLineEdit(this);
    // The custom number, like the test phone below, is capped at 20 characters as typed.
    m_ui.customNumber->setMaxLength(20);
    m_ui.customSave = PlainButton(QStringLiteral("Save"), this);
    m_ui.customReset = PlainButton(QStringLiteral("Reset"), this);
    grid->addWidget(new QLabel(QStringLiteral("Custom SMSC No. :"), this), 0, 0);
    grid->addWidget(m_ui.customNumber, 0, 1);
    grid->addWidget(m_ui.customSave, 0, 2);
    grid->addWidget(m_ui.customReset, 0, 3);
    m_ui.pduMode = new QRadioButton(QStringLiteral("PDU Mode"), this);
    m_ui.textMode = new QRadioButton(QStringLiteral("Text Mode"), this);
    m_ui.modeBox = new QComboBox(this);
    // The items are the mode strings themselves, so findText on a cell's mode text finds its item.
    m_ui.modeBox->addItems({QLatin1String(devices::kPduModeText), QLatin1String(devices::kTextModeText)});
    m_ui.modeSave = PlainButton(QStringLiteral("Save"), this);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_ui.pduMode);
    modes->addWidget(m_ui.textMode);
    modes->addWidget(m_ui.modeBox, 1);
    grid->addWidget(new QLabel(QStringLiteral("SMS Mode :"), this), 1, 0);
    grid->addLayout(modes, 1, 1);
    grid->addWidget(m_ui.modeSave, 1, 2);
    m_ui.testPhone = new QLineEdit(this);
    m_ui.testPhone->setMaxLength(20);
    m_ui.sendTest = PlainButton(QStringLiteral("Send Test Message"), this);
    grid->addWidget(new QLabel(QStringLiteral("Phone No. :"), this), 2, 0);
    grid->addWidget(m_ui.testPhone, 2, 1);
    grid->addWidget(m_ui.sendTest, 2, 2, 1, 2);
    layout->addLayout(grid);

    auto *bottom = new QHBoxLayout;
    m_ui.troubleshooting = PlainButton(QStringLiteral("Advanced Connection Troubleshooting"), this);
    m_ui.ok = new QPushButton(QStringLiteral("OK"), this);
    m_ui.ok->setDefault(true);
    bottom->addWidget(m_ui.troubleshooting);
    bottom->addStretch(1);
    bottom->addWidget(m_ui.ok);
    layout->addLayout(bottom);
    // It carries the Sent Non Overlapped flag for SentNonOverlapped and for the connection test.
    m_ui.sentNonOverlapped = new QCheckBox(QStringLiteral("Sent Non Overlapped"), this);
    m_ui.sentNonOverlapped->setVisible(false);

    connect(m_ui.customSave, &QPushButton::clicked, this, &CSelected_Device_Details_GSM::SaveCustomNumber);
    connect(m_ui.customReset, &QPushButton::clicked, this, &CSelected_Device_Details_GSM::ResetCustomNumber);
    // The combo box's Save passes fromRadio false, so only a click on the Text Mode radio button
    // shows the text-mode hint.
    connect(m_ui.modeSave, &QPushButton::clicked, this, [this] { SaveMode(m_ui.modeBox->currentText(), false); });
    connect(m_ui.pduMode, &QRadioButton::clicked, this, [this] { SaveMode(QLatin1String(devices::kPduModeText), true); });
    connect(m_ui.textMode, &QRadioButton::clicked, this,
            [this] { SaveMode(QLatin1String(devices::kTextModeText), true); });
    connect(m_ui.sendTest, &QPushButton::clicked, this, &CSelected_Device_Details_GSM::SendTestMessage);
    connect(m_ui.troubleshooting, &QPushButton::clicked, this, &CSelected_Device_Details_GSM::OpenTroubleshooting);
    connect(m_ui.ok, &QPushButton::clicked, this, &CSelected_Device_Details_GSM::Confirm);
}

// -1 when no row is current; each handler checks this before acting.
int CSelected_Device_Details_GSM::Row() const
{
    return m_ui.devices->currentRow();
}

QString CSelected_Device_Details_GSM::Text(int row, int column) const
{
    return CellText(m_ui.devices, row, column);
}

void CSelected_Device_Details_GSM::SetText(int row, int column, const QString &text)
{
    SetCellText(m_ui.devices, row, column, text);
}

// The first row whose port cell matches exactly, or -1; with duplicate ports the later rows are
// never found.
int CSelected_Device_Details_GSM::RowOf(const QString &portName) const
{
    for (int row = 0; row < m_ui.devices->rowCount(); ++row) {
        if (Text(row, kPort) == portName)
            return row;
    }
    return -1;
}

bool CSelected_Device_Details_GSM::SentNonOverlapped() const
{
    return m_ui.sentNonOverlapped->isChecked();
}

void CSelected_Device_Details_GSM::SaveCustomNumber()
{
    // The number is checked before anything changes; an invalid one leaves the tables and cells as
    // they were and puts the focus back in the box.
    const int row = Row();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    const QString number = m_ui.customNumber->text();
    if (!devices::IsValidServiceCentre(number)) {
        m_messages.Inform(QLatin1String(devices::kInvalidSmscText));
        m_ui.customNumber->setFocus();
        return;
    }
    // The device tables are told first, by the port's number, then the row's flag and shown SMSC
    // follow, so a later Confirm writes the same values again.
    m_state.Devices().UseCustomCentre(devices::PortNumberOf(Text(row, kPort)), number);
    SetText(row, kUseCustom, QStringLiteral("Y"));
    SetText(row, kSmsc, number);
    m_messages.Inform(QStringLiteral("Custom SMSC No. save for ") + Text(row, kPort) + QStringLiteral("."));
}

void CSelected_Device_Details_GSM::ResetCustomNumber()
{
    const int row = Row();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    // The row's SMSC goes back to the hidden default number and the box is cleared, matching what
    // a row change shows for a non-custom device.
    m_state.Devices().UseOwnCentre(devices::PortNumberOf(Text(row, kPort)));
    SetText(row, kUseCustom, QStringLiteral("N"));
    SetText(row, kSmsc, Text(row, kDefaultSmsc));
    m_ui.customNumber->clear();
    m_messages.Inform(QStringLiteral("Custom SMSC No. reset for ") + Text(row, kPort) + QStringLiteral("."));
}

void CSelected_Device_Details_GSM::SaveMode(const QString &modeText, bool fromRadio)
{
    const int row = Row();
    if (row < 0) {
        m_messages.Inform(QLatin1String(devices::kNoDeviceSelectedText));
        return;
    }
    // The hint comes before the save and only on the radio path; the combo box's Save stays
    // silent.
    if (fromRadio && modeText == QLatin1String(devices::kTextModeText))
        m_messages.Hint(QString::fromUtf8(kTextModeInformation));
    // ModeCodeOf turns the shown text into the code the device tables keep; the cell and the combo
    // box then show that same text.
    m_state.Devices().SetMode(devices::PortNumberOf(Text(row, kPort)), devices::ModeCodeOf(modeText));
    SetText(row, kMode, modeText);
    m_ui.modeBox->setCurrentIndex(m_ui.modeBox->findText(modeText));
}

void CSelected_Device_Details_GSM::SendTestMessage()
{
    // The request is built from the current row, or with empty fields when no row is current, and
    // checking them is left to devices::SendTestMessage; its outcome says which box, if any, takes
    // the focus.
    const int row = Row();
    devices::TestMessageRequest request;
    request.portName = row < 0 ? QString() : Text(row, kPort);
    request.modeText = m_ui.modeBox->currentText();
    request.phone = m_ui.testPhone->text();
    // Without a current row the request never asks for a custom centre.
    request.useCustom = row >= 0 && Text(row, kUseCustom) == QLatin1String("Y");
    request.customNumber = row < 0 ? QString() : Text(row, kSmsc);
    request.defaultSmsc = row < 0 ? QString() : Text(row, kDefaultSmsc);
    request.nonOverlapped = SentNonOverlapped();
    request.openTimeoutMs = devices::DeviceTimeoutMs(m_state.GetPacing());
    devices::TestMessageOutcome outcome;
    {
        // On a worker under the wait window: the window keeps painting.
        CWindowWork work(this, &m_busy, QString::fromLatin1(kSendingTestText));
        // These are fetched on the window thread before the worker starts; the worker then uses
        // only them and the request, with pacing as a copy.
        devices::CDeviceTables &tables = m_state.Devices();
        const modem::Pacing pacing = m_state.GetPacing();
        sending::CSendingState &sending = m_state.Sending();
        // outcome is read right after the braces, so RunOnWorker must return only once the work
        // has finished; the closing brace also ends the wait window before the message shows.
        RunOnWorker([&] { outcome = devices::SendTestMessage(tables, request, pacing, sending); });
    }
    m_messages.Inform(outcome.text);
    if (outcome.focus == devices::TestMessageOutcome::Focus::Phone)
        m_ui.testPhone->setFocus();
    else if (outcome.focus == devices::TestMessageOutcome::Focus::Custom)
        m_ui.customNumber->setFocus();
}

void CSelected_Device_Details_GSM::OpenTroubleshooting()
{
    // Every listed port, each followed by ';' (for example "COM3;COM5;"), goes to the test with
    // the phone typed here and the current flag.
    QString ports;
    for (int row = 0; row < m_ui.devices->rowCount(); ++row)
        ports += Text(row, kPort) + QLatin1Char(';');
    CAutomated_GSM_Sending test(m_state, m_messages, m_files, ports, m_ui.testPhone->text(), SentNonOverlapped(), this);
    // Hands this dialog over as the target, which provides CustomNumberInList and
    // ApplyCaseSettings below.
    test.SetOpenerList(this);
    // The flag is taken back only when the test is accepted; cancelling keeps the old one.
    if (test.exec() == QDialog::Accepted)
        m_ui.sentNonOverlapped->setChecked(test.SentNonOverlapped());
}

QString CSelected_Device_Details_GSM::CustomNumberInList(const QString &portName) const
{
    const int row = RowOf(portName);
    // Empty when the port is not listed or its row does not use a custom centre.
    return row >= 0 && Text(row, kUseCustom) == QLatin1String("Y") ? Text(row, kSmsc) : QString();
}

void CSelected_Device_Details_GSM::ApplyCaseSettings(const QString &portName, unsigned modeCode, bool useCustom,
                                                     const QString &number)
{
    const int row = RowOf(portName);
    if (row < 0)
        return;
    // Making the row current runs the row-change handler first, which fills the controls from the
    // old cells; the lines below then overwrite them with the new settings.
    m_ui.devices->setCurrentCell(row, kPort);
    // Any code other than kModeText counts as PDU, both for the shown text and for the stored
    // code.
    const QString modeText =
        QLatin1String(modeCode == devices::kModeText ? devices::kTextModeText : devices::kPduModeText);
    m_state.Devices().SetMode(devices::PortNumberOf(portName),
                              modeCode == devices::kModeText ? devices::kModeText : devices::kModePdu);
    SetText(row, kMode, modeText);
    m_ui.modeBox->setCurrentIndex(m_ui.modeBox->findText(modeText));
    SetText(row, kUseCustom, useCustom ? QStringLiteral("Y") : QStringLiteral("N"));
    SetText(row, kSmsc, useCustom ? number : Text(row, kDefaultSmsc));
    m_ui.customNumber->setText(useCustom ? number : QString());
    // Only port, mode, SMSC and flag are set; the other fields keep their default values.
    devices::DeviceRow changed;
    changed.comPort = portName;
    changed.smsMode = modeText;
    changed.smsc = Text(row, kSmsc);
    changed.useCustom = Text(row, kUseCustom);
    devices::ApplyRowSettings(m_state.Devices(), changed);
}

void CSelected_Device_Details_GSM::Confirm()
{
    // A DeviceRow is rebuilt from every cell of every row, hidden ones included, and applied, so
    // the device tables end up matching the table; the dialog then closes as accepted.
    for (int r = 0; r < m_ui.devices->rowCount(); ++r) {
        devices::DeviceRow row;
        for (int column = 0; column < kColumns; ++column)
            row.SetColumn(kRowColumn[column], Text(r, column));
        devices::ApplyRowSettings(m_state.Devices(), row);
    }
    accept();
}

} // namespace velmo::ui
