// The device windows against simulated modems on real ptys: the wizard's
// scan and selection, its details pane, the hand-over to the main window,
// the connection test and "Load Phone Book". Screenshots of each window go
// into the test's working folder (the build folder).

#include "devices/ConnectionTest.h"
#include "support/SimLine.h"
#include "support/SimPorts.h"
#include "support/TestSupport.h"
#include "ui/CAutomated_GSM_Sending.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/CSend_Msg_Info.h"
#include "ui/CSelected_Device_Details_GSM.h"
#include "ui/DemoModems.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CListView.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace velmo;
using velmo::test::CSimPorts;
using velmo::test::Phone;

namespace {

// Simulated phones: COM400 and COM401 are one phone (same IMEI), COM402
// cannot send SMS, COM403 speaks PDU only and has no service centre.
std::vector<sim::SimProfile> Phones()
{
    // Exercises the device windows against four simulated phones on ptys: the connection wizard,
    // its details pane, the selected-device details, the connection test window and "Load Phone
    // Book". CDeviceFixture builds the ports and makes one refuse AT+CSMS. It then builds the main
    // window fixture over them and points every scan at an empty system root, so scans see only
    // the simulated ports. Most tests take a wizard that has finished its scan and drive it
    // directly or through WhenModal handlers. Their messages are checked in the fixture's
    // recording service, whose queued answers reply to its questions in turn. Save writes
    // screenshots into the working folder.
    sim::SimProfile pduOnly = Phone("PDU Phone", "333333333333333");
    pduOnly.textMode = false;
    pduOnly.serviceCentre.clear();
    // The first two phones share an IMEI, so the scan lists that phone once; the third is the one
    // made to refuse AT+CSMS.
    return {Phone("Phone A", "356938035643809"), Phone("Phone A", "356938035643809"),
            Phone("Data Stick", "111111111111111"), pduOnly};
}

// Returns false when the grab is empty or the write fails, so QVERIFY(Save(...)) fails the test.
bool Save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString path = QDir::current().filePath(name);
    const bool saved = !image.isNull() && image.save(path);
    if (saved)
        qInfo("screenshot: %s", qPrintable(path));
    return saved;
}

struct CDeviceFixture {
    CSimPorts ports{Phones()};
    std::unique_ptr<test::CWindowFixture> main;

    CDeviceFixture()
    {
        sim::SimFaults refuse;
        // Port index 2 answers ERROR to AT+CSMS, which keeps it out of the scan's list.
        refuse.errorCommands.insert(QStringLiteral("AT+CSMS"), QStringLiteral("ERROR"));
        ports.Server(2).SetFaults(refuse);
        // The main fixture is built after the fault is set, over the same port map.
        main = std::make_unique<test::CWindowFixture>(ports.Map(), test::TestPacing());
        // The main window gets the same scan request, so the wizards it opens scan only the
        // simulated ports.
        main->window->SetScanRequest(Request());
    }
    devices::ScanRequest Request() const
    {
        devices::ScanRequest request;
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        return request;
    }
    std::unique_ptr<ui::CPhone_List_Dlg> ScannedWizard()
    {
        // The wizard shares the main fixture's state and services, so its choices reach the main
        // window's device tables.
        auto wizard = std::make_unique<ui::CPhone_List_Dlg>(*main->state, main->messages, main->files,
                                                            main->processes, false);
        wizard->SetScanRequest(Request());
        wizard->show();
        wizard->StartScan();
        // Returns null when the scan has not ended within 20 s, which the caller's QVERIFY then
        // reports.
        if (!QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 20000))
            return nullptr;
        return wizard;
    }
};

QString Cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // "(none)" stands in for a missing item, so a comparison fails with readable text instead of a
    // null dereference.
    return item ? item->text() : QStringLiteral("(none)");
}

} // namespace

class DeviceWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void scanListsEachPhoneOnce();
    void pduOnlyDeviceOffersOnlyPdu();
    void customSmscSaveThenReset();
    void testMessageFromTheDetailsPane();
    void confirmationHandsOverToTheMainWindow();
    void confirmChecksTheDevicesOnAWorker();
    void cancelledWizardKeepsTheChosenDevices();
    void stopAsksAndKeepsTheRows();
    void connectionTestCasesStopApplyAndLog();
    void loadPhoneBook();
    void demoModemsEndToEnd();
    void troubleshootingFromTheWizard();
};

void DeviceWindowsTest::scanListsEachPhoneOnce()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    const auto &ui = wizard->Ui();
    QCOMPARE(wizard->windowTitle(), QStringLiteral("Mobile Phone Connection Wizard"));
    // Two rows: COM401 repeats COM400's IMEI, and COM402 refused AT+CSMS.
    QCOMPARE(ui.devices->rowCount(), 2);
    QCOMPARE(Cell(ui.devices, 0, devices::kColComPort), QStringLiteral("COM400"));
    QCOMPARE(Cell(ui.devices, 1, devices::kColComPort), QStringLiteral("COM403"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColImei), QStringLiteral("356938035643809"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColSmsc), QStringLiteral("+447785016005"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColUseCustom), QStringLiteral("N"));
    // The first row comes ticked.
    QCOMPARE(ui.devices->item(0, 0)->checkState(), Qt::Checked);
    QVERIFY(ui.ok->isEnabled());
    QVERIFY(!ui.stop->isEnabled());
    // Row 0 is selected and its details shown.
    QCOMPARE(wizard->CurrentRow(), 0);
    QCOMPARE(ui.portBox->text(), QStringLiteral("COM400"));
    // Each details row is joined as name plus value, and a failure prints every pair.
    QVERIFY(ui.details->rowCount() >= 8);
    QStringList names;
    for (int row = 0; row < ui.details->rowCount(); ++row)
        names << Cell(ui.details, row, 0) + Cell(ui.details, row, 1);
    QVERIFY2(names.contains(QStringLiteral("Model :Phone A")), qPrintable(names.join('|')));
    QCOMPARE(ui.defaultSmsc->text(), QStringLiteral("+447785016005"));
    QCOMPARE(ui.modeBox->count(), 2);
    // A scan that succeeds shows no message.
    QVERIFY(f.main->messages.shown.isEmpty());
    QVERIFY(Save(wizard.get(), QStringLiteral("connection_wizard.png")));
}

void DeviceWindowsTest::pduOnlyDeviceOffersOnlyPdu()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    const auto &ui = wizard->Ui();
    // Row 1 is COM403, the phone that has PDU mode only.
    wizard->SelectRow(1);
    QCOMPARE(ui.portBox->text(), QStringLiteral("COM403"));
    QVERIFY(ui.pduMode->isEnabled());
    QVERIFY(!ui.textMode->isEnabled());
    QCOMPARE(ui.modeBox->count(), 1);
    QCOMPARE(ui.modeBox->itemText(0), QStringLiteral("PDU Mode"));
    QVERIFY(ui.defaultSmsc->text().isEmpty());

    // On the other device, Text Mode comes with its information message.
    wizard->SelectRow(0);
    // Turning Text Mode on for row 0 shows one information message and stores the mode for the
    // device on port 400.
    QTest::mouseClick(ui.textMode, Qt::LeftButton);
    QCOMPARE(f.main->messages.shown.size(), 1);
    QVERIFY(f.main->messages.shown[0].startsWith(QStringLiteral("Information: Information:\n\nYou have selected \u2018Text Mode\u2019")));
    QCOMPARE(Cell(ui.devices, 0, devices::kColSmsMode), QStringLiteral("Text Mode"));
    QCOMPARE(f.main->state->Devices().DeviceOn(400)->mode, devices::kModeText);
}

// An invalid custom number is refused with a message and stores nothing. A valid number is stored
// and shown with "Y" in the device row. Unticking and saving again resets the device to its own
// service centre and clears the field.
void DeviceWindowsTest::customSmscSaveThenReset()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    const auto &ui = wizard->Ui();
    devices::CDeviceTables &tables = f.main->state->Devices();
    QString custom;

    ui.customSmsc->setChecked(true);
    ui.customNumber->setText(QStringLiteral("44+7700"));
    QTest::mouseClick(ui.customSave, Qt::LeftButton);
    QCOMPARE(f.main->messages.shown.last(), test::Msg(devices::kInvalidSmscText));
    QVERIFY(!tables.CustomNumberOf(QStringLiteral("COM400"), custom));

    ui.customNumber->setText(QStringLiteral("+447700000099"));
    QTest::mouseClick(ui.customSave, Qt::LeftButton);
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Custom SMSC No. save for COM400."));
    QVERIFY(tables.CustomNumberOf(QStringLiteral("COM400"), custom));
    QCOMPARE(custom, QStringLiteral("+447700000099"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColUseCustom), QStringLiteral("Y"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColSmsc), QStringLiteral("+447700000099"));

    ui.customSmsc->setChecked(false);
    QTest::mouseClick(ui.customSave, Qt::LeftButton);
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Custom SMSC No. reset for COM400."));
    QVERIFY(!tables.CustomNumberOf(QStringLiteral("COM400"), custom));
    // The entry text keeps its separators with an empty number and "N" after the reset.
    QCOMPARE(tables.DeviceOn(400)->CustomEntryText(), QStringLiteral("COM400||||N")); // the device's own again
    QCOMPARE(Cell(ui.devices, 0, devices::kColUseCustom), QStringLiteral("N"));
    QCOMPARE(Cell(ui.devices, 0, devices::kColSmsc), QStringLiteral("+447785016005"));
    QVERIFY(ui.customNumber->text().isEmpty());
}

void DeviceWindowsTest::testMessageFromTheDetailsPane()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    const auto &ui = wizard->Ui();
    // The button stays disabled until the test-message box is ticked.
    QVERIFY(!ui.sendTest->isEnabled());
    ui.testMessage->setChecked(true);
    ui.testPhone->setText(QStringLiteral("+447700900123"));
    // The modem takes its time; meanwhile the window thread goes on, the
    // wizard is disabled under the wait window.
    sim::SimFaults slow;
    // A 150 ms submit delay keeps the wait window up long enough for the 5 ms timer to sample it.
    slow.submitLatencyMs = 150;
    f.ports.Server(0).SetFaults(slow);
    QStringList waitTexts;
    bool disabledMeanwhile = false;
    // The timer fires inside the event loop that the click runs while the message is sent; it
    // keeps the first wait texts it sees and records whether the wizard was ever disabled.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (waitTexts.isEmpty())
            waitTexts = test::WaitTexts();
        disabledMeanwhile = disabledMeanwhile || !wizard->isEnabled();
    });
    watch.start();
    QTest::mouseClick(ui.sendTest, Qt::LeftButton);
    watch.stop();
    QCOMPARE(waitTexts, QStringList{QStringLiteral("Sending the test message, Please wait...")});
    QVERIFY(disabledMeanwhile);
    // Once the click has returned, the wizard is enabled again.
    QVERIFY(wizard->isEnabled());
    f.ports.Server(0).SetFaults({});
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Message sent successfully."));
    QVERIFY(f.ports.Server(0).WaitForSubmissions(1, 2000));
    // The test message names PDU Mode, the mode COM400 is in at this point.
    QCOMPARE(f.ports.Server(0).Submissions()[0].text, QStringLiteral("Test message has been sent by PDU Mode"));

    // The PDU-only device has no service centre of its own.
    wizard->SelectRow(1);
    QTest::mouseClick(ui.sendTest, Qt::LeftButton);
    QVERIFY(f.main->messages.shown.last().startsWith(test::Msg("Default SMSC Number could not be located")));
}

// "Use Selected Device to Send SMS" re-checks each ticked modem on a worker:
// the window thread goes on, the wizard disabled under the wait window.
void DeviceWindowsTest::confirmChecksTheDevicesOnAWorker()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    sim::SimFaults slow;
    // Every answer from port 0 is delayed by 30 ms, so the check runs long enough to be sampled.
    slow.latencyMs = 30;
    f.ports.Server(0).SetFaults(slow);
    QStringList waitTexts;
    bool disabledMeanwhile = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (waitTexts.isEmpty())
            waitTexts = test::WaitTexts();
        disabledMeanwhile = disabledMeanwhile || !wizard->isEnabled();
    });
    watch.start();
    // The PDU-only device has no service centre: the question the worker
    // asks on the way is shown on this thread and answered OK (skip it).
    f.main->messages.Clear();
    // The single queued answer replies OK to the question about COM403.
    f.main->messages.answers = {app::MessageAnswer::Ok};
    QTest::mouseClick(wizard->Ui().ok, Qt::LeftButton);
    watch.stop();
    f.ports.Server(0).SetFaults({});
    QCOMPARE(waitTexts, QStringList{QStringLiteral("Checking the selected devices, Please wait...")});
    QVERIFY(disabledMeanwhile);
    QCOMPARE(f.main->messages.shown.size(), 1);
    QVERIFY(f.main->messages.shown.first().startsWith(QStringLiteral("Confirm: ")));
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    // Only COM400 goes over; COM403 was skipped by the OK answer.
    QCOMPARE(wizard->Result().deviceCount, 1);
}

// Chooses COM400 in Text Mode with a custom centre. It then opens the wizard twice more and leaves
// with Escape each time, once during the scan and once after changes in the details pane. The main
// window's list, status and device settings must stay as chosen, and a later Send must go out with
// them.
void DeviceWindowsTest::cancelledWizardKeepsTheChosenDevices()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    const auto &main = f.main->Ui();
    devices::CDeviceTables &tables = f.main->state->Devices();
    // Chosen once: COM400 in Text Mode with its own service centre.
    bool chosen = false;
    test::WhenModal<ui::CPhone_List_Dlg>([&](ui::CPhone_List_Dlg *wizard) {
        // True only if the scan ended in time.
        chosen = QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 20000);
        const auto &ui = wizard->Ui();
        wizard->SelectRow(0);
        // Every message without a queued answer gets OK, including the Text Mode information.
        f.main->messages.otherwise = app::MessageAnswer::Ok;
        QTest::mouseClick(ui.textMode, Qt::LeftButton);
        ui.customSmsc->setChecked(true);
        ui.customNumber->setText(QStringLiteral("+447700000099"));
        QTest::mouseClick(ui.customSave, Qt::LeftButton);
        // A refused Confirm rejects the wizard, so the click that opened it returns.
        if (!wizard->Confirm())
            wizard->reject();
    });
    QTest::mouseClick(main.connectionWizard, Qt::LeftButton);
    QVERIFY(chosen);
    QCOMPARE(main.deviceList->count(), 1);
    const QString entry = main.deviceList->itemText(0);
    // Snapshot that both Escape passes are compared against.
    const devices::DeviceSettings before = tables.Settings();
    QCOMPARE(tables.ModeList(), std::vector<unsigned>{devices::kModeText});

    // Opened again: Escape during the scan, then Escape after a change in the
    // details pane. Both times everything chosen before stays.
    for (const bool waitForScan : {false, true}) {
        bool cancelled = false;
        // Starts true for the pass that does not wait for the scan.
        bool scanEnded = !waitForScan;
        test::WhenModal<ui::CPhone_List_Dlg>([&](ui::CPhone_List_Dlg *wizard) {
            if (waitForScan) {
                scanEnded = QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 20000);
                wizard->SelectRow(0);
                // The changes in the details pane that Escape must undo: PDU mode and the custom
                // centre reset.
                QTest::mouseClick(wizard->Ui().pduMode, Qt::LeftButton);
                wizard->Ui().customSmsc->setChecked(false);
                QTest::mouseClick(wizard->Ui().customSave, Qt::LeftButton);
            }
            cancelled = true;
            QTest::keyClick(wizard, Qt::Key_Escape);
        });
        QTest::mouseClick(main.connectionWizard, Qt::LeftButton);
        QVERIFY(cancelled);
        QVERIFY(scanEnded);
        QCOMPARE(main.deviceList->count(), 1);
        QCOMPARE(main.deviceList->itemText(0), entry);
        QCOMPARE(main.deviceStatus->text(), entry);
        const devices::DeviceSettings after = tables.Settings();
        QVERIFY(after.devices == before.devices); // modes, centres, reports, selection and quotas
        QVERIFY(after.ports == before.ports);
        QCOMPARE(after.quotaAssigned, before.quotaAssigned);
        QCOMPARE(tables.ModeList(), std::vector<unsigned>{devices::kModeText});
        QString custom;
        QVERIFY(tables.CustomNumberOf(QStringLiteral("COM400"), custom));
        QCOMPARE(custom, QStringLiteral("+447700000099"));
    }

    // And Send takes the devices: the list goes out in Text Mode.
    f.main->messages.Clear();
    f.main->Fill({QStringLiteral("+447700900001|Hello")});
    f.main->Ui().composer->setPlainText(QStringLiteral("Hello"));
    // Continue answers the composer question if it is asked.
    test::WhenModal<ui::CSend_Msg_Info>([](ui::CSend_Msg_Info *info) { info->ContinueButton()->click(); });
    QTest::mouseClick(main.send, Qt::LeftButton);
    // On failure, every recorded message is printed.
    QVERIFY2(f.main->window->SendingWindow(), qPrintable(f.main->messages.shown.join(QLatin1Char('\n'))));
    QVERIFY(f.ports.Server(0).WaitForSubmissions(1, 10000));
    QVERIFY(QTest::qWaitFor([&] { return f.main->window->SendingWindow()->JobFinished(); }, 20000));
    // Closes the sending window once the job has finished.
    f.main->window->SendingWindow()->accept();
}

// Confirming the wizard with its defaults hands COM400 to the main window in PDU mode, while the
// question about COM403 is answered with a skip. The selected-device details window then changes
// the custom centre and the mode, and a second such window resets the centre. Last, the wizard
// left with its cancel button keeps the chosen device.
void DeviceWindowsTest::confirmationHandsOverToTheMainWindow()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    const auto &main = f.main->Ui();
    // The link is visible while no device is chosen and hidden once one is.
    QVERIFY(main.deviceLink->isVisible());
    bool handled = false;
    test::WhenModal<ui::CPhone_List_Dlg>([&](ui::CPhone_List_Dlg *wizard) {
        handled = QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 20000);
        // The PDU-only device has no service centre: its question is answered
        // OK (skip it), so one device goes over.
        f.main->messages.answers = {app::MessageAnswer::Ok};
        if (!wizard->Confirm())
            wizard->reject();
    });
    QTest::mouseClick(main.connectionWizard, Qt::LeftButton);
    QVERIFY(handled);
    QCOMPARE(main.deviceList->count(), 1);
    QCOMPARE(main.deviceList->itemText(0).left(9), QStringLiteral("COM400 - "));
    // The list item's data is the port number.
    QCOMPARE(main.deviceList->currentData().toUInt(), 400u);
    QCOMPARE(main.deviceStatus->text(), main.deviceList->itemText(0));
    QVERIFY(!main.deviceLink->isVisible());
    const devices::CDeviceTables &tables = f.main->state->Devices();
    QCOMPARE(tables.ModeList(), std::vector<unsigned>{devices::kModePdu});
    QCOMPARE(tables.QuotaLines().size(), 1);
    // The single quota line belongs to COM400.
    QVERIFY(sending::QuotaLineText(tables.QuotaLines()[0]).startsWith(QStringLiteral(";COM400;")));
    QCOMPARE(tables.SelectedDevices().size(), 1u);
    QCOMPARE(f.main->messages.shown.size(), 1);
    QVERIFY(f.main->messages.shown[0].startsWith(QStringLiteral("Confirm: COM403 - ")));
    QVERIFY(main.deviceDetails->isVisible());

    // The details window of the chosen devices: service centre, mode, report.
    {
        f.main->messages.Clear();
        ui::CSelected_Device_Details_GSM details(*f.main->state, f.main->messages, f.main->files, false);
        details.show();
        const auto &d = details.Ui();
        QCOMPARE(details.windowTitle(), QStringLiteral("Selected Device Details"));
        QCOMPARE(d.devices->rowCount(), 1);
        QCOMPARE(Cell(d.devices, 0, 0), QStringLiteral("COM400"));
        // Column 2 holds the service centre in use.
        QCOMPARE(Cell(d.devices, 0, 2), QStringLiteral("+447785016005"));
        // The report reads in plain words, not in its stored key lines.
        const QString readable = d.report->toPlainText();
        QVERIFY2(readable.contains(QStringLiteral("Service centre: +447785016005 (the device's own)")),
                 qPrintable(readable));
        QVERIFY(readable.contains(QStringLiteral("Sends in: PDU Mode (the device offers PDU Mode and Text Mode)")));
        QVERIFY(!readable.contains(QStringLiteral("USE CUS SMSC")));
        // Column 3 must be wide enough for its longest mode name.
        QVERIFY(d.devices->columnWidth(3) >= d.devices->fontMetrics().horizontalAdvance(QStringLiteral("Text Mode")));
        d.customNumber->setText(QStringLiteral("+447700000007"));
        QTest::mouseClick(d.customSave, Qt::LeftButton);
        QCOMPARE(f.main->messages.shown.last(), test::Msg("Custom SMSC No. save for COM400."));
        QString custom;
        QVERIFY(f.main->state->Devices().CustomNumberOf(QStringLiteral("COM400"), custom));
        QCOMPARE(custom, QStringLiteral("+447700000007"));
        QTest::mouseClick(d.textMode, Qt::LeftButton);
        QVERIFY(f.main->messages.shown.last().startsWith(QStringLiteral("Information: Information:")));
        QCOMPARE(f.main->state->Devices().ModeList(), std::vector<unsigned>{devices::kModeText});
        QVERIFY(Save(&details, QStringLiteral("selected_device_details.png")));
        QTest::mouseClick(d.ok, Qt::LeftButton);
        const devices::DeviceSetting chosen = f.main->state->Devices().SelectedDevices().at(0);
        // The stored entry now holds the custom number with "Y".
        QCOMPARE(chosen.CustomEntryText(), QStringLiteral("COM400||+447700000007||Y"));
        QCOMPARE(chosen.mode, devices::kModeText);

        // A second details window, never shown, whose reset button clears the custom number it
        // finds.
        ui::CSelected_Device_Details_GSM again(*f.main->state, f.main->messages, f.main->files, false);
        QTest::mouseClick(again.Ui().customReset, Qt::LeftButton);
        QCOMPARE(f.main->messages.shown.last(), test::Msg("Custom SMSC No. reset for COM400."));
        QVERIFY(!f.main->state->Devices().CustomNumberOf(QStringLiteral("COM400"), custom));
        QCOMPARE(Cell(again.Ui().devices, 0, 2), QStringLiteral("+447785016005"));
    }

    // The wizard opened again and left with "Continue without Device
    // Selection...": the device chosen before stays chosen.
    const QString chosen = main.deviceList->itemText(0);
    bool scanned = false;
    test::WhenModal<ui::CPhone_List_Dlg>([&](ui::CPhone_List_Dlg *wizard) {
        scanned = QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 20000);
        // The cancel button is the wizard's "Continue without Device Selection...".
        QTest::mouseClick(wizard->Ui().cancel, Qt::LeftButton);
    });
    // The wizard is opened through the window's own call instead of its button.
    f.main->window->RunConnectionWizard();
    QVERIFY(scanned);
    QCOMPARE(main.deviceList->count(), 1);
    QCOMPARE(main.deviceStatus->text(), chosen);
}

void DeviceWindowsTest::stopAsksAndKeepsTheRows()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    // Slow answers keep the scan busy long enough to be stopped.
    sim::SimFaults slow;
    // A 40 ms delay on each answer slows the ports the scan takes in; port 2 is left out, because
    // it refuses AT+CSMS anyway.
    slow.latencyMs = 40;
    for (std::size_t i = 0; i < 4; ++i)
        if (i != 2)
            f.ports.Server(i).SetFaults(slow);
    ui::CPhone_List_Dlg wizard(*f.main->state, f.main->messages, f.main->files, f.main->processes, false);
    wizard.SetScanRequest(f.Request());
    wizard.show();
    wizard.StartScan();
    QVERIFY(wizard.Ui().stop->isEnabled());
    QVERIFY(!wizard.Ui().ok->isEnabled());
    // While the scan runs, Stop is the only way out, and the test message is blocked.
    QVERIFY(!wizard.Ui().testMessage->isEnabled()); // the scan holds the query channel
    // The first stop question is answered No and the second Yes, in that order.
    f.main->messages.answers = {app::MessageAnswer::No, app::MessageAnswer::Yes};
    wizard.StopScan(); // No: goes on
    QVERIFY(wizard.IsScanning());
    // Waits until at least one device is listed, so the stop comes after a port has been finished.
    QVERIFY(QTest::qWaitFor([&] { return wizard.Ui().devices->rowCount() >= 1 || !wizard.IsScanning(); }, 20000));
    wizard.StopScan(); // Yes
    QVERIFY(QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 20000));
    QCOMPARE(f.main->messages.shown.first(),
             QStringLiteral("Confirm: Stop searching for devices? The port being checked is finished first; the "
                            "devices found so far stay listed."));
    QCOMPARE(f.main->messages.questions.first().buttons, (QStringList{"Stop searching", "Keep searching"}));
    // The question's default is "Keep searching", so Enter does not stop the scan.
    QCOMPARE(f.main->messages.questions.first().byDefault, app::MessageAnswer::No); // Enter keeps searching
    QVERIFY(wizard.Ui().devices->rowCount() >= 1);
    // The stop came before COM403, so fewer than two rows are listed.
    QVERIFY(wizard.Ui().devices->rowCount() < 2); // COM403 was never reached
    QCOMPARE(wizard.CurrentRow(), 0);
}

namespace {
// Records what the connection test applies.
class CTarget : public ui::CDeviceSettingsTarget {
public:
    // One line per ApplyCaseSettings call, as "port mode useCustom number".
    QStringList applied;
    // A fixed number, which the test window shows as its custom number.
    QString CustomNumberInList(const QString &) const override { return QStringLiteral("+447700000001"); }
    void ApplyCaseSettings(const QString &port, unsigned mode, bool useCustom, const QString &number) override
    {
        // The bool argument prints as 1 or 0.
        applied << QStringLiteral("%1 %2 %3 %4").arg(port).arg(mode).arg(useCustom).arg(number);
    }
};
} // namespace

// Opens the connection test for COM400 and COM403 with a recording target. It then checks the case
// lists of both devices, a run in which every case is refused, a run stopped after case 1, and
// applying case 2 to the target and to the wizard. The rest covers the saved log, the question on
// close, and a run without a custom number.
void DeviceWindowsTest::connectionTestCasesStopApplyAndLog()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    CTarget target;
    ui::CAutomated_GSM_Sending test(*f.main->state, f.main->messages, f.main->files,
                                    QStringLiteral("COM400;COM403;"), QStringLiteral("+447700900123"), false);
    test.SetOpenerList(&target);
    test.show();
    const auto &ui = test.Ui();
    QCOMPARE(ui.devices->rowCount(), 2);
    QCOMPARE(ui.start->text(), QStringLiteral("Start Test for Device Connected at : COM400"));
    QCOMPARE(ui.cases->rowCount(), 4);
    QCOMPARE(ui.customNumber->text(), QStringLiteral("+447700000001"));

    // The device without a default service centre: only the custom cases.
    test.SelectDevice(1);
    // COM403 has no default centre and PDU only, which leaves a single case.
    QCOMPARE(ui.cases->rowCount(), 1); // PDU only, custom only
    QCOMPARE(Cell(ui.cases, 0, 1), QStringLiteral("PDU Mode with Custom SMSC"));
    QCOMPARE(Cell(ui.cases, 0, 0), QStringLiteral("Case 1:"));

    // A device that refuses every message: every case carries the refusal.
    test.SelectDevice(0);
    sim::SimFaults refuse;
    // Every command on port 0 answers this error, and each case row must show it.
    refuse.errorAlways = QStringLiteral("+CMS ERROR: 330");
    f.ports.Server(0).SetFaults(refuse);
    QVERIFY(test.StartTest());
    QVERIFY(QTest::qWaitFor([&] { return !test.IsTesting(); }, 20000));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(Cell(ui.cases, row, 2), QStringLiteral("Error : +CMS ERROR: 330"));

    // Stop after the first case.
    sim::SimFaults slow;
    // The delay keeps case 1 running long enough for the stop to land during it.
    slow.submitLatencyMs = 120; // within the test quiet time
    f.ports.Server(0).SetFaults(slow);
    QVERIFY(test.StartTest());
    QVERIFY(QTest::qWaitFor([&] { return ui.status->text().startsWith(QStringLiteral("Execute Case 1")); }, 20000));
    // Yes confirms the stop question.
    f.main->messages.answers = {app::MessageAnswer::Yes};
    test.StopTest();
    QVERIFY(QTest::qWaitFor([&] { return !test.IsTesting(); }, 20000));
    // The running case finishes, and only the cases after it show "Stopped".
    QCOMPARE(Cell(ui.cases, 0, 2), QStringLiteral("Message sent successfully."));
    for (int row = 1; row < 4; ++row)
        QCOMPARE(Cell(ui.cases, row, 2), QStringLiteral("Stopped"));
    // The device row keeps each case key followed by its result, all joined with "||".
    QCOMPARE(Cell(ui.devices, 0, 3),
             QStringLiteral("PDU_DEF_SMSC||Message sent successfully.||PDU_CUS_SMSC||Stopped||TXT_DEF_SMSC||Stopped||"
                            "TXT_CUS_SMSC||Stopped||"));
    QVERIFY(Save(&test, QStringLiteral("connection_test.png")));

    // Applying case 2 (PDU, custom number) to the opener.
    f.main->messages.Clear();
    // Without a selected case, the button only asks for one.
    QTest::mouseClick(ui.useCase, Qt::LeftButton);
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Please select at least one connection settings for sending SMS."));
    ui.cases->selectRow(1);
    f.main->messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(ui.useCase, Qt::LeftButton);
    // COM400 gets case 2 with the custom flag printed as 1 and the opener's number.
    QCOMPARE(target.applied, QStringList{QStringLiteral("COM400 1 1 +447700000001")});
    QCOMPARE(f.main->messages.shown.last(),
             test::Msg("Selected connection settings 'PDU Mode with Custom SMSC' for device 'COM400' have been "
                       "applied successfully."));
    QCOMPARE(Cell(ui.devices, 0, 2), QStringLiteral("Y"));

    // The wizard's own row takes the same settings.
    wizard->ApplyCaseSettings(QStringLiteral("COM400"), devices::kModeText, true, QStringLiteral("+447700000001"));
    QCOMPARE(Cell(wizard->Ui().devices, 0, devices::kColSmsMode), QStringLiteral("Text Mode"));
    QCOMPARE(Cell(wizard->Ui().devices, 0, devices::kColUseCustom), QStringLiteral("Y"));
    QCOMPARE(Cell(wizard->Ui().devices, 0, devices::kColSmsc), QStringLiteral("+447700000001"));
    QVERIFY(wizard->Ui().customSmsc->isChecked());
    QCOMPARE(f.main->state->Devices().DeviceOn(400)->mode, devices::kModeText);

    // The log file: details, then each case's name, status and text.
    QTemporaryDir folder;
    // The path has no extension; ".txt" is added when the log is saved.
    f.main->files.saveAnswer = folder.filePath(QStringLiteral("modem log"));
    QTest::mouseClick(ui.saveLog, Qt::LeftButton);
    QVERIFY2(f.main->messages.shown.last().startsWith(test::Msg("The Device Connection Status log file has been saved.")),
             qPrintable(f.main->messages.shown.last()));
    const QByteArray bytes = test::ReadAll(folder.filePath(QStringLiteral("modem log.txt")));
    // The file begins with the UTF-16 little-endian byte-order mark, and the following two lines
    // decode the rest as UTF-16.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                           (bytes.size() - 2) / 2);
    QVERIFY2(log.startsWith(QStringLiteral("COM400\r\nCOM Port :COM400\r\n")), qPrintable(log.left(80)));
    QVERIFY(log.contains(QStringLiteral("Model :Phone A\r\n")));
    QVERIFY2(log.contains(QStringLiteral("\r\n\r\nCase 1:\r\nMessage sent successfully.\r\nPDU Mode with Default SMSC is "
                                         "working for Device Model: Phone A\r\n\r\nCase 2:\r\nStopped\r\n")),
             qPrintable(log));
    QVERIFY(log.endsWith(QStringLiteral("Text Mode with Custom SMSC is working for Device Model: Phone A\r\n\r\n")));
    // Line ends are CRLF and never doubled CRs.
    QVERIFY(!log.contains(QStringLiteral("\r\r")));

    // Close asks about the device no case was applied to.
    f.main->messages.answers = {app::MessageAnswer::No};
    QVERIFY(!test.CloseWindow());
    QCOMPARE(f.main->messages.shown.last(),
             test::Confirm("You have not selected any connection settings yet for device connected at COM403.\nAre you "
                           "sure to continue?"));

    // Without a custom number the test runs the default cases only, and the
    // running case says so in its row.
    test.SelectDevice(0);
    // Without a custom number, cases 2 and 4 are marked untested, and cases 1 and 3 run.
    ui.customNumber->clear();
    f.ports.Server(0).SetFaults(slow);
    bool runningShown = false;
    QVERIFY(test.StartTest());
    QVERIFY(QTest::qWaitFor([&] {
        // Sampled on every poll, because the running text is replaced when the case finishes.
        runningShown = runningShown || Cell(ui.cases, 0, 2) == QLatin1String(devices::kCaseRunningText);
        return !test.IsTesting();
    }, 20000));
    QVERIFY(runningShown);
    QCOMPARE(Cell(ui.cases, 0, 2), QStringLiteral("Message sent successfully."));
    QCOMPARE(Cell(ui.cases, 1, 2), QStringLiteral("Not tested: no Custom SMSC No. given"));
    QCOMPARE(Cell(ui.cases, 2, 2), QStringLiteral("Message sent successfully."));
    QCOMPARE(Cell(ui.cases, 3, 2), QStringLiteral("Not tested: no Custom SMSC No. given"));
}

// "Load Phone Book" refuses when no single device is chosen, including while "All Device" is
// selected. It appends to the list after No and replaces the list after Yes, even when the phone
// book is empty. It reports the modem's silence as a connection error.
void DeviceWindowsTest::loadPhoneBook()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    f.main->window->LoadPhoneBook();
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Pleas select a valid device."));

    devices::SelectionResult chosen;
    chosen.entries = {{QStringLiteral("COM400 - Phone A"), 400}, {QStringLiteral("COM403 - PDU Phone"), 403},
                      {QStringLiteral("All Device"), 0}};
    // Index 2 is "All Device", so two devices are selected but none is single.
    chosen.selected = 2;
    f.main->window->ApplyDeviceSelection(chosen);
    QCOMPARE(f.main->Ui().deviceStatus->text(), QStringLiteral("(2) Mobile Phone Device selected."));
    f.main->window->LoadPhoneBook();
    QCOMPARE(f.main->messages.shown.last(), test::Msg("Pleas select a valid device."));

    f.main->Fill({QStringLiteral("+441|kept")});
    // COM400 is chosen, so the phone book is read from port 0.
    f.main->Ui().deviceList->setCurrentIndex(0);
    f.main->messages.answers = {app::MessageAnswer::No}; // append
    f.main->messages.Clear();
    f.main->window->LoadPhoneBook();
    // The kept row stays first, and the phone book's entries follow it.
    QCOMPARE(f.main->Rows(), (QStringList{"+441|kept", "+447700900001|Alice", "07700900002|Bob",
                                          "+447700900004|Dave", QStringLiteral("+33612345678|Zo\u00EB")}));
    QCOMPARE(f.main->messages.shown.size(), 1); // only the replace-or-append question
    QVERIFY(f.main->Ui().send->isEnabled());

    sim::SimProfile empty;
    // The phone books are cleared, so the next load finds nothing.
    f.ports.Server(0).UpdateProfile([](sim::SimProfile &profile) { profile.phonebooks.clear(); });
    f.main->messages.answers = {app::MessageAnswer::Yes}; // replace
    f.main->window->LoadPhoneBook();
    QCOMPARE(f.main->messages.shown.last(), test::Msg("No Contacts to load."));
    // Replace emptied the list even though nothing was loaded.
    QCOMPARE(f.main->List().RowCount(), 0);

    sim::SimFaults mute;
    // A silent modem answers nothing, not even "AT".
    mute.silent = true;
    f.ports.Server(0).SetFaults(mute);
    f.main->window->LoadPhoneBook();
    QCOMPARE(f.main->messages.shown.last(),
             test::Msg("Either no Mobile Device is connected on this port or selected device is not working "
                       "properly.\n\nOR\n\nDevice Connection Error : The modem did not answer \"AT\"."));
}

namespace {
// A process list that always reports a running ModemManager, which makes the wizard show its
// information text; KillTree does nothing.
class CModemManagerRuns : public platform::CProcessControl {
public:
    std::vector<platform::ProcessInfo> List() const override { return {{42, 1, QStringLiteral("ModemManager")}}; }
    void KillTree(long) override {}
};
} // namespace

void DeviceWindowsTest::demoModemsEndToEnd()
{
    // What "velmo --demo" starts: its modems are found, inspected, tested and
    // handed to the main window.
    platform::CComPortMap map;
    // Starts the demo modems and adds their ports to the map the fixture is built over.
    ui::CDemoModems demo;
    QString error;
    QVERIFY2(demo.Start(map, &error), qPrintable(error));
    test::CWindowFixture f(map, test::TestPacing());
    QTemporaryDir empty;
    devices::ScanRequest request;
    request.sysRoot = request.devRoot = empty.path();
    CModemManagerRuns modemManager;
    // The fake process list replaces the fixture's own.
    ui::CPhone_List_Dlg wizard(*f.state, f.messages, f.files, modemManager, false);
    wizard.SetScanRequest(request);
    wizard.show();
    // The information text is shown before any scan.
    QVERIFY(wizard.Ui().information->isVisibleTo(&wizard));
    QVERIFY(wizard.Ui().information->text().contains(QStringLiteral("ModemManager")));
    wizard.StartScan();
    QVERIFY(QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 20000));
    // Every demo modem is listed.
    QCOMPARE(wizard.Ui().devices->rowCount(), int(demo.Count()));
    QCOMPARE(Cell(wizard.Ui().devices, 0, 0), QStringLiteral("COM400"));
    QCOMPARE(Cell(wizard.Ui().devices, 1, 0), QStringLiteral("COM401"));
    wizard.SelectRow(1);
    QCOMPARE(wizard.Ui().portBox->text(), QStringLiteral("COM401"));
    wizard.Ui().testMessage->setChecked(true);
    wizard.Ui().testPhone->setText(QStringLiteral("+447700900123"));
    QTest::mouseClick(wizard.Ui().sendTest, Qt::LeftButton);
    QCOMPARE(f.messages.shown.last(), test::Msg("Message sent successfully."));
    // Confirm takes every ticked demo modem, so the main window selects "All Device".
    QVERIFY(wizard.Confirm());
    f.window->ApplyDeviceSelection(wizard.Result());
    QCOMPARE(f.Ui().deviceStatus->text(), QStringLiteral("(2) Mobile Phone Device selected."));
    QCOMPARE(f.Ui().deviceList->currentText(), QStringLiteral("All Device"));
}

// Before a scan, troubleshooting only explains that no scan was run. After a scan, it opens the
// connection test with both listed devices and the wizard's test phone, and closing that test asks
// about both ports.
void DeviceWindowsTest::troubleshootingFromTheWizard()
{
    CDeviceFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    {
        ui::CPhone_List_Dlg empty(*f.main->state, f.main->messages, f.main->files, f.main->processes, false);
        empty.OpenTroubleshooting();
        QVERIFY(f.main->messages.shown.last().startsWith(
            test::Msg("The scanning to find connected mobile devices has not been performed yet.")));
    }
    auto wizard = f.ScannedWizard();
    QVERIFY(wizard);
    wizard->Ui().testPhone->setText(QStringLiteral("+447700900123"));
    int rows = 0;
    QString phone;
    test::WhenModal<ui::CAutomated_GSM_Sending>([&](ui::CAutomated_GSM_Sending *test) {
        rows = test->Ui().devices->rowCount();
        phone = test->Ui().phone->text();
        f.main->messages.answers = {app::MessageAnswer::Yes};
        // Yes answers the close question, so the test window closes and the wizard's call returns.
        test->CloseWindow();
    });
    wizard->OpenTroubleshooting();
    QCOMPARE(rows, 2);
    QCOMPARE(phone, QStringLiteral("+447700900123"));
    QVERIFY(f.main->messages.shown.last().startsWith(
        test::Confirm("You have not selected any connection settings yet for device connected at COM400,COM403.")));
}

// Runs every private slot in order; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(DeviceWindowsTest)
#include "DeviceWindowsTest.moc"
