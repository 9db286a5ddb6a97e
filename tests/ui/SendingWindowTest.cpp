// "Send" in the main window and the sending window, followed through whole
// jobs on simulated modems over real pseudo-terminals: the start checks in
// their order, the devices' check, the retry passes, a pause, Stop and the
// close box with their question, the status export read back by openpyxl,
// and the demo modems. Screenshots of the window go into the build folder.

#include "records/SentItems.h"
#include "sending/SendingState.h"
#include "sending/StartChecks.h"
#include "sending/StatusExport.h"
#include "ui/CLimitedTextEdit.h"
#include "support/SimPorts.h"
#include "support/TestSupport.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/CSend_Msg_Info.h"
#include "ui/CStatus_Export_Opt.h"
#include "ui/DemoModems.h"
#include "ui/WindowFixture.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

using namespace velmo;
using test::Msg;

namespace {

// Drives the main window against simulated modems on pseudo-terminal ports and checks what the
// user sees against what the modems themselves record. Each test builds a CSendFixture, whose
// CSimPorts start the modems and whose CWindowFixture opens the main window over their port map.
// ChooseDevices then runs the connection wizard, AddNumbers or Fill loads rows, and PressSend
// clicks Send and returns the sending window, or null when Send was refused. Answers to questions
// are queued beforehand in the fixture's message recorder, and WhenModal handlers are registered
// before the click that opens their dialogue. Outcomes are read from the job's list cells, the
// modems' Submissions and Refused lists, and the sent-item store; kRefused is the destination the
// modems are told to reject.
constexpr const char *kRefused = "+447700900666";

// Short quiet times: the dialogue of the system's timing, in milliseconds.
modem::Pacing SlowPacing()
{
    // Wide bounds: a late answer on a loaded machine must not count as silence.
    modem::Pacing p = modem::Pacing::ForTests(60);
    // std::max only raises each bound: a deadline that ForTests already made longer stays as it
    // is, and a shorter one is lifted to the base figure times kTestTimeScale, so with a scale of
    // 1 the read deadline is at least 6000 ms.
    p.readDeadlineMs = std::max(p.readDeadlineMs, 6000 * modem::Pacing::kTestTimeScale);
    p.verdictTimeoutMs = std::max(p.verdictTimeoutMs, 2000 * modem::Pacing::kTestTimeScale);
    p.readyDeadlineMs = std::max(p.readyDeadlineMs, 600 * modem::Pacing::kTestTimeScale);
    return p;
}
// "Fast sending": no fixed sleeps, reads end at the modem's final answer.
modem::Pacing FastPacing()
{
    // Starts from the fast preset and then overwrites its bounds outright rather than through
    // std::max, so these values hold whatever Fast() chose.
    modem::Pacing p = modem::Pacing::Fast();
    // The chained assignment gives the quiet time and both direct-line timeouts the same scaled
    // 300 ms value.
    p.quietTimeMs = p.directLineTimeoutMs = p.directWriteTimeoutMs = 300 * modem::Pacing::kTestTimeScale;
    p.readDeadlineMs = 6000 * modem::Pacing::kTestTimeScale;
    p.verdictTimeoutMs = 2000 * modem::Pacing::kTestTimeScale;
    p.readyDeadlineMs = 600 * modem::Pacing::kTestTimeScale;
    return p;
}

// Builds count modem profiles that differ only in their serial digits: count 2 yields the base
// number and the base number plus one, so no two modems in a fixture share that value.
std::vector<sim::SimProfile> Modems(int count)
{
    std::vector<sim::SimProfile> profiles;
    for (int i = 0; i < count; ++i)
        profiles.push_back(test::Phone("Sim Modem", QByteArray::number(356938035643800LL + i).constData()));
    return profiles;
}

// Grabs the widget as it is drawn now and writes the image under the process's current directory.
// Returns false when the grab gives a null image or the write fails, so callers can QVERIFY the
// result; the path is logged only on success.
bool Save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString path = QDir::current().filePath(name);
    const bool saved = !image.isNull() && image.save(path);
    if (saved)
        qInfo("screenshot: %s", qPrintable(path));
    return saved;
}

// Modems on COM400 upwards, the main window over them, the devices chosen
// through the connection wizard as a user does.
struct CSendFixture {
    // Must stay declared before main: members are built in declaration order and main's
    // initializer reads ports.Map(), so swapping the two would read the map of an object not yet
    // constructed.
    test::CSimPorts ports;
    test::CWindowFixture main;
    explicit CSendFixture(int modems, const platform::CComPortMap &extra = platform::CComPortMap())
        : ports(Modems(modems)), main(ports.Map(), SlowPacing())
    {
        (void)extra;
        // The window was built with SlowPacing as its system timing; the fast preset is installed
        // separately and is kept for jobs run with Fast Sending checked.
        main.state->SetFastPacing(FastPacing());
        main.state->SetJobClock(sending::CJobClock(0.1)); // a "5 Seconds" pause lasts half a second
    }
    const ui::CKAVRI_VelmoDlg::Controls &Ui() const { return main.Ui(); }

    // Runs the same wizard a user opens, so the selection the main window receives comes from a
    // real scan and confirmation rather than being set by hand.
    bool ChooseDevices()
    {
        ui::CPhone_List_Dlg wizard(*main.state, main.messages, main.files, main.processes, false);
        devices::ScanRequest request;
        // Both scan roots point at the ports' empty root, so the scan reads no device tree from
        // the host machine.
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        wizard.SetScanRequest(request);
        wizard.show();
        wizard.StartScan();
        // Short-circuit order matters: Confirm is called only when the scan ended within 30 s, and
        // either failure returns false before any selection reaches the main window.
        if (!QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 30000) || !wizard.Confirm())
            return false;
        main.window->ApplyDeviceSelection(wizard.Result());
        return true;
    }
    void AddNumbers(int count, const QString &message, int first = 1)
    {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("+4477009%1|%2").arg(first + i, 5, 10, QLatin1Char('0')).arg(message);
        main.Fill(rows);
    }
    ui::CSMS_Sending *PressSend()
    {
        // Questions and modal dialogues run inside this click, so by the time it returns the start
        // checks are done; SendingWindow is null when they refused, which the tests use as the
        // refusal signal.
        QTest::mouseClick(Ui().send, Qt::LeftButton);
        return main.window->SendingWindow();
    }
    static bool WaitFinished(ui::CSMS_Sending *window, int ms = 60000)
    {
        // Polls JobFinished while processing events, so the job's signals keep updating the
        // window; it gives false after ms milliseconds, 60 s by default.
        return QTest::qWaitFor([&] { return window->JobFinished(); }, ms);
    }
    QList<records::SentItemRecord> SentItems()
    {
        // Reads the store back under the state's store locks and keeps only the rows.
        return records::LoadSentItems(main.state->StoreLocks(), main.paths.SentItemStore()).rows;
    }
};

QString Cell(ui::CSMS_Sending *window, int row, int column)
{
    // Reads the job's list model rather than the table view, so columns hidden in the view are
    // still readable.
    return window->SendJob().List().Cell(row, column);
}

} // namespace

// QtTest runs these private slots in declaration order, initTestCase first, and calls
// wholeJobWithRetriesPauseAndExport once for each row its _data slot adds.
class SendingWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fusion is set before any window exists, so the screenshots and widget metrics do not depend
    // on the platform's default style.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void startChecksRefuseInTheirOrder();
    void wholeJobWithRetriesPauseAndExport_data();
    void wholeJobWithRetriesPauseAndExport();
    void stopAsksAndStopsTheRowsNotTaken();
    void closeBoxDuringARunStopsRecordsAndCloses();
    void devicesThatDoNotOpen();
    void unknownOutcomesAreCountedApart();
    void sentItemsThatCannotBeSaved();
    void quotaLimitsEachDevice();
    void demoModemsSendAList();
};

// Each step removes the cause of the previous refusal so that Send gets as far as the next check;
// a check moved in the product shows up here as the wrong message.
void SendingWindowTest::startChecksRefuseInTheirOrder()
{
    CSendFixture f(1);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    const auto &ui = f.Ui();
    auto &messages = f.main.messages;
    // Clears the recorder, clicks Send and expects exactly one message and no sending window; when
    // focus is given, keyboard focus must also have moved to the field at fault, and nullptr
    // leaves focus unchecked.
    const auto pressRefused = [&](const QString &expected, QWidget *focus) {
        messages.Clear();
        QTest::mouseClick(ui.send, Qt::LeftButton);
        QCOMPARE(messages.shown, QStringList{expected});
        QVERIFY(!f.main.window->SendingWindow());
        if (focus)
            QCOMPARE(f.main.window->focusWidget(), focus);
    };

    // 1. a device
    pressRefused(Msg("Either Mobile Device is not connected properly or No Mobile Phone Device is selected.\n\nPlease "
                     "use Mobile Phone Connection Wizard for finding device or establishing connection."),
                 nullptr);
    QVERIFY(f.ChooseDevices());
    // 2. nothing left in the number field, even with rows in the list
    f.main.Fill({QStringLiteral("+447700900001|Hello")});
    // Text still waiting in the number field refuses Send even though the list has a row, and
    // focus moves from the composer back to that field.
    ui.number->setText(QStringLiteral("0770"));
    ui.composer->setFocus();
    pressRefused(Msg("Please insert entered number to the list."), ui.number);
    ui.number->clear();
    // 3. rows
    f.main.List().ClearAll();
    ui.composer->setFocus();
    pressRefused(Msg("Phone numbers-Messages list is empty."), ui.number);
    // 4. the first row has a number
    f.main.Fill({QStringLiteral("|Hello"), QStringLiteral("+447700900001|Hello")});
    pressRefused(Msg("Please enter a valid phone number."), nullptr);
    f.main.List().ClearAll();
    // One row with a number and an empty message is kept for the remaining steps.
    f.main.Fill({QStringLiteral("+447700900001|")});
    // 5. without the per-row message source the composer is needed
    ui.messageSource->setChecked(false);
    ui.number->setFocus();
    pressRefused(Msg("Please enter some text message."), ui.composer);
    ui.messageSource->setChecked(true);
    // 6. both delayed-delivery choices
    ui.delayed->setChecked(true);
    ui.pauseDuration->setCurrentIndex(-1);
    pressRefused(Msg("No values have been selected in 'Delayed Delivery Options'."), ui.pauseDuration);
    // pauseDuration is still empty here, yet with both combos empty the focus lands on pauseCount,
    // so that combo is checked first.
    ui.pauseCount->setCurrentIndex(-1);
    pressRefused(Msg("No values have been selected in 'Delayed Delivery Options'."), ui.pauseCount);
    ui.delayed->setChecked(false);
    // 7. every message blank: the question, No sends nothing
    messages.answers = {app::MessageAnswer::No};
    pressRefused(test::Confirm(sending::kBlankMessageQuestion), nullptr);
    // The quota switch without a confirmed assignment.
    ui.quota->setChecked(true);
    pressRefused(Msg("No quota assigned."), nullptr);
    ui.quota->setChecked(false);
    // 8. the composer changed: Cancel in the information window stops.
    ui.composer->setPlainText(QStringLiteral("Fill the blanks"));
    // A composer text that differs from the last job opens CSend_Msg_Info; the handler must be
    // registered before the click because the dialogue is modal and the click returns only after
    // it closes.
    test::WhenModal<ui::CSend_Msg_Info>([](ui::CSend_Msg_Info *info) { info->CancelButton()->click(); });
    messages.Clear();
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QVERIFY(!f.main.window->SendingWindow());
    // Cancel there leaves no message, no job, the list unchanged and nothing submitted to the
    // modem.
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(f.main.Rows(), QStringList{QStringLiteral("+447700900001|")});
    QCOMPARE(f.main.state->Sending().SendingActive.load(), false);
    QVERIFY(f.ports.Server(0).Submissions().isEmpty());
}

void SendingWindowTest::wholeJobWithRetriesPauseAndExport_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("system timing") << false;
    QTest::newRow("fast sending") << true;
}

void SendingWindowTest::wholeJobWithRetriesPauseAndExport()
{
    QFETCH(bool, fast);
    if (!test::PythonHas(QStringLiteral("openpyxl")))
        QSKIP("python3-openpyxl is not installed");
    CSendFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    // Both modems reject kRefused with the same error, so that row fails whichever modem takes it,
    // on every pass.
    sim::SimFaults refuse;
    refuse.errorForNumber.insert(QString::fromLatin1(kRefused), QStringLiteral("+CMS ERROR: 330"));
    f.ports.Server(0).SetFaults(refuse);
    f.ports.Server(1).SetFaults(refuse);
    QVERIFY(f.ChooseDevices());
    const auto &ui = f.Ui();
    // With two devices selected the device list reads "All Device", and the job uses both modems.
    QCOMPARE(ui.deviceList->currentText(), QStringLiteral("All Device"));
    QVERIFY(!ui.fastSending->isChecked()); // off unless chosen
    ui.fastSending->setChecked(fast);

    // Five rows without a message plus the refused number, also blank: six rows in all, each
    // filled from the composer once the dialogue's blank option is chosen.
    f.AddNumbers(5, QString());
    f.main.Fill({QString::fromLatin1(kRefused) + QStringLiteral("|")});
    ui.composer->setPlainText(QStringLiteral("Clinic opens at 9"));
    ui.retry->setChecked(true);
    ui.retryCount->setCurrentIndex(ui.retryCount->findText(QStringLiteral("2")));
    ui.delayed->setChecked(true);
    ui.pauseCount->setCurrentIndex(ui.pauseCount->findText(QStringLiteral("2")));
    // findText matches the shown text exactly, including the spacing inside " 5  Seconds".
    ui.pauseDuration->setCurrentIndex(ui.pauseDuration->findText(QStringLiteral(" 5  Seconds")));

    // The composer differs from the last job: fill the blank rows with it.
    test::WhenModal<ui::CSend_Msg_Info>([](ui::CSend_Msg_Info *info) {
        // The blank option is checked before Yes so that only the empty rows take the composer
        // text.
        info->BlankButton()->setChecked(true);
        info->YesButton()->click();
    });
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isModal());
    QVERIFY(!f.main.window->LastSendStart().isEmpty());

    QStringList pauseTexts;
    bool shotRunning = false;
    // The poll gathers each distinct pause text while it is visible and takes the running
    // screenshot once, when at least two rows are done and some remain. If the job passes through
    // that span between two polls, shotRunning stays false and the test fails.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString pause = window->Ui().pauseText->text();
            if (!pause.isEmpty() && window->Ui().pauseText->isVisible() && !pauseTexts.contains(pause))
                pauseTexts << pause;
            // Mid-job: the view shows rows done and rows still waiting.
            if (!shotRunning && window->Ui().rowsBar->value() >= 2
                && window->Ui().rowsBar->value() < window->Ui().rowsBar->maximum())
                shotRunning = Save(window, QStringLiteral("sending_window_running.png"));
            return window->JobFinished();
        },
        60000));
    QVERIFY(shotRunning);
    QVERIFY(Save(window, QStringLiteral("sending_window_finished.png")));

    // A pause after every two messages, counted down from five seconds.
    QVERIFY(window->SendJob().State().PausesTaken.load() >= 1);
    QVERIFY2(pauseTexts.contains(QStringLiteral("Pausing the process for 5 Seconds.")), qPrintable(pauseTexts.join('|')));
    // The end of the job.
    const auto &sui = window->Ui();
    QCOMPARE(sui.statusText->text(), QStringLiteral("Finish."));
    QCOMPARE(window->windowTitle(), QStringLiteral("Sending Process, Finished."));
    QCOMPARE(sui.stop->text(), QStringLiteral("Close"));
    QVERIFY(sui.exportButton->isVisible());
    QCOMPARE(sui.rowsBar->value(), sui.rowsBar->maximum());
    QCOMPARE(sui.activityBar->value(), 100);
    // Six of six rows: 6 * 100.0 / 6 is shown as 100.00, with two decimals.
    QCOMPARE(sui.progressText->text(), QStringLiteral("6 / 6 Message or 100.00%"));
    // Counted beside the sending; it may land just after the end.
    QTRY_COMPARE(sui.summary->text(), QStringLiteral("6 messages, 6 message parts: 5 sent, 1 failed."));
    // The port column stays hidden, while the retry column is shown because retries were on.
    QVERIFY(sui.list->isColumnHidden(sending::kUsePortColumn));
    QVERIFY(!sui.list->isColumnHidden(sending::kRetryColumn));

    // Every row once; the refused one after two retry passes, recorded once.
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(Cell(window, row, sending::kStatusColumn), QStringLiteral("Message sent successfully."));
        QCOMPARE(Cell(window, row, sending::kMessageColumn), QStringLiteral("Clinic opens at 9"));
        QCOMPARE(Cell(window, row, sending::kRetryColumn), QStringLiteral("0"));
    }
    QVERIFY(Cell(window, 5, sending::kStatusColumn).startsWith(QStringLiteral("Error : ")));
    QVERIFY(Cell(window, 5, sending::kStatusColumn).contains(QStringLiteral("330")));
    QCOMPARE(Cell(window, 5, sending::kRetryColumn), QStringLiteral("2"));
    // accepted sums the accepted flag per destination over both modems, so a number delivered
    // twice would count 2 and a number that was only rejected has no key; five keys with count 1
    // each means every good row went out once.
    std::map<QString, int> accepted;
    int refusals = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        for (const sim::SimSubmission &s : f.ports.Server(i).Submissions())
            accepted[s.destination] += s.accepted;
        refusals += int(f.ports.Server(i).Refused().size());
    }
    QCOMPARE(int(accepted.size()), 5);
    for (const auto &[number, count] : accepted)
        QCOMPARE(count, 1);
    QCOMPARE(refusals, 3); // the first pass and two retries
    const auto sent = f.SentItems();
    // Six records: five sent plus the failed row, which appears once despite its three attempts.
    QCOMPARE(sent.size(), 6);
    QCOMPARE(std::count_if(sent.begin(), sent.end(), [](const auto &r) { return r.Number == QLatin1String(kRefused); }),
             1);

    // Escape does not close the finished window either; Ctrl+A selects every row.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    window->Ui().list->setFocus();
    QTest::keyClick(window->Ui().list, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects all six rows of the finished list.
    QCOMPARE(window->Ui().list->selectionModel()->selectedRows().size(), 6);

    // The failed rows, exported and read back by a program we did not write.
    QTemporaryDir out;
    // The file dialogue is stubbed: saveAnswer is the path it returns.
    f.main.files.saveAnswer = out.filePath(QStringLiteral("failed.xlsx"));
    // Only the Failed choice is checked, so the file should hold the header and the single refused
    // row.
    test::WhenModal<ui::CStatus_Export_Opt>([](ui::CStatus_Export_Opt *choice) {
        choice->Choice(records::ExportOutcome::Failed)->setChecked(true);
        choice->OkButton()->click();
    });
    f.main.messages.Clear();
    QTest::mouseClick(window->Ui().exportButton, Qt::LeftButton);
    QCOMPARE(f.main.messages.shown, QStringList{Msg("The sending statuses have been exported successfully.")});
    QString error;
    // The script prints each row's cells joined by '|', header first; a null result means the
    // script could not run, and error says why.
    const QString read = test::RunPython(
        QStringLiteral("import sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                       "for row in ws.iter_rows(values_only=True): print('|'.join(str(c) for c in row))\n"),
        {f.main.files.saveAnswer}, &error);
    QVERIFY2(!read.isNull(), qPrintable(error));
    const QStringList lines = read.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Number|Message|Current Status|Status|Retry"));
    // The refused number and the composer text come first, the two status columns next, and the
    // retry count 2 last.
    QVERIFY2(lines[1].startsWith(QString::fromLatin1(kRefused) + QStringLiteral("|Clinic opens at 9|")), qPrintable(lines[1]));
    QVERIFY(lines[1].endsWith(QStringLiteral("|2")));

    // "Close" ends the job's window and gives the main window back.
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
    QCOMPARE(f.main.state->Sending().SendingActive.load(), false);
    QVERIFY(f.Ui().send->isEnabled());
}

void SendingWindowTest::stopAsksAndStopsTheRowsNotTaken()
{
    CSendFixture f(1);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    sim::SimFaults slow;
    // Each submission takes 40 ms longer, so thirty rows last long enough for Stop to arrive
    // mid-job.
    slow.submitLatencyMs = 40;
    f.ports.Server(0).SetFaults(slow);
    QVERIFY(f.ChooseDevices());
    f.AddNumbers(30, QStringLiteral("Reminder"));
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    // Waits until two rows are done, so at least two count as sent before the question is asked.
    QVERIFY(QTest::qWaitFor([&] { return window->SendJob().State().FinishedRows.load() >= 2; }, 30000));

    // The question says what it does, names its buttons so, and Enter keeps
    // sending; No goes on sending.
    f.main.messages.answers = {app::MessageAnswer::No};
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QCOMPARE(f.main.messages.shown.last(),
             test::Confirm("Stop sending? Messages already being sent will be finished."));
    QCOMPARE(f.main.messages.questions.last().buttons, (QStringList{"Stop sending", "Keep sending"}));
    QCOMPARE(f.main.messages.questions.last().byDefault, app::MessageAnswer::No);
    QVERIFY(!window->JobFinished());
    QVERIFY(!window->SendJob().State().StopSendingFlag.load());

    // Yes sets the stop flag; rows already handed to the modem finish, and the others are marked
    // Stopped.
    f.main.messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(f.CSendFixture::WaitFinished(window));
    QVERIFY(window->isVisible()); // the button stops; the window stays for the export
    QCOMPARE(window->Ui().stop->text(), QStringLiteral("Close"));
    int sent = 0, stopped = 0;
    for (int row = 0; row < 30; ++row) {
        const QString status = Cell(window, row, sending::kStatusColumn);
        if (status == QLatin1String("Message sent successfully.")) {
            ++sent;
        } else {
            QCOMPARE(status, QStringLiteral("Stopped"));
            // A stopped row carries Stopped in the status, use-status and current-status columns
            // alike.
            QCOMPARE(Cell(window, row, sending::kUseStatusColumn), QStringLiteral("Stopped"));
            QCOMPARE(Cell(window, row, sending::kCurrentStatusColumn), QStringLiteral("Stopped"));
            ++stopped;
        }
    }
    QVERIFY(sent >= 2);
    QVERIFY(stopped >= 1);
    // The bar and the line count the same rows, and the per cent is the true one.
    const int done = window->Ui().rowsBar->value();
    QVERIFY(done < window->Ui().rowsBar->maximum());
    QCOMPARE(window->Ui().progressText->text(),
             QStringLiteral("%1 / 30 Message or %2%").arg(done).arg(QString::number(done * 100.0 / 30, 'f', 2)));
    // What was sent, and only that, is on record.
    QCOMPARE(int(f.SentItems().size()), sent);
    // The modem's own count of accepted submissions must equal the rows marked sent, so no stopped
    // row reached it.
    int accepted = 0;
    for (const sim::SimSubmission &s : f.ports.Server(0).Submissions())
        accepted += s.accepted;
    QCOMPARE(accepted, sent);
    // The finished window closes without a question, and the main window then drops its pointer to
    // it.
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

void SendingWindowTest::closeBoxDuringARunStopsRecordsAndCloses()
{
    CSendFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    sim::SimFaults slow;
    slow.submitLatencyMs = 40;
    f.ports.Server(0).SetFaults(slow);
    f.ports.Server(1).SetFaults(slow);
    QVERIFY(f.ChooseDevices());
    // Fast sending over two modems, each slowed by 40 ms per submission.
    f.Ui().fastSending->setChecked(true);
    f.AddNumbers(40, QStringLiteral("Term starts Monday"));
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([&] { return window->SendJob().State().FinishedRows.load() >= 3; }, 30000));
    // Escape is ignored while the job runs.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(f.main.messages.shown, QStringList());

    // The close box asks; No keeps the job running.
    f.main.messages.answers = {app::MessageAnswer::No};
    // close() returns false because the close event was ignored after No; the question is the same
    // one the stop button asks.
    QVERIFY(!window->close());
    QCOMPARE(f.main.messages.shown.last(),
             test::Confirm("Stop sending? Messages already being sent will be finished."));
    QCOMPARE(f.main.messages.questions.last().buttons, (QStringList{"Stop sending", "Keep sending"}));
    QCOMPARE(f.main.messages.questions.last().byDefault, app::MessageAnswer::No);
    QVERIFY(window->isVisible());
    QVERIFY(!window->SendJob().State().StopSendingFlag.load());
    // Yes ends the job, records what was sent and closes the window.
    QPointer<ui::CSMS_Sending> watched = window;
    f.main.messages.answers = {app::MessageAnswer::Yes};
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
    QCOMPARE(f.main.state->Sending().SendingActive.load(), false);
    int accepted = 0;
    for (std::size_t i = 0; i < 2; ++i)
        for (const sim::SimSubmission &s : f.ports.Server(i).Submissions())
            accepted += s.accepted;
    // At least the three rows already seen finished, and fewer than all forty, since the stop came
    // mid-job.
    QVERIFY(accepted >= 3);
    QVERIFY(accepted < 40);
    QCOMPARE(int(f.SentItems().size()), accepted);
    // The ports are free again: a new job can start at once.
    f.main.messages.Clear();
    // The same list is sent again; the queued Yes answers the question raised by closing this
    // second job at once.
    ui::CSMS_Sending *again = f.PressSend();
    QVERIFY(again);
    f.main.messages.answers = {app::MessageAnswer::Yes};
    again->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 30000));
}

void SendingWindowTest::devicesThatDoNotOpen()
{
    CSendFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevices());
    f.AddNumbers(4, QStringLiteral("Hi"));
    // A device that went away after the selection: its port holds something else.
    f.ports.Server(1).Disconnect();
    // No refuses the whole job: no window opens and Send stays enabled.
    f.main.messages.answers = {app::MessageAnswer::No};
    QVERIFY(!f.PressSend());
    QCOMPARE(f.main.messages.shown.size(), 1);
    const QString question = f.main.messages.shown.last();
    QVERIFY2(question.startsWith(QStringLiteral("Confirm: COM401: ")), qPrintable(question));
    QVERIFY(question.endsWith(QStringLiteral(
        "Device not connected properly or Device not functioning.\n\nPlease use Mobile Phone Connection Wizard for "
        "finding device or establishing connection.\n\nOR\n\nDo you want to continue sending process with other "
        "connected device?")));
    QVERIFY(f.Ui().send->isEnabled());

    // Yes goes on with the device that opened.
    f.main.messages.answers = {app::MessageAnswer::Yes};
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    QVERIFY(CSendFixture::WaitFinished(window));
    // Every row's current status names COM400, the only port left in the job.
    for (int row = 0; row < 4; ++row)
        QVERIFY(Cell(window, row, sending::kCurrentStatusColumn).contains(QStringLiteral("COM400")));
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));

    // None opens: refused.
    f.ports.Server(0).Disconnect();
    f.main.messages.Clear();
    QVERIFY(!f.PressSend());
    QCOMPARE(f.main.messages.shown.size(), 1);
    QVERIFY(f.main.messages.shown.last().endsWith(QStringLiteral(
        "All Device not connected properly or not functioning.\n\nPlease use Mobile Phone Connection Wizard for "
        "finding device or establishing connection.")));
}

// A modem that stalls before its first verdict: that message may have gone
// out, so it is counted apart, never sent again by the retries, exported on
// its own; the modem leaves the job and the summary says why.
void SendingWindowTest::unknownOutcomesAreCountedApart()
{
    if (!test::PythonHas(QStringLiteral("openpyxl")))
        QSKIP("python3-openpyxl is not installed");
    CSendFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevices());
    sim::SimFaults stall;
    // The second modem takes one message and then fails before giving its verdict, so the outcome
    // of that message is unknown.
    stall.stallAfterMessages = 1;
    stall.failBeforeVerdict = true;
    f.ports.Server(1).SetFaults(stall);
    const auto &ui = f.Ui();
    QVERIFY(!ui.resendUnknown->isEnabled()); // only with retries
    ui.retry->setChecked(true);
    QVERIFY(ui.resendUnknown->isEnabled());
    QVERIFY(!ui.resendUnknown->isChecked()); // off unless chosen
    ui.retryCount->setCurrentIndex(ui.retryCount->findText(QStringLiteral("2")));
    f.AddNumbers(6, QStringLiteral("Parents evening"));
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    QVERIFY(CSendFixture::WaitFinished(window));

    // The summary counts the unknown row apart from sent and failed, then gives a line for the
    // modem that left the job.
    const QString summary = window->Ui().summary->text();
    QVERIFY2(summary.startsWith(QStringLiteral("6 messages, 6 message parts: 5 sent, 0 failed, 1 unknown (may have "
                                               "been sent).\nCOM401 - ")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral(" left the job: it did not answer \"AT\" after a message without a "
                                             "verdict")),
             qPrintable(summary));
    int unknownRow = -1;
    for (int row = 0; row < 6; ++row)
        if (Cell(window, row, sending::kStatusColumn) == QLatin1String("No answer from the modem: may have been sent"))
            unknownRow = row;
    QVERIFY(unknownRow >= 0);
    QCOMPARE(Cell(window, unknownRow, sending::kRetryColumn), QStringLiteral("0")); // never given to a retry
    // By the modems' own records: five numbers accepted once, the sixth taken
    // once without a verdict and never again.
    std::map<QString, int> taken;
    // taken counts both accepted and refused submissions per destination; six numbers each taken
    // once shows that the unknown row was not given to a retry, although retries were on.
    for (std::size_t i = 0; i < 2; ++i) {
        for (const sim::SimSubmission &s : f.ports.Server(i).Submissions())
            ++taken[s.destination];
        for (const sim::SimSubmission &s : f.ports.Server(i).Refused())
            ++taken[s.destination];
    }
    QCOMPARE(int(taken.size()), 6);
    for (const auto &[number, count] : taken)
        QCOMPARE(count, 1);

    // The unknown rows alone, exported and read back.
    QTemporaryDir out;
    f.main.files.saveAnswer = out.filePath(QStringLiteral("unknown.xlsx"));
    test::WhenModal<ui::CStatus_Export_Opt>([](ui::CStatus_Export_Opt *choice) {
        // UnknownChoice is expected to exist because this job has an unknown row; the QVERIFY
        // inside the handler fails the test when it is missing.
        QVERIFY(choice->UnknownChoice());
        choice->UnknownChoice()->setChecked(true);
        choice->OkButton()->click();
    });
    f.main.messages.Clear();
    QTest::mouseClick(window->Ui().exportButton, Qt::LeftButton);
    QCOMPARE(f.main.messages.shown, QStringList{Msg(sending::kStatusExportedText)});
    QString error;
    // row[3] is the Status column, the fourth in the export header "Number|Message|Current
    // Status|Status|Retry".
    const QString read = test::RunPython(
        QStringLiteral("import sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                       "for row in ws.iter_rows(values_only=True): print(row[3])\n"),
        {f.main.files.saveAnswer}, &error);
    QVERIFY2(!read.isNull(), qPrintable(error));
    QCOMPARE(read.trimmed().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("Status"), QStringLiteral("No answer from the modem: may have been sent")}));
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

// With "Save Sent Items" on and a store that cannot be written, Send says so
// and asks; No (the default) sends nothing, Yes sends and the summary counts
// the records not saved. With the option off nothing is asked.
void SendingWindowTest::sentItemsThatCannotBeSaved()
{
    CSendFixture f(1);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevices());
    f.AddNumbers(3, QStringLiteral("Hi"));
    const QString store = f.main.paths.SentItemStore();
    // Replacing the store file with a directory of the same path makes writing to it fail with the
    // system's "Is a directory" error.
    QFile::remove(store);
    QVERIFY(QDir().mkpath(store));
    QVERIFY(f.Ui().saveSentItems->isChecked());

    f.main.messages.Clear();
    // defaults records the default button of each question; clearing it leaves only this
    // question's entry to compare.
    f.main.messages.defaults.clear();
    f.main.messages.answers = {app::MessageAnswer::No};
    QVERIFY(!f.PressSend());
    QCOMPARE(f.main.messages.shown.size(), 1);
    const QString question = f.main.messages.shown.last();
    QVERIFY2(question.startsWith(QStringLiteral("Confirm: Sent items cannot be saved: ")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("Is a directory")), qPrintable(question));
    QVERIFY2(question.endsWith(QStringLiteral("Send the messages anyway, without saving them in Sent Items? Yes sends "
                                              "them; No goes back to the list.")),
             qPrintable(question));
    QCOMPARE(f.main.messages.defaults, QList<app::MessageAnswer>{app::MessageAnswer::No});
    QCOMPARE(f.main.messages.icons.last(), app::MessageIcon::Warning);
    QCOMPARE(f.ports.Server(0).Submissions().size(), 0);

    f.main.messages.answers = {app::MessageAnswer::Yes};
    ui::CSMS_Sending *window = f.PressSend();
    QVERIFY(window);
    QVERIFY(CSendFixture::WaitFinished(window));
    // The summary is filled beside the sending and may lag behind JobFinished, so the wait is for
    // the counts before the ending of the text is checked.
    QVERIFY(QTest::qWaitFor([&] { return window->Ui().summary->text().contains(QStringLiteral("3 sent")); }, 5000));
    QVERIFY2(window->Ui().summary->text().endsWith(QStringLiteral(", 3 not saved in Sent Items.")),
             qPrintable(window->Ui().summary->text()));
    QCOMPARE(f.ports.Server(0).Submissions().size(), 3);
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));

    // Without "Save Sent Items" the store is not asked for.
    f.Ui().saveSentItems->setChecked(false);
    f.main.messages.Clear();
    window = f.PressSend();
    QVERIFY(window);
    QVERIFY(f.main.messages.shown.isEmpty());
    QVERIFY(CSendFixture::WaitFinished(window));
    QVERIFY(!window->Ui().summary->text().contains(QStringLiteral("not saved")));
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

void SendingWindowTest::quotaLimitsEachDevice()
{
    CSendFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevices());
    f.AddNumbers(10, QStringLiteral("Offer"));
    auto &tables = f.main.state->Devices();
    // Manual quotas of 3 for port 400 and 4 for port 401 total 7 against 10 rows, so the question
    // reports 10 - 7 = 3 messages left unsent.
    QVERIFY(tables.SetQuota(400, sending::QuotaType::Manual, 3, true));
    QVERIFY(tables.SetQuota(401, sending::QuotaType::Manual, 4, true));
    QVERIFY(tables.SetQuotaAssigned(true));
    f.Ui().quota->setChecked(true);
    // Ok answers the quota question; it is queued before the click because the question appears
    // inside it.
    f.main.messages.answers = {app::MessageAnswer::Ok};
    ui::CSMS_Sending *window = f.PressSend();
    QCOMPARE(f.main.messages.shown.first(),
             test::Confirm("Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in your "
                           "SMS list.\n\nThe Total number of SMS in list is 10\nBut only 7 messages have been assigned "
                           "to connected devices yet.\n3 unassigned Messages in the SMS list will remain unsent.\n\nDo "
                           "you want to continue?"));
    QVERIFY(window);
    QVERIFY(CSendFixture::WaitFinished(window));
    // Each modem stops at its own quota: 3 on COM400 and 4 on COM401.
    QCOMPARE(f.ports.Server(0).Submissions().size(), 3);
    QCOMPARE(f.ports.Server(1).Submissions().size(), 4);
    QVERIFY2(window->Ui().summary->text().contains(QStringLiteral("7 sent, 0 failed, 3 not sent")),
             qPrintable(window->Ui().summary->text()));
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

void SendingWindowTest::demoModemsSendAList()
{
    // What "velmo --demo" offers a new user: its modems, a list, Send, and
    // the outcome in the sent items and the status export.
    platform::CComPortMap map;
    // Start fills map with the demo modems' ports, and its false result is reported together with
    // error.
    ui::CDemoModems demo;
    QString error;
    QVERIFY2(demo.Start(map, &error), qPrintable(error));
    // Built without CSendFixture, since these ports come from the demo modems rather than
    // CSimPorts; the fast preset is installed the same way.
    test::CWindowFixture f(map, SlowPacing());
    f.state->SetFastPacing(FastPacing());
    QTemporaryDir empty;
    ui::CPhone_List_Dlg wizard(*f.state, f.messages, f.files, f.processes, false);
    devices::ScanRequest request;
    // The scan roots point at an empty temporary directory, as ChooseDevices does with the ports'
    // empty root.
    request.sysRoot = request.devRoot = empty.path();
    wizard.SetScanRequest(request);
    wizard.show();
    wizard.StartScan();
    QVERIFY(QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 30000));
    QVERIFY(wizard.Confirm());
    f.window->ApplyDeviceSelection(wizard.Result());
    f.Fill({QStringLiteral("+447700900101|Welcome"), QStringLiteral("+447700900102|Welcome"),
            QStringLiteral("+447700900103|Welcome to the clinic. ") + QString(180, QLatin1Char('.'))});
    f.Ui().fastSending->setChecked(true);
    QTest::mouseClick(f.Ui().send, Qt::LeftButton);
    ui::CSMS_Sending *window = f.window->SendingWindow();
    QVERIFY(window);
    QVERIFY(CSendFixture::WaitFinished(window));
    // The long row goes out in two parts, which the network charges for.
    QTRY_COMPARE(window->Ui().summary->text(), QStringLiteral("3 messages, 4 message parts: 3 sent, 0 failed."));
    const auto sent = records::LoadSentItems(f.state->StoreLocks(), f.paths.SentItemStore()).rows;
    QCOMPARE(sent.size(), 3);
    for (const auto &record : sent)
        QCOMPARE(record.Status, QStringLiteral("Message sent successfully."));
    QTemporaryDir out;
    // A .xls name here, unlike the .xlsx of the other tests; reading it back needs xlrd, and that
    // check is skipped without it.
    f.files.saveAnswer = out.filePath(QStringLiteral("statuses.xls"));
    test::WhenModal<ui::CStatus_Export_Opt>([](ui::CStatus_Export_Opt *choice) { choice->OkButton()->click(); });
    QTest::mouseClick(window->Ui().exportButton, Qt::LeftButton);
    QCOMPARE(f.messages.shown.last(), Msg("The sending statuses have been exported successfully."));
    if (test::PythonHas(QStringLiteral("xlrd"))) {
        const QString rows = test::RunPython(
            QStringLiteral("import sys, xlrd\n"
                           "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                           "print(s.nrows, s.cell_value(1, 3))\n"),
            {f.files.saveAnswer}, &error);
        // nrows 4 is the header plus three rows, and cell (1, 3) is the Status of the first data
        // row.
        QCOMPARE(rows.trimmed(), QStringLiteral("4 Message sent successfully."));
    }
    // The finished window's stop button reads Close, so one click ends it.
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.window->SendingWindow(); }, 5000));
}

// QTEST_MAIN supplies main, creating the application object the widgets need and running each
// private slot of the class.
QTEST_MAIN(SendingWindowTest)
#include "SendingWindowTest.moc"
