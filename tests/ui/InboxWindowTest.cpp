// "Inbox": the window over a scratch inbox store, opened from the main
// window's button and driven through its own buttons; screenshots for the
// manual are written to the working folder.

#include "records/InboxExport.h"
#include "records/OptOut.h"
#include "SimIncoming.h"
#include "SimModem.h"
#include "support/DeliverPdu.h"
#include "support/SimLine.h"
#include "support/SimPorts.h"
#include "support/TestSupport.h"
#include "ui/CInbox_Dlg.h"
#include "ui/CListView.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/WindowFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace velmo;
using test::Msg;

namespace {

// Grabs the widget's current rendering and writes it under the working folder. The result is false
// when the grab gives a null image or the save fails, so the caller's QVERIFY fails instead of
// passing without a picture. The path is logged only after a successful save.
bool Save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString path = QDir::current().filePath(name);
    const bool saved = !image.isNull() && image.save(path);
    if (saved)
        qInfo("screenshot: %s", qPrintable(path));
    return saved;
}

// Adds to the window fixture the inbox dialog and two captures: the number passed to the reply
// callback, and each showDone call. The port map is empty unless CDevicesFixture passes its
// simulated ports.
struct CInboxFixture : test::CWindowFixture {
    explicit CInboxFixture(const platform::CComPortMap &map = platform::CComPortMap())
        : test::CWindowFixture(map, test::TestPacing())
    {
    }
    // Null until Open runs, so Inbox, Select and Cell may only be used after Open.
    std::unique_ptr<ui::CInbox_Dlg> inbox;
    // Last number handed to the reply callback; it stays empty until Reply succeeds.
    QString replied;
    // Each showDone call as "text|path", so one comparison checks both values and how many calls
    // there were.
    QStringList done;

    // Builds a deliver PDU from the fields, decodes it again, and keeps the result with its raw
    // PDU in the store under the device name. The received time is one day before now. A reference
    // of -1 with total 0 and sequence 0 is used for single-part replies. QVERIFY only returns from
    // this helper, so the caller keeps running after a failure here.
    void Receive(const char *sender, const QString &text, const char *device = "COM7", int reference = -1,
                 int total = 0, int sequence = 0, const char *stamp = "261213103005")
    {
        test::ReceivedFields fields;
        fields.sender = QString::fromLatin1(sender);
        fields.text = text;
        fields.reference = reference;
        fields.total = total;
        fields.sequence = sequence;
        fields.stamp = QString::fromLatin1(stamp);
        const QByteArray pdu = test::DeliverPdu(fields);
        // Decoding the built PDU gives the store the parsed message, and the raw bytes go in
        // beside it.
        const auto message = modem::DecodeDeliver(pdu);
        QVERIFY(message);
        QString error;
        // The store is opened again for every call, and each call keeps exactly one entry.
        auto store = records::CInboxStore::Open(paths.InboxStore(), &error);
        QVERIFY2(store, qPrintable(error));
        // Keep takes a list of entries, here {device, message, raw PDU, received time}, and its ok
        // flag must be set.
        QVERIFY(store->Keep({{QString::fromLatin1(device), *message, pdu, QDateTime::currentDateTime().addDays(-1)}}).ok);
    }
    // A few replies as the manual shows them: one opted out by its STOP.
    void FillSome()
    {
        Receive("+447700900123", QStringLiteral("Yes please, book me for Tuesday."), "COM7", -1, 0, 0, "261213091500");
        Receive("+447700900456", QStringLiteral("Merci ! \U0001F600"), "COM8", -1, 0, 0, "261213093000");
        // Reference 17 with total 2 and sequence 1 keeps only the first of two parts, which the
        // list later shows as "Incomplete (1 of 2 parts)".
        Receive("+447700900789", QStringLiteral("Part one of a long reply, "), "COM7", 17, 2, 1, "261213100000");
        // A national-format sender without a plus, whose text is the opt-out word.
        Receive("07700900999", QStringLiteral("STOP"), "COM7", -1, 0, 0, "261213103005");
        QString error;
        auto store = records::CInboxStore::Open(paths.InboxStore(), &error);
        // Starts from the defaults and changes only the country code. The settings are written
        // before JudgeReplies runs on the same store.
        records::InboxSettings settings = records::InboxSettings::Defaults();
        settings.countryCode = QStringLiteral("44");
        QVERIFY(store->WriteSettings(settings, &error));
        records::CExclusionStore exclusions(paths, state->StoreLocks());
        // Of the four kept replies, exactly the STOP is counted as opted out.
        QCOMPARE(records::JudgeReplies(*store, exclusions, QDateTime::currentDateTime()).optedOut, 1);
    }
    // Creates the dialog as a child of the main window, with the fixture's message and file
    // services. The reply callback only records the number, and showDone is captured the same way.
    // show() does not block, so the test drives the buttons afterwards.
    void Open()
    {
        inbox = std::make_unique<ui::CInbox_Dlg>(*state, messages, files,
                                                 [this](const QString &number) { replied = number; }, window.get());
        inbox->showDone = [this](const QString &text, const QString &path) { done << text + "|" + path; };
        inbox->show();
    }
    const ui::CInbox_Dlg::Controls &Inbox() const { return inbox->Ui(); }
    // ClearAndSelect with Rows replaces any earlier selection with the whole given row.
    void Select(int row)
    {
        Inbox().list->selectionModel()->select(inbox->Model()->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Display text of one model cell. Row indexes follow the model's order, newest first as the
    // tests check it.
    QString Cell(int row, int column) { return inbox->Model()->index(row, column).data().toString(); }
};

// Two simulated phones with replies on their SIMs, chosen through the wizard.
struct CDevicesFixture {
    // Two simulated phones, each with its own name and serial. Their port map feeds the window
    // fixture.
    test::CSimPorts ports{{test::Phone("Phone A", "356938035643809"), test::Phone("Phone B", "356938035643817")}};
    CInboxFixture f;

    // ports is declared before f, so it is built first and ports.Map() is ready when f is built.
    CDevicesFixture() : f(ports.Map()) {}
    // Parses a line such as "sender|text" or "sender|text|parts=2 order=2,1" and puts it on that
    // phone's SIM. It is true only if parsing succeeds and at least one entry is stored.
    bool Preload(std::size_t phone, const char *line)
    {
        sim::SimIncomingMessage message;
        return sim::ParseIncomingLine(QString::fromUtf8(line), message) && ports.Server(phone).Preload(message) > 0;
    }
    // Sums the used SIM slots on both phones, so 0 means every SIM was emptied. The bound 2
    // matches the two phones in ports.
    int OnSims()
    {
        int used = 0;
        for (std::size_t i = 0; i < 2; ++i)
            ports.Server(i).Inspect([&used](const sim::CSimModem &modem) { used += modem.Store().Used(); });
        return used;
    }
    // Runs the phone-list wizard, waits up to 30 seconds for its scan to end, confirms it, and
    // applies the result to the main window. It is true only when both phones end up selected.
    bool ChooseDevices()
    {
        ui::CPhone_List_Dlg wizard(*f.state, f.messages, f.files, f.processes, false);
        devices::ScanRequest request;
        // Both scan roots point at the empty root supplied by the simulated ports.
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        wizard.SetScanRequest(request);
        wizard.show();
        wizard.StartScan();
        if (!QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 30000) || !wizard.Confirm())
            return false;
        f.window->ApplyDeviceSelection(wizard.Result());
        return f.state->Devices().SelectedDevices().size() == 2;
    }
};

} // namespace

class InboxWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ListDetailsAndStatus();
    void SearchFindsAndClears();
    void ReplyPutsTheSenderInTheNumberField();
    void ExportWritesAWorkbookOthersRead();
    void RefusalsWithoutSelectionDevicesOrGoodSettings();
    void MainWindowButtonOpensTheWindow();
    void ReadDevicesNowKeepsWhatTheSimsHeld();
    void TheMainWindowReadsTheDevicesOnlyWhenIdle();
};

// With FillSome's four replies, rows 1 to 3 follow in the reverse of the order FillSome keeps
// them.
void InboxWindowTest::ListDetailsAndStatus()
{
    CInboxFixture f;
    f.FillSome();
    f.Open();
    QCOMPARE(f.inbox->Model()->rowCount(), 4);
    QCOMPARE(f.Inbox().total->text(), QStringLiteral("Total Messages : 4"));
    // Newest first: the STOP, with the change it made.
    QCOMPARE(f.Cell(0, records::CInboxModel::SenderColumn), QStringLiteral("07700900999"));
    QCOMPARE(f.Cell(0, records::CInboxModel::StatusColumn), QStringLiteral("Opted out"));
    QCOMPARE(f.Cell(0, records::CInboxModel::SentColumn), QStringLiteral("2026-12-13 10:30:05 +02:00"));
    // Row 1 is the reply of which only part one of two is kept.
    QCOMPARE(f.Cell(1, records::CInboxModel::StatusColumn), QStringLiteral("Incomplete (1 of 2 parts)"));
    QCOMPARE(f.Cell(2, records::CInboxModel::DeviceColumn), QStringLiteral("COM8"));
    // Selecting a row fills the details pane: a "From : sender" line first, then the text, with
    // the emoji intact.
    f.Select(2);
    QVERIFY(f.Inbox().details->toPlainText().contains(QStringLiteral("Merci ! \U0001F600")));
    QVERIFY(f.Inbox().details->toPlainText().startsWith(QStringLiteral("From : +447700900456\n")));
    // Row 0 is selected again so the saved screenshot shows the STOP reply selected.
    f.Select(0);
    QVERIFY(Save(f.inbox.get(), QStringLiteral("inbox_window.png")));
    // Close hides the dialog and does not destroy it, since inbox is still used after the click.
    QTest::mouseClick(f.Inbox().close, Qt::LeftButton);
    QVERIFY(!f.inbox->isVisible());
}

void InboxWindowTest::SearchFindsAndClears()
{
    CInboxFixture f;
    f.FillSome();
    f.Open();
    // Lower-case "com8" finds the COM8 row, so the search covers the device column and ignores
    // case.
    QTest::keyClicks(f.Inbox().search, QStringLiteral("com8"));
    QTest::mouseClick(f.Inbox().find, Qt::LeftButton);
    QCOMPARE(f.inbox->Model()->rowCount(), 1);
    // While filtered, the total reads "shown of all".
    QCOMPARE(f.Inbox().total->text(), QStringLiteral("Total Messages : 1 of 4"));
    f.Inbox().search->clear();
    QTest::keyClicks(f.Inbox().search, QStringLiteral("tuesday"));
    // Return in the search field runs the same search as Find. "tuesday" matches the message text.
    QTest::keyClick(f.Inbox().search, Qt::Key_Return);
    QCOMPARE(f.inbox->Model()->rowCount(), 1);
    QCOMPARE(f.Cell(0, records::CInboxModel::SenderColumn), QStringLiteral("+447700900123"));
    f.Inbox().search->clear();
    // Find with an empty field brings back all four rows.
    QTest::mouseClick(f.Inbox().find, Qt::LeftButton);
    QCOMPARE(f.inbox->Model()->rowCount(), 4);
}

void InboxWindowTest::ReplyPutsTheSenderInTheNumberField()
{
    CInboxFixture f;
    f.FillSome();
    f.Open();
    // Row 2 is the reply from +447700900456. Reply passes its sender to the callback and then
    // hides the window.
    f.Select(2);
    QTest::mouseClick(f.Inbox().reply, Qt::LeftButton);
    QCOMPARE(f.replied, QStringLiteral("+447700900456"));
    QVERIFY(!f.inbox->isVisible());
}

void InboxWindowTest::ExportWritesAWorkbookOthersRead()
{
    CInboxFixture f;
    f.FillSome();
    f.Open();
    const QString path = f.home.filePath(QStringLiteral("inbox.xlsx"));
    // The file service returns this path, so no save dialog needs an answer.
    f.files.saveAnswer = path;
    QTest::mouseClick(f.Inbox().exportMessages, Qt::LeftButton);
    // Exactly one completion notice, carrying the export text and the chosen path.
    QCOMPARE(f.done, QStringList{QString::fromLatin1(records::kInboxExportedText) + "|" + path});
    // The workbook is read back only when openpyxl is present. The export checks above have
    // already run.
    if (!test::PythonHas(QStringLiteral("openpyxl")))
        QSKIP("python3-openpyxl is not installed");
    QString error;
    // Prints each sheet row with its cells joined by '|', so rows compare as plain strings.
    const QString rows = test::RunPython(QStringLiteral("import sys, openpyxl\n"
                                                        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                        "for r in ws.iter_rows(values_only=True):\n"
                                                        "    print('|'.join(str(c) for c in r))\n"),
                                         {path}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList lines = rows.trimmed().split(QLatin1Char('\n'));
    // One header row and one row for each of the four replies, in the list's newest-first order.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("Sender|Time Sent|Device|Message|Status"));
    QCOMPARE(lines[1], QStringLiteral("07700900999|2026-12-13 10:30:05 +02:00|COM7|STOP|Opted out"));
    // The third data row is the COM8 reply, so the emoji survives into the workbook.
    QVERIFY2(lines[3].contains(QStringLiteral("Merci ! \U0001F600")), qPrintable(lines[3]));
}

void InboxWindowTest::RefusalsWithoutSelectionDevicesOrGoodSettings()
{
    CInboxFixture f;
    // No FillSome here, so the store is empty and no devices are selected.
    f.Open();
    QTest::mouseClick(f.Inbox().reply, Qt::LeftButton);
    QTest::mouseClick(f.Inbox().exportMessages, Qt::LeftButton);
    QTest::mouseClick(f.Inbox().readNow, Qt::LeftButton);
    // Each button refuses in click order: Reply with no selection, Export of an empty inbox, Read
    // now with no devices. The dialog stays open after each one.
    QCOMPARE(f.messages.shown, (QStringList{Msg(ui::kSelectInboxMessageText), Msg(records::kInboxEmptyText),
                                            Msg(ui::kNoDevicesForInboxText)}));
    QVERIFY(f.inbox->isVisible());
    f.messages.Clear();
    // "4x" is refused as a country code, and nothing further is checked for this save.
    f.Inbox().countryCode->setText(QStringLiteral("4x"));
    QTest::mouseClick(f.Inbox().saveSettings, Qt::LeftButton);
    QCOMPARE(f.messages.shown, QStringList{Msg(ui::kCountryCodeText)});
    f.Inbox().countryCode->setText(QStringLiteral("33"));
    // Words separated by a comma, by spaces or by both are saved as three words. The field is
    // rewritten with ", " between them.
    f.Inbox().optOutWords->setText(QStringLiteral("STOP, arret  FIN"));
    QTest::mouseClick(f.Inbox().saveSettings, Qt::LeftButton);
    QString error;
    // Read back from a fresh open of the store, so the values come from what was written.
    const records::InboxSettings settings = records::CInboxStore::Open(f.paths.InboxStore(), &error)->ReadSettings();
    QCOMPARE(settings.countryCode, QStringLiteral("33"));
    QCOMPARE(settings.optOutWords, (QStringList{"STOP", "arret", "FIN"}));
    QCOMPARE(f.Inbox().optOutWords->text(), QStringLiteral("STOP, arret, FIN"));
}

void InboxWindowTest::MainWindowButtonOpensTheWindow()
{
    CInboxFixture f;
    f.FillSome();
    int rows = -1;
    // Runs when the main window shows the inbox dialog modally. It records the row count, selects
    // row 3 (the first reply FillSome kept) and presses Reply, which closes the dialog so the
    // click below returns.
    test::WhenModal<ui::CInbox_Dlg>([&rows](ui::CInbox_Dlg *window) {
        rows = window->Model()->rowCount();
        window->Ui().list->selectionModel()->select(window->Model()->index(3, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(window->Ui().reply, Qt::LeftButton);
    });
    QTest::mouseClick(f.Ui().inbox, Qt::LeftButton);
    QCOMPARE(rows, 4);
    // The reply puts the sender into the main window's number field.
    QCOMPARE(f.Ui().number->text(), QStringLiteral("+447700900123"));
}

void InboxWindowTest::ReadDevicesNowKeepsWhatTheSimsHeld()
{
    CDevicesFixture d;
    QVERIFY2(d.ports.ok(), qPrintable(d.ports.error()));
    QVERIFY(d.Preload(0, "+447700900123|Yes, Tuesday is fine."));
    // Two SIM entries that the inbox joins into one row, preloaded in reverse part order.
    QVERIFY(d.Preload(0, "+447700900456|A longer answer that the phone got in two parts and the inbox joins again.|parts=2 order=2,1"));
    QVERIFY(d.Preload(1, "07700900789|stop"));
    QVERIFY(d.ChooseDevices());
    d.f.Open();
    QCOMPARE(d.f.inbox->Model()->rowCount(), 0);
    d.f.messages.Clear();
    QTest::mouseClick(d.f.Inbox().readNow, Qt::LeftButton);
    // One line per port. The first phone reports 3 kept because its two-part reply takes two SIM
    // entries. The second phone's single reply is also counted as opted out.
    QCOMPARE(d.f.messages.shown, QStringList{Msg("COM400: 3 kept, 3 deleted\nCOM401: 1 kept, 1 deleted, 1 opted out")});
    QCOMPARE(d.OnSims(), 0);
    // Three rows, not four, because the two parts were joined.
    QCOMPARE(d.f.inbox->Model()->rowCount(), 3);
    QCOMPARE(d.f.Inbox().total->text(), QStringLiteral("Total Messages : 3"));
    // Row 0 is the second phone's reply, so lower-case "stop" also opts out.
    QCOMPARE(d.f.Cell(0, records::CInboxModel::StatusColumn), QStringLiteral("Opted out"));
    // The window is enabled again once the reading ends.
    QVERIFY(d.f.inbox->isEnabled());
}

void InboxWindowTest::TheMainWindowReadsTheDevicesOnlyWhenIdle()
{
    CDevicesFixture d;
    QVERIFY2(d.ports.ok(), qPrintable(d.ports.error()));
    QVERIFY(d.Preload(1, "+447700900123|Read while idle"));
    QVERIFY(d.ChooseDevices());
    // A job owns the devices.
    d.f.state->Sending().SendingActive = true;
    // While sending is active, the sweep returns false and leaves the SIM alone, as the next count
    // of 1 shows.
    QVERIFY(!d.f.window->SweepInboxWhenIdle());
    d.f.state->Sending().SendingActive = false;
    QCOMPARE(d.OnSims(), 1);
    // Once idle, the sweep reads the SIM, deletes the entry and keeps one reply in the store.
    QVERIFY(d.f.window->SweepInboxWhenIdle());
    QCOMPARE(d.OnSims(), 0);
    QVERIFY(d.f.window->isEnabled());
    QString error;
    QCOMPARE(records::CInboxStore::Open(d.f.paths.InboxStore(), &error)->Count(), 1);
}

QTEST_MAIN(InboxWindowTest)
#include "InboxWindowTest.moc"
