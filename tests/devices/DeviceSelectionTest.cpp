// Confirming the wizard's choice, sending a test message and the connection
// test, against simulated modems on real ptys.

#include "devices/ConnectionTest.h"
#include "devices/DeviceSelection.h"
#include "devices/PhonebookImport.h"
#include "devices/TestMessage.h"
#include "support/SimLine.h"
#include "support/SimPorts.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::devices;
using velmo::test::CSimPorts;
using velmo::test::Phone;

namespace {

// Stands in for the message service: it keeps every text shown and gives back one fixed answer, so
// a test can read what the user would have seen and choose which branch a question takes.
class CRecordingMessages : public platform::CMessageService {
public:
    // Every text passed to Show, oldest first; the tests read last() for the newest one.
    QStringList shown;
    // Every Show call returns this; it stays Ok unless a test sets Cancel before a call.
    platform::MessageAnswer answer = platform::MessageAnswer::Ok;
    platform::MessageAnswer Show(const QString &text, const QString &, platform::MessageIcon, platform::MessageButtons) override
    {
        // Only the text is kept; the title, icon and buttons are ignored.
        shown << text;
        return answer;
    }
};

// The tables as a scan of `ports` leaves them.
void ScanInto(CSimPorts &ports, CDeviceTables &tables)
{
    // Both roots point at the same empty tree and onlyPorts limits the scan to the simulated
    // ports, so only the ptys of `ports` are probed.
    ScanRequest request;
    request.sysRoot = request.devRoot = ports.EmptySysRoot();
    request.onlyPorts = ports.Ports();
    // The scan leaves one device record per answering simulated phone, which ConfirmSelection
    // later finds by port.
    RunDeviceScan(tables, ports.Map(), ports.Opener(), test::TestPacing(), request);
}

// Builds the wizard row for one port, e.g. RowFor(400) gives "Modem on (COM400)" in PDU Mode, with
// the current and default centre numbers equal.
DeviceRow RowFor(unsigned port, const QString &defaultSmsc = QStringLiteral("+447785016005"))
{
    DeviceRow row;
    row.comPort = CDeviceTables::PortName(port);
    row.details = QStringLiteral("Modem on (COM%1)").arg(port);
    row.smsMode = QStringLiteral("PDU Mode");
    // With smsc equal to defaultSmsc and useCustom left alone, the row keeps the device's own
    // centre unless a test changes it.
    row.smsc = row.defaultSmsc = defaultSmsc;
    return row;
}

// Two accepted rows, the second in Text Mode with a ticked custom centre, must give one entry per
// device plus a preselected "All Device" entry, and must leave modes, quotas and custom numbers in
// the tables.
TEST(DeviceSelectionTest, TwoDevicesAreHandedOverWithAllDevice)
{
    // Two simulated phones, which the assertions below reach as COM400 and COM401.
    CSimPorts ports({Phone("A", "356938035643809"), Phone("B", "356938035643817")});
    // Stops the test and prints the reason if the ptys could not be set up.
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    // The null third argument means no sending flag, so the writers of the tables are not blocked.
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    ScanInto(ports, tables);
    CRecordingMessages messages;
    SelectionRequest request;
    request.rows = {RowFor(400), RowFor(401)};
    // Row 1 switches to Text Mode with "+4471" and "Y", which later shows as COM401's custom
    // centre.
    request.rows[1].smsMode = QStringLiteral("Text Mode");
    request.rows[1].smsc = QStringLiteral("+4471");
    request.rows[1].useCustom = QStringLiteral("Y");
    // A short open timeout keeps the test quick.
    request.openTimeoutMs = 250;
    const SelectionResult result = ConfirmSelection(tables, request, messages);

    // On failure, every message shown is printed, joined by '|'.
    ASSERT_EQ(result.outcome, SelectionResult::Outcome::Accepted) << messages.shown.join('|').toStdString();
    ASSERT_EQ(result.entries.size(), 3u);
    // An entry's label is the port name, " - ", then the row's details.
    EXPECT_EQ(result.entries[0].label, QStringLiteral("COM400 - Modem on (COM400)"));
    EXPECT_EQ(result.entries[0].port, 400u);
    EXPECT_EQ(result.entries[2].label, QStringLiteral("All Device"));
    // Index 2 is the "All Device" entry, chosen because more than one device was accepted.
    EXPECT_EQ(result.selected, 2);
    EXPECT_EQ(result.deviceCount, 2);
    // One code per row in row order, PDU for COM400 and Text for COM401, then kModeNone for the
    // third entry.
    EXPECT_EQ(tables.ModeList(), (std::vector<unsigned>{kModePdu, kModeText, kModeNone}));
    QStringList quotas;
    for (const sending::QuotaLine &line : tables.QuotaLines())
        quotas << sending::QuotaLineText(line);
    // Every selected device starts at Auto, ticked, under the description its scan found.
    const auto line = [&](unsigned port) {
        // The description is read back from the tables because it is whatever the scan found.
        return QStringLiteral(";COM%1;%2;Auto;Auto;Y;\n").arg(port).arg(tables.DeviceOn(port)->description);
    };
    EXPECT_EQ(quotas, (QStringList{line(400), line(401)}));
    QString custom;
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM401"), custom));
    EXPECT_EQ(custom, QStringLiteral("+4471"));
    // COM400 kept its own centre, so it has no custom number.
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM400"), custom));
    ASSERT_EQ(tables.SelectedDevices().size(), 2u);
    // The entry text is port, "||", custom number, "||", Y or N; a row on its own centre gives an
    // empty number and N.
    EXPECT_EQ(tables.SelectedDevices()[1].CustomEntryText(), QStringLiteral("COM401||+4471||Y"));
    EXPECT_EQ(tables.SelectedDevices()[0].CustomEntryText(), QStringLiteral("COM400||||N"));
    // The current device ends up on the last accepted row's port, 401.
    EXPECT_EQ(tables.CurrentDevicePort(), 401u);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// One device is taken through each refusal in turn: no row checked, a bad custom number, no
// default centre, a blank mode and a modem that stopped answering.
TEST(DeviceSelectionTest, RefusalsAndQuestions)
{
    CSimPorts ports({Phone("A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    ScanInto(ports, tables);
    CRecordingMessages messages;
    SelectionRequest request;
    request.openTimeoutMs = 250;

    request.rows = {RowFor(400)};
    // With its only row unchecked nothing is selected, so the wizard stays after the "select a
    // valid device" message.
    request.rows[0].checked = false;
    EXPECT_EQ(ConfirmSelection(tables, request, messages).outcome, SelectionResult::Outcome::Stay);
    EXPECT_EQ(messages.shown.last(), QString::fromLatin1(kSelectValidDeviceText));

    request.rows[0].checked = true;
    // A ticked custom number "44+71", with the plus inside, is refused as InvalidCustom; it is
    // unticked again so the later cases get past this check.
    request.customTicked = true;
    request.customNumber = QStringLiteral("44+71");
    EXPECT_EQ(ConfirmSelection(tables, request, messages).outcome, SelectionResult::Outcome::InvalidCustom);
    request.customTicked = false;

    // One device: no "All Device", one mode code.
    const SelectionResult one = ConfirmSelection(tables, request, messages);
    // The same single row with nothing ticked is accepted.
    ASSERT_EQ(one.outcome, SelectionResult::Outcome::Accepted);
    EXPECT_EQ(one.entries.size(), 1u);
    // With one device the only entry is selected.
    EXPECT_EQ(one.selected, 0);
    EXPECT_EQ(tables.ModeList(), std::vector<unsigned>{kModePdu});

    // No default number and no custom one: the question; Cancel stays.
    request.rows[0].defaultSmsc.clear();
    // A cleared default centre and no custom one raise a question headed by the row's label;
    // answering Cancel keeps the wizard open.
    messages.answer = platform::MessageAnswer::Cancel;
    EXPECT_EQ(ConfirmSelection(tables, request, messages).outcome, SelectionResult::Outcome::Stay);
    EXPECT_TRUE(messages.shown.last().startsWith(QStringLiteral("COM400 - Modem on (COM400)\r\n\r\nDefault SMSC Number")));
    // A blank mode: OK skips the row, and nothing is left to accept.
    request.rows[0] = RowFor(400);
    request.rows[0].smsMode.clear();
    // Answering OK skips the bad row instead of staying on it, but with no other row nothing is
    // accepted.
    messages.answer = platform::MessageAnswer::Ok;
    EXPECT_EQ(ConfirmSelection(tables, request, messages).outcome, SelectionResult::Outcome::Stay);
    EXPECT_TRUE(messages.shown.last().contains(QStringLiteral("SMS Mode details should not be blanked.")));

    // A device that no longer answers.
    sim::SimFaults mute;
    mute.silent = true;
    // Server 0 is the phone behind COM400; silent makes it stop answering.
    ports.Server(0).SetFaults(mute);
    // A fresh row, so the silence is the only fault.
    request.rows[0] = RowFor(400);
    EXPECT_EQ(ConfirmSelection(tables, request, messages).outcome, SelectionResult::Outcome::Stay);
    EXPECT_TRUE(messages.shown.last().contains(QString::fromLatin1(kDeviceNotWorkingText)));
}

// Thirty-three valid rows are one more than the 32 allowed, so the whole selection is refused with
// a single message and nothing is applied to the tables.
TEST(DeviceSelectionTest, TheThirtyThirdDeviceStopsEverything)
{
    // 33 port numbers that all reach one modem, one after the other.
    CSimPorts ports({Phone("A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    // A separate map sends COM1 to COM33 to the pty path of COM400, so the opener reaches one
    // simulated modem through every number.
    platform::CComPortMap map;
    const QString path = ports.Map().DevicePathOf(400).value();
    SelectionRequest request;
    request.openTimeoutMs = 250;
    for (unsigned port = 1; port <= 33; ++port) {
        map.Map(port, path);
        request.rows.push_back(RowFor(port));
    }
    const platform::CPosixSerialOpener opener(map);
    CDeviceTables tables(&opener, test::TestPacing(), nullptr);
    // The devices are added by hand instead of scanned, each with a default centre so that no row
    // raises the missing-centre question.
    for (unsigned port = 1; port <= 33; ++port) {
        DeviceSetting device;
        device.port = port;
        device.description = QStringLiteral("Modem");
        device.report.serviceCentre = QStringLiteral("+447785016005");
        tables.AddDevice(device);
    }
    CRecordingMessages messages;
    const SelectionResult result = ConfirmSelection(tables, request, messages);
    EXPECT_EQ(result.outcome, SelectionResult::Outcome::Stay);
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("You should not select more than 32 valid mobile phone device.")});
    // The empty mode list and selection show that nothing was half applied before the refusal.
    EXPECT_TRUE(tables.ModeList().empty());
    EXPECT_TRUE(tables.SelectedDevices().empty());
}

// Sends a test message in Text and PDU mode, then checks each request check that refuses before
// anything is sent.
TEST(TestMessageTest, OutcomesAndChecks)
{
    CSimPorts ports({Phone("A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    sending::CSendingState sending;
    TestMessageRequest request;
    request.portName = QStringLiteral("COM400");
    request.modeText = QStringLiteral("Text Mode");
    // The blanks are dropped before submission, as the destination "+447700900123" below shows.
    request.phone = QStringLiteral("+44 7700 900123");
    request.defaultSmsc = QStringLiteral("+447785016005");
    request.openTimeoutMs = 250;

    TestMessageOutcome sent = SendTestMessage(tables, request, test::TestPacing(), sending);
    EXPECT_EQ(sent.text, QStringLiteral("Message sent successfully."));
    EXPECT_TRUE(sent.sent);
    // Waits up to 2000 ms for the simulator to record one submission.
    ASSERT_TRUE(ports.Server(0).WaitForSubmissions(1, 2000));
    // The message body names the mode it was sent in.
    EXPECT_EQ(ports.Server(0).Submissions().first().text, QStringLiteral("Test message has been sent by Text Mode"));
    EXPECT_EQ(ports.Server(0).Submissions().first().destination, QStringLiteral("+447700900123"));

    sim::SimFaults refuse;
    // Every command is answered with this error, which the outcome appends after the "not working"
    // text and "OR".
    refuse.errorAlways = QStringLiteral("+CMS ERROR: 330");
    ports.Server(0).SetFaults(refuse);
    request.modeText = QStringLiteral("PDU Mode");
    const TestMessageOutcome refused = SendTestMessage(tables, request, test::TestPacing(), sending);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.text, QStringLiteral("Either no Mobile Device is connected on this port or selected device is "
                                           "not working properly.\n\nOR\n\nDevice Connection Error : +CMS ERROR: 330"));

    // Each row below changes a few fields of the working request, and the call must give back
    // exactly the named message.
    const struct {
        const char *port;
        const char *phone;
        const char *defaultSmsc;
        bool useCustom;
        const char *custom;
        const char *text;
    } refusals[] = {
        {"", "+447700900123", "+44", false, "", kSelectValidDeviceText},
        {"COMX", "+447700900123", "+44", false, "", kDeviceNotWorkingText},
        {"COM400", "+447700900123", "+44", true, "44+1", kInvalidSmscText},
        // Every message would be refused with it: blanks, letters, more than 20 digits.
        {"COM400", "+447700900123", "+44", true, "+44 7785 016005", kInvalidSmscText},
        {"COM400", "+447700900123", "+44", true, "+4477850160O5", kInvalidSmscText},
        {"COM400", "+447700900123", "+44", true, "+447785016005447785016", kInvalidSmscText},
        {"COM400", "+4477+00", "+44", false, "", kInvalidTestPhoneText},
        {"COM400", "", "+44", false, "", kInvalidTestPhoneText},
        {"COM400", "+447700900123", "", false, "", kNoDefaultSmscText},
    };
    for (const auto &c : refusals) {
        // The copy keeps the mode and timeout of the working request, so each case differs only in
        // the fields listed.
        TestMessageRequest bad = request;
        bad.portName = QString::fromLatin1(c.port);
        bad.phone = QString::fromLatin1(c.phone);
        bad.defaultSmsc = QString::fromLatin1(c.defaultSmsc);
        bad.useCustom = c.useCustom;
        bad.customNumber = QString::fromLatin1(c.custom);
        // The port and phone are printed if a case fails.
        EXPECT_EQ(SendTestMessage(tables, bad, test::TestPacing(), sending).text, QString::fromUtf8(c.text)) << c.port << c.phone;
    }
    // An empty error text means the message went.
    EXPECT_EQ(TestFailureText(QString()), QStringLiteral("Message sent successfully."));
    // Any other error text is appended after "Device Connection Error : ".
    EXPECT_TRUE(TestFailureText(QStringLiteral("Input/output error")).endsWith(QStringLiteral("Device Connection Error : Input/output error")));
}

// Checks the pure helpers of the connection test, with no device involved.
TEST(ConnectionTestTest, CasesHistoryAndStatuses)
{
    // The supported-modes line in the form the details record writes it.
    const QString both = QStringLiteral("Supported SMS Mode :PDU Mode & Text Mode\n");
    auto names = [](const std::vector<TestCase> &cases) {
        QStringList list;
        for (const TestCase &c : cases)
            list << c.name;
        return list;
    };
    // With a default centre each mode gives a default case then a custom one, PDU before Text.
    EXPECT_EQ(names(CasesFor(both, QStringLiteral("+44"))),
              (QStringList{"PDU_DEF_SMSC", "PDU_CUS_SMSC", "TXT_DEF_SMSC", "TXT_CUS_SMSC"}));
    // An empty default centre drops both DEF cases.
    EXPECT_EQ(names(CasesFor(both, QString())), (QStringList{"PDU_CUS_SMSC", "TXT_CUS_SMSC"}));
    // A device with only Text Mode gets only the TXT cases.
    EXPECT_EQ(names(CasesFor(QStringLiteral("Supported SMS Mode :Text Mode\n"), QStringLiteral("+44"))),
              (QStringList{"TXT_DEF_SMSC", "TXT_CUS_SMSC"}));

    const std::vector<TestCase> cases = CasesFor(both, QString());
    // The history pairs each case name with the status at the same index, each part followed by
    // "||".
    const QString history = HistoryText(cases, {QStringLiteral("Message sent successfully."), QStringLiteral("Stopped")});
    EXPECT_EQ(history, QStringLiteral("PDU_CUS_SMSC||Message sent successfully.||TXT_CUS_SMSC||Stopped||"));
    EXPECT_EQ(StatusFromHistory(history, QStringLiteral("TXT_CUS_SMSC")), QStringLiteral("Stopped"));
    // A case that is not in the history gives an empty status.
    EXPECT_EQ(StatusFromHistory(history, QStringLiteral("PDU_DEF_SMSC")), QString());
    // The text names the mode, the kind of centre and the model.
    EXPECT_EQ(CaseText(cases[0], QStringLiteral("E173")),
              QStringLiteral("PDU Mode with Custom SMSC is working for Device Model: E173"));

    EXPECT_EQ(CaseStatusForError(QString()), QStringLiteral("Message sent successfully."));
    EXPECT_EQ(CaseStatusForError(QStringLiteral("+CMS ERROR: 330")), QStringLiteral("Error : +CMS ERROR: 330"));
    // Any non-empty error, modem or system, gets the "Error : " prefix.
    EXPECT_EQ(CaseStatusForError(QStringLiteral("Input/output error")), QStringLiteral("Error : Input/output error"));
}

// Runs every case against one simulated device: first all succeed, then the device refuses each
// with an error, then the port has nothing behind it.
TEST(ConnectionTestTest, EveryCaseAgainstADeviceThatRefusesThem)
{
    CSimPorts ports({Phone("A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    sending::CSendingState sending;
    ConnectionTestRequest request;
    request.port = 400;
    request.phone = QStringLiteral("+447700900123");
    request.customNumber = QStringLiteral("+447700000001");
    request.model = QStringLiteral("A");
    // The mode text has no "Supported SMS Mode :" prefix and still gives all four cases, as the
    // four statuses below show.
    request.cases = CasesFor(QStringLiteral("PDU Mode & Text Mode"), QStringLiteral("+447785016005"));
    request.openTimeoutMs = 250;
    // The stop flag is never set, so every case runs.
    std::atomic<bool> stop{false};

    const ConnectionTestResult good = RunConnectionTest(tables, request, test::TestPacing(), sending, stop);
    EXPECT_EQ(good.statuses, std::vector<QString>(4, QStringLiteral("Message sent successfully.")));
    // One submission per case.
    ASSERT_EQ(ports.Server(0).Submissions().size(), 4);
    // The second case, PDU with the custom centre, sends its CaseText inside single quotes.
    EXPECT_EQ(ports.Server(0).Submissions()[1].text,
              QStringLiteral("'PDU Mode with Custom SMSC is working for Device Model: A'"));

    sim::SimFaults refuse;
    refuse.errorAlways = QStringLiteral("+CMS ERROR: 38");
    ports.Server(0).SetFaults(refuse);
    const ConnectionTestResult bad = RunConnectionTest(tables, request, test::TestPacing(), sending, stop);
    EXPECT_EQ(bad.statuses, std::vector<QString>(4, QStringLiteral("Error : +CMS ERROR: 38")));
    // After the failed cases the query channel is closed.
    EXPECT_FALSE(tables.QueryChannel().IsOpen());

    request.port = 409; // nothing there
    const ConnectionTestResult gone = RunConnectionTest(tables, request, test::TestPacing(), sending, stop);
    // The open failure is reported once in connectError, and each case gets the bare status.
    EXPECT_TRUE(gone.connectError.contains(QStringLiteral("Device Connection Error : ")));
    EXPECT_EQ(gone.statuses, std::vector<QString>(4, QStringLiteral("Device Connection Error")));
}

TEST(PhonebookImportTest, ReadsBothBooksAndSaysWhenTheDeviceIsGone)
{
    CSimPorts ports({Phone("A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    // Reads the books of the phone on COM400 with the same 250 ms used as the open timeout
    // elsewhere in these tests.
    const PhonebookOutcome read = ReadDevicePhonebook(tables, 400, 250, false);
    ASSERT_TRUE(read.ok);
    QStringList rows;
    // Each contact becomes "number|name" so the whole list compares in one step.
    for (const PhonebookContact &contact : read.contacts)
        rows << contact.number + QLatin1Char('|') + contact.name;
    // Contacts from both books come back in this order; the last name, written with an escape,
    // checks that a non-ASCII name is decoded.
    EXPECT_EQ(rows, (QStringList{"+447700900001|Alice", "07700900002|Bob", "+447700900004|Dave",
                                 QStringLiteral("+33612345678|Zo\u00EB")}));
    // The query channel is closed again once the read is done.
    EXPECT_FALSE(tables.QueryChannel().IsOpen());

    sim::SimFaults mute;
    mute.silent = true;
    ports.Server(0).SetFaults(mute);
    const PhonebookOutcome gone = ReadDevicePhonebook(tables, 400, 250, false);
    EXPECT_FALSE(gone.ok);
    // The failure text puts the modem's own error after the generic "not working" text.
    EXPECT_EQ(PhonebookFailureText(gone.errorText),
              QStringLiteral("Either no Mobile Device is connected on this port or selected device is not working "
                             "properly.\n\nOR\n\nDevice Connection Error : The modem did not answer \"AT\"."));
}

} // namespace

namespace {
// Each case applies a row to a device, rebuilds a row from the stored record, and every settings
// column must match what was applied.
TEST(DeviceRowTest, RowsSurviveTheSettings)
{
    // What the details window shows of a device is what its row set.
    struct Case {
        const char *mode, *useCustom, *smsc, *shownSmsc;
    } cases[] = {
        {"Text Mode", "Y", "+4471", "+4471"},
        {"PDU Mode", "N", "+4471", "+4470"}, // the device's own centre in force
        {"PDU Mode", "Y", "+4479", "+4479"},
    };
    for (const Case &c : cases) {
        // No opener is needed because nothing here opens a port.
        CDeviceTables tables(nullptr, test::TestPacing(), nullptr);
        DeviceSetting device;
        device.port = 7;
        device.description = QStringLiteral("Modem: fast (COM7)");
        device.report.serviceCentre = QStringLiteral("+4470");
        tables.AddDevice(device);
        DeviceRow row;
        row.comPort = QStringLiteral("COM7");
        row.details = device.description;
        row.smsMode = QString::fromLatin1(c.mode);
        row.useCustom = QString::fromLatin1(c.useCustom);
        row.smsc = QString::fromLatin1(c.smsc);
        row.defaultSmsc = QStringLiteral("+4470");
        ApplyRowSettings(tables, row);
        const DeviceRow back = DeviceRow::FromSetting(*tables.DeviceOn(7));
        // Where useCustom is "N" the rebuilt row shows the device's centre "+4470" and not the
        // typed number, so the expected row is given the shown value before comparing.
        row.smsc = QString::fromLatin1(c.shownSmsc);
        for (int column = 0; column < kDeviceColumnCount; ++column) {
            if (column == kColImei || column == kColStatus)
                continue; // not settings
            EXPECT_EQ(back.Column(column), row.Column(column)) << c.mode << c.useCustom << " column " << column;
        }
    }
}
} // namespace
