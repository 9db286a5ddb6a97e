// A job left unfinished, offered by the main window at its start, with its
// real buttons pressed: the offer's texts and counts, "Show" (the rows read
// only, exported and read back by openpyxl), "Discard" (asked, No by
// default; then no longer offered), "Resume" on simulated modems, and a job
// that a killed velmo-cli left, taken up by the window and checked against
// the simulators' own records.

#include "sending/JobHistory.h"
#include "sending/JobJournal.h"
#include "sending/JournaledJob.h"
#include "sending/ResumeOffer.h"
#include "sending/SqliteJobStore.h"
#include "support/SimPorts.h"
#include "support/TestSupport.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CResume_Job_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/CStatus_Export_Opt.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

#include <atomic>
#include <map>
#include <memory>

using namespace velmo;

namespace {

using sending::JobRowState;

modem::Pacing QuickPacing()
{
    // Starts from the test pacing and raises three deadlines to at least the given times, scaled
    // by kTestTimeScale, so the shortened pacing never drops below these floors.
    modem::Pacing p = modem::Pacing::ForTests(60);
    p.readDeadlineMs = std::max(p.readDeadlineMs, 6000 * modem::Pacing::kTestTimeScale);
    p.verdictTimeoutMs = std::max(p.verdictTimeoutMs, 2000 * modem::Pacing::kTestTimeScale);
    p.readyDeadlineMs = std::max(p.readyDeadlineMs, 600 * modem::Pacing::kTestTimeScale);
    return p;
}

std::vector<sim::SimProfile> Modems(int count)
{
    std::vector<sim::SimProfile> profiles;
    // Each simulated phone gets a distinct identifier by adding i to one base value.
    for (int i = 0; i < count; ++i)
        profiles.push_back(test::Phone("Sim Modem", QByteArray::number(356938035643800LL + i).constData()));
    return profiles;
}

QString Number(int i)
{
    // The index is padded by adding 10000; for example i=3 gives "+447700910003", so every number
    // has the same length.
    return QStringLiteral("+4477009%1").arg(10000 + i);
}

// Simulated modems on COM400 upwards and the main window over them.
struct CResumeFixture {
    // Declared before main because members are built in declaration order, and main is built from
    // ports.Map().
    test::CSimPorts ports;
    test::CWindowFixture main;
    explicit CResumeFixture(int modems) : ports(Modems(modems)), main(ports.Map(), QuickPacing())
    {
        // A wizard the window opens scans the simulated ports only.
        devices::ScanRequest request;
        // Both roots point at the same empty tree supplied by the port simulator.
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        main.window->SetScanRequest(request);
    }

    // Runs the connection wizard without a modal loop and waits up to 30 s for its scan. It
    // returns false on a timeout or a refused Confirm; otherwise it hands the chosen devices to
    // the main window.
    bool ChooseDevices()
    {
        ui::CPhone_List_Dlg wizard(*main.state, main.messages, main.files, main.processes, false);
        devices::ScanRequest request;
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        wizard.SetScanRequest(request);
        wizard.show();
        wizard.StartScan();
        if (!QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 30000) || !wizard.Confirm())
            return false;
        main.window->ApplyDeviceSelection(wizard.Result());
        return true;
    }
    // Opens a new connection on each call. A null result is returned with a warning, and callers
    // dereference it directly.
    std::unique_ptr<sending::CSqliteJobStore> Store()
    {
        QString error;
        auto store = sending::CSqliteJobStore::Open(main.paths.JobStore(), &error);
        if (!store)
            qWarning("%s", qPrintable(error));
        return store;
    }
    // A job of `states.size()` rows, left as a process that died leaves it:
    // each row in its state (a handed-over row was on its way).
    qint64 LeftJob(const std::vector<JobRowState> &states)
    {
        // Creates the job with all rows Waiting, then journals each other row as handed over on
        // port 400 and settles it unless it should stay handed over. For example, {Sent,
        // HandedOver, Waiting} settles row 0, leaves row 1 on its way and leaves row 2 untouched.
        // Returns 0 when the job cannot be created.
        auto store = Store();
        QList<messages::RecipientRow> rows;
        for (int i = 0; i < int(states.size()); ++i)
            rows.append({Number(i), QStringLiteral("Hello %1").arg(i)});
        sending::JobHeader header;
        header.created = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
        header.origin = QStringLiteral("window");
        // Zero retries and saving sent items are stored as the job's options.
        header.options = QJsonObject{{QStringLiteral("retries"), 0}, {QStringLiteral("saveSentItems"), true}};
        header.devices = QStringList{QStringLiteral("COM400 - Sim Modem")};
        const std::optional<qint64> id = store->CreateJob(header, rows, nullptr);
        if (!id)
            return 0;
        // Starts from all Waiting, the state CreateJob gave every row.
        sending::CJobJournal journal(*store, *id, std::vector<JobRowState>(states.size(), JobRowState::Waiting));
        for (int i = 0; i < int(states.size()); ++i) {
            if (states[std::size_t(i)] == JobRowState::Waiting)
                continue;
            journal.HandOver(i, 400, nullptr);
            if (states[std::size_t(i)] != JobRowState::HandedOver)
                journal.Settle(i, states[std::size_t(i)], QStringLiteral("words"));
        }
        // Flush writes the journal to the store before the id is handed back.
        journal.Flush();
        return *id;
    }
    std::map<QString, int> Accepted()
    {
        // Counts only accepted submissions, per destination, across every simulated server;
        // refused ones are left out.
        std::map<QString, int> accepted;
        for (std::size_t i = 0; i < ports.Ports().size(); ++i)
            for (const sim::SimSubmission &s : ports.Server(i).Submissions())
                if (s.accepted)
                    accepted[s.destination]++;
        return accepted;
    }
    std::map<QString, JobRowState> StoredStates(qint64 id)
    {
        std::map<QString, JobRowState> states;
        // Keyed by number, which works because Number(i) gives distinct numbers.
        for (const sending::JobRowRecord &row : Store()->LoadRows(id, nullptr))
            states[row.number] = row.state;
        return states;
    }
};

// Runs the offer; `act` presses a button of each offer shown, in turn (the
// offer comes back after "Show" and after a discard answered No). Returns how
// many offers were shown.
int RunOffer(ui::CKAVRI_VelmoDlg &window, std::vector<std::function<void(ui::CResume_Job_Dlg *)>> acts)
{
    // Shared because the modal handlers can outlive this call.
    auto shown = std::make_shared<int>(0);
    // Cleared once the offer returns, so a handler still armed from this call stays idle.
    auto alive = std::make_shared<bool>(true); // a watcher left from this run must not act on a later one
    auto queue = std::make_shared<std::vector<std::function<void(ui::CResume_Job_Dlg *)>>>(std::move(acts));
    // next captures its own pointer so it can re-arm itself; setting it to nullptr at the end
    // breaks that cycle.
    auto next = std::make_shared<std::function<void()>>();
    *next = [shown, alive, queue, next] {
        // When no actions are left, no handler is armed, so an extra offer is left for its own
        // buttons to settle.
        if (queue->empty())
            return;
        test::WhenModal<ui::CResume_Job_Dlg>([shown, alive, queue, next](ui::CResume_Job_Dlg *dialog) {
            if (!*alive || queue->empty())
                return;
            ++*shown;
            auto act = queue->front();
            queue->erase(queue->begin());
            // The next handler is armed before act closes this offer, because the window can
            // reopen the offer straight away.
            if (*next)
                (*next)(); // armed before this offer closes, for the one after it
            act(dialog);
        });
    };
    (*next)();
    // Returns once the window stops offering, so the count read afterwards is final.
    window.OfferUnfinishedJob();
    *alive = false;
    *next = nullptr;
    return *shown;
}

} // namespace

class ResumeJobTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One widget style is set for the whole run, before any test opens a window.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void offerSaysHowTheJobStandsAndShowsItReadOnly();
    void discardIsAskedAndThenNoLongerOffered();
    void resumeWithoutDevicesSaysSo();
    void resumeSendsOnlyTheRowsStillWaiting();
    void jobOfAKilledCommandLineIsResumedInTheWindow();
    void dueJobStartsByItselfAndWaitsForItsHours();
};

void ResumeJobTest::offerSaysHowTheJobStandsAndShowsItReadOnly()
{
    test::CWindowFixture f;
    {
        // Nothing unfinished: nothing offered.
        const int shown = RunOffer(*f.window, {[](ui::CResume_Job_Dlg *d) { d->LaterButton()->click(); }});
        // With no unfinished job, the offer never opens and its handler never runs.
        QCOMPARE(shown, 0);
    }
    // 2 sent, 1 refused, 1 on its way when the process died, 3 waiting.
    auto store = sending::CSqliteJobStore::Open(f.paths.JobStore(), nullptr);
    QVERIFY(store);
    QList<messages::RecipientRow> rows;
    // Seven rows in all.
    for (int i = 0; i < 7; ++i)
        rows.append({Number(i), QStringLiteral("Hello %1").arg(i)});
    sending::JobHeader header;
    header.created = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    header.origin = QStringLiteral("window");
    header.devices = QStringList{QStringLiteral("COM400 - Sim Modem")};
    const qint64 id = store->CreateJob(header, rows, nullptr).value_or(0);
    QVERIFY(id > 0);
    {
        // Rows 0 to 3 are handed over; 0 and 1 are settled Sent, 2 Refused, and 3 stays on its
        // way, giving counts of 2, 1, 1 and 3 waiting.
        sending::CJobJournal journal(*store, id, std::vector<JobRowState>(7, JobRowState::Waiting));
        for (int i = 0; i < 4; ++i)
            journal.HandOver(i, 400, nullptr);
        journal.Settle(0, JobRowState::Sent, QStringLiteral("Message sent successfully."));
        journal.Settle(1, JobRowState::Sent, QStringLiteral("Message sent successfully."));
        journal.Settle(2, JobRowState::Refused, QStringLiteral("+CMS ERROR: 500"));
        QVERIFY(journal.Flush());
    }
    // The test's connection is closed before the window opens its own.
    store.reset();

    QString text;
    // Each value starts opposite to what is expected, so a handler that never ran fails the
    // checks.
    bool resumeIsDefault = false, discardIsDefault = true;
    bool viewReadOnly = false, stopEnabled = true, exportShown = false;
    int viewRows = 0;
    QString inFlightStatus;
    QTemporaryDir out;
    // The fixture's file service returns this path as the export target.
    f.files.saveAnswer = out.filePath(QStringLiteral("statuses.xlsx"));
    const int shown = RunOffer(
        *f.window,
        {[&](ui::CResume_Job_Dlg *d) {
             text = d->Text()->text();
             resumeIsDefault = d->ResumeButton()->isDefault();
             discardIsDefault = d->DiscardButton()->isDefault();
             // Armed before Show is pressed. It reads the stored view's state, exports through the
             // options dialog and closes the view, after which the offer returns.
             test::WhenModal<ui::CSMS_Sending>([&](ui::CSMS_Sending *view) {
                 viewReadOnly = view->IsStoredView();
                 stopEnabled = view->Ui().stop->isEnabled();
                 exportShown = view->Ui().exportButton->isVisible();
                 viewRows = view->Model().rowCount();
                 inFlightStatus = view->SendJob().List().Rows()[3].Status;
                 // Accepts the export options as they stand.
                 test::WhenModal<ui::CStatus_Export_Opt>([](ui::CStatus_Export_Opt *choice) { choice->OkButton()->click(); });
                 QTest::mouseClick(view->Ui().exportButton, Qt::LeftButton);
                 view->close();
             });
             QTest::mouseClick(d->ShowButton(), Qt::LeftButton);
         },
         [](ui::CResume_Job_Dlg *d) { QTest::mouseClick(d->LaterButton(), Qt::LeftButton); }});
    // The first offer pressed Show and the second pressed Later.
    QCOMPARE(shown, 2); // the offer came back after "Show"
    QCOMPARE(text, QStringLiteral("Job %1, started 2026-12-14 09:30, was not finished.\n\n"
                                  "Sent: 2\nRefused: 1\nUnknown (may have been sent): 1\nStill waiting: 3")
                       .arg(id));
    QVERIFY(resumeIsDefault);
    QVERIFY(!discardIsDefault);
    QVERIFY(viewReadOnly);
    QVERIFY(!stopEnabled);
    QVERIFY(exportShown);
    QCOMPARE(viewRows, 7);
    QCOMPARE(inFlightStatus, sending::EndedBeforeVerdictText()); // on its way when the process died
    QVERIFY2(f.messages.shown.contains(QStringLiteral("Message: The sending statuses have been exported successfully.")),
             qPrintable(f.messages.shown.join(QLatin1Char('\n'))));
    QString error;
    // Runs a Python script that prints each sheet row's first four cells joined by bars; a null
    // result carries the error.
    const QString read = test::RunPython(
        QStringLiteral("import sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                       "for row in ws.iter_rows(values_only=True): print('|'.join(str(c) for c in row[:4]))\n"),
        {f.files.saveAnswer}, &error);
    QVERIFY2(!read.isNull(), qPrintable(error));
    const QStringList lines = read.trimmed().split(QLatin1Char('\n'));
    // One header line plus the seven rows.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("Number|Message|Current Status|Status"));
    QVERIFY2(lines[1].startsWith(Number(0) + QStringLiteral("|Hello 0|")), qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("|Message sent successfully.")), qPrintable(lines[1]));
    QVERIFY2(lines[4].endsWith(QLatin1Char('|') + sending::EndedBeforeVerdictText()), qPrintable(lines[4]));
    // "Later" leaves it: offered again at the next start.
    auto again = sending::CSqliteJobStore::Open(f.paths.JobStore(), nullptr);
    // Later changes nothing, so a newly opened store still finds the offer.
    QVERIFY(sending::FindResumeOffer(*again, nullptr).has_value());
}

void ResumeJobTest::discardIsAskedAndThenNoLongerOffered()
{
    CResumeFixture f(1);
    // One row sent and one still waiting.
    const qint64 id = f.LeftJob({JobRowState::Sent, JobRowState::Waiting});
    QVERIFY(id > 0);
    // The first discard question is answered No and the second Yes.
    f.main.messages.answers = {app::MessageAnswer::No, app::MessageAnswer::Yes};
    // From the keyboard (Tab to it, Enter: that button, not the default), then with the mouse.
    bool focused = false;
    const auto discardByKey = [&focused](ui::CResume_Job_Dlg *d) {
        d->activateWindow();
        QTest::qWaitForWindowActive(d, 5000);
        d->DiscardButton()->setFocus();
        // Records whether Discard really took the focus, since Return goes to the focused button
        // only then.
        focused = QApplication::focusWidget() == d->DiscardButton();
        if (focused)
            QTest::keyClick(d, Qt::Key_Return);
        else
            QTest::mouseClick(d->DiscardButton(), Qt::LeftButton); // fails below, without hanging
    };
    const auto discard = [](ui::CResume_Job_Dlg *d) { QTest::mouseClick(d->DiscardButton(), Qt::LeftButton); };
    // The first offer is answered No and offered again; the second is answered Yes and the job is
    // discarded.
    QCOMPARE(RunOffer(*f.main.window, {discardByKey, discard}), 2); // No: offered again; Yes: discarded
    QVERIFY2(focused, "Discard did not take the focus");
    QCOMPARE(f.main.messages.questions.size(), 2);
    QCOMPARE(f.main.messages.questions[0].text, QString::fromLatin1(sending::kDiscardJobQuestion));
    // DefaultOf gives the default recorded for that question, here No.
    QCOMPARE(f.main.messages.DefaultOf(QString::fromLatin1(sending::kDiscardJobQuestion)), app::MessageAnswer::No);
    // Kept as history, no longer offered, nothing sent.
    QCOMPARE(f.Store()->LoadJob(id, nullptr)->state, sending::JobState::Discarded);
    QCOMPARE(f.Store()->LoadRows(id, nullptr).size(), std::size_t(2));
    // A discarded job is not offered again.
    QCOMPARE(RunOffer(*f.main.window, {[](ui::CResume_Job_Dlg *d) { d->LaterButton()->click(); }}), 0);
    QVERIFY(f.Accepted().empty());
}

void ResumeJobTest::resumeWithoutDevicesSaysSo()
{
    CResumeFixture f(1);
    const qint64 id = f.LeftJob({JobRowState::Waiting});
    QVERIFY(id > 0);
    // The connection wizard opens for the choice, as Send's message says; closed without one.
    bool wizardShown = false;
    // Waits for the scan so the wizard is not rejected mid-scan, then closes it without a choice.
    test::WhenModal<ui::CPhone_List_Dlg>([&wizardShown](ui::CPhone_List_Dlg *wizard) {
        wizardShown = true;
        QTest::qWaitFor([&] { return !wizard->IsScanning(); }, 30000);
        wizard->reject();
    });
    QCOMPARE(RunOffer(*f.main.window, {[](ui::CResume_Job_Dlg *d) { QTest::mouseClick(d->ResumeButton(), Qt::LeftButton); }}),
             1);
    // The first message shown is the no-device text.
    QCOMPARE(f.main.messages.shown.value(0), test::Msg(sending::kNoDeviceText));
    QVERIFY(wizardShown);
    QVERIFY(!f.main.window->SendingWindow());
    // Still unfinished, still offered.
    QCOMPARE(f.Store()->LoadJob(id, nullptr)->state, sending::JobState::Running);
    QVERIFY(f.Accepted().empty());
}

void ResumeJobTest::resumeSendsOnlyTheRowsStillWaiting()
{
    CResumeFixture f(2);
    // Shows the simulator's error if the ports could not be set up.
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    // 0-1 sent, 2 on its way when the process died (unknown), 3-5 waiting.
    const qint64 id = f.LeftJob({JobRowState::Sent, JobRowState::Sent, JobRowState::HandedOver, JobRowState::Waiting,
                                 JobRowState::Waiting, JobRowState::Waiting});
    QVERIFY(id > 0);
    QVERIFY(f.ChooseDevices());
    // Left unticked, so a row whose fate is unknown is not sent again.
    QVERIFY(!f.main.Ui().resendUnknown->isChecked());
    QCOMPARE(RunOffer(*f.main.window, {[](ui::CResume_Job_Dlg *d) { QTest::mouseClick(d->ResumeButton(), Qt::LeftButton); }}),
             1);
    ui::CSMS_Sending *window = f.main.window->SendingWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, 60000));
    const std::map<QString, int> accepted = f.Accepted();
    // Only rows 3 to 5 reach a modem, once each.
    QCOMPARE(accepted, (std::map<QString, int>{{Number(3), 1}, {Number(4), 1}, {Number(5), 1}}));
    const auto states = f.StoredStates(id);
    // Row 2 ends Unknown instead of being resent.
    QCOMPARE(states.at(Number(2)), JobRowState::Unknown);
    for (int i : {0, 1, 3, 4, 5})
        QCOMPARE(states.at(Number(i)), JobRowState::Sent);
    QCOMPARE(f.Store()->LoadJob(id, nullptr)->state, sending::JobState::Finished);
    // Once the job is done this button closes the window.
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton); // "Close"
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

void ResumeJobTest::jobOfAKilledCommandLineIsResumedInTheWindow()
{
    CResumeFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    // A verdict takes a moment, so the kill finds the job under way.
    sim::SimFaults slow;
    // Each submission takes 20 ms on both modems, so 80 rows take long enough for a kill to land
    // mid-job.
    slow.submitLatencyMs = 20;
    for (std::size_t i = 0; i < 2; ++i)
        f.ports.Server(i).SetFaults(slow);
    const int rows = 80;
    QTemporaryDir work;
    QFile list(work.filePath(QStringLiteral("list.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The list file holds one number per line.
    for (int i = 0; i < rows; ++i)
        list.write((Number(i) + QLatin1Char('\n')).toUtf8());
    list.close();

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // VELMO_HOME points the process at the fixture's home, and VELMO_COM_MAP maps the two COM
    // names to the simulators' device paths.
    env.insert(QStringLiteral("VELMO_HOME"), f.main.home.path());
    env.insert(QStringLiteral("VELMO_COM_MAP"), QStringLiteral("COM400=%1;COM401=%2")
                                                    .arg(f.ports.Server(0).DevicePath(), f.ports.Server(1).DevicePath()));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(VELMO_CLI_PATH),
              {QStringLiteral("send-list"), QStringLiteral("--devices"), QStringLiteral("COM400,COM401"),
               QStringLiteral("--fast"), QStringLiteral("--list"), list.fileName(), QStringLiteral("--message"),
               QStringLiteral("Hello from the job"), QStringLiteral("--save-sent-items")});
    QVERIFY(cli.waitForStarted(10000));
    const auto acceptedCount = [&] {
        int count = 0;
        for (const auto &[number, times] : f.Accepted())
            count += times;
        return count;
    };
    // Waits until 10 submissions have been accepted or the process has ended; on a timeout its
    // stderr is shown.
    QVERIFY2(QTest::qWaitFor([&] { return acceptedCount() >= 10 || cli.state() == QProcess::NotRunning; }, 60000),
             cli.readAllStandardError().constData());
    // A process that already ended would leave nothing to resume.
    QVERIFY2(cli.state() == QProcess::Running, "the job ended before it could be killed");
    cli.kill(); // SIGKILL
    QVERIFY(cli.waitForFinished(10000));
    // A killed process reports a crash exit.
    QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    // Faults are cleared so the resumed run is not slowed.
    for (std::size_t i = 0; i < 2; ++i)
        f.ports.Server(i).SetFaults(sim::SimFaults{});

    QVERIFY(f.ChooseDevices());
    QString offered;
    QCOMPARE(RunOffer(*f.main.window, {[&](ui::CResume_Job_Dlg *d) {
                          offered = d->Text()->text();
                          QTest::mouseClick(d->ResumeButton(), Qt::LeftButton);
                      }}),
             1);
    QVERIFY2(offered.contains(QStringLiteral("was not finished")), qPrintable(offered));
    ui::CSMS_Sending *window = f.main.window->SendingWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, 60000));

    // By the simulators' own records: each number accepted exactly once,
    // except the rows the job reports unknown (on their way at the kill).
    const std::vector<sending::JobListing> jobs = f.Store()->ListJobs(nullptr);
    // Only the killed run's job is in the store.
    QCOMPARE(jobs.size(), std::size_t(1));
    QCOMPARE(jobs[0].header.state, sending::JobState::Finished);
    const auto states = f.StoredStates(jobs[0].header.id);
    const auto accepted = f.Accepted();
    int unknown = 0;
    for (int i = 0; i < rows; ++i) {
        const QString number = Number(i);
        const JobRowState state = states.at(number);
        // A number never accepted counts 0 times.
        const int times = accepted.count(number) ? accepted.at(number) : 0;
        if (state == JobRowState::Unknown) {
            ++unknown;
            // An unknown row may have been accepted before the kill but never twice.
            QVERIFY2(times <= 1, qPrintable(number));
        } else {
            QCOMPARE(state, JobRowState::Sent);
            // Every other row is Sent and accepted exactly once: none lost and none duplicated.
            QVERIFY2(times == 1, qPrintable(QStringLiteral("%1 accepted %2 times").arg(number).arg(times)));
        }
    }
    // Each of the two devices can have at most one row in flight.
    QVERIFY2(unknown <= 2, "more than one row per device was on its way at the kill");
    QCOMPARE(accepted.size() <= std::size_t(rows), true);
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
}

void ResumeJobTest::dueJobStartsByItselfAndWaitsForItsHours()
{
    CResumeFixture f(2);
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    // The window's clock is the test's; a minute of the job's clock is 60 ms.
    auto now = std::make_shared<std::atomic<qint64>>(QDateTime(QDate(2026, 12, 14), QTime(6, 0)).toMSecsSinceEpoch());
    // The window reads the test's atomic time, so storing a new value moves its clock; the shared
    // pointer keeps the value alive inside the clock.
    f.main.state->SetLocalClock([now] { return QDateTime::fromMSecsSinceEpoch(now->load()); });
    f.main.state->SetJobClock(sending::CJobClock(0.001));
    sending::JobSchedule schedule;
    // A start time earlier than the clock's current time makes the job due at once.
    schedule.startAt = QDateTime(QDate(2026, 12, 14), QTime(5, 30)); // due
    QVERIFY(sending::ParseAllowedHours(QStringLiteral("08:00-21:00"), schedule, nullptr));
    sending::JobHeader header;
    header.created = QDateTime(QDate(2026, 12, 13), QTime(18, 0));
    header.origin = QStringLiteral("velmo-cli");
    // Saved as a scheduled job made by the command line, so housekeeping starts it and no offer is
    // made.
    header.state = sending::JobState::Scheduled;
    // The schedule is kept in the header's options.
    sending::StoreSchedule(schedule, header.options);
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({Number(i), QStringLiteral("Good morning %1").arg(i)});
    const qint64 id = f.Store()->CreateJob(header, rows, nullptr).value_or(0);
    QVERIFY(id > 0);
    QVERIFY(f.ChooseDevices());

    // Housekeeping finds the due job and opens the sending window for it.
    f.main.window->StartJobHousekeeping();
    QVERIFY(QTest::qWaitFor([&] { return f.main.window->SendingWindow() != nullptr; }, 30000));
    ui::CSMS_Sending *window = f.main.window->SendingWindow();
    // Before 08:00 it waits, says why and when it goes on, and sends nothing.
    const QString waiting = QStringLiteral("Outside the allowed hours (08:00-21:00): sending goes on at 08:00.");
    // Waits for the pause text, showing it as it stands on a timeout.
    QVERIFY2(QTest::qWaitFor([&] { return window->Ui().pauseText->text() == waiting; }, 30000),
             qPrintable(window->Ui().pauseText->text()));
    QVERIFY(window->Ui().pauseText->isVisible());
    QVERIFY(f.Accepted().empty());
    // Started jobs are marked Running even while they wait.
    QCOMPARE(f.Store()->LoadJob(id, nullptr)->state, sending::JobState::Running);

    // Moving the clock to 08:00 opens the allowed hours, and sending resumes.
    now->store(QDateTime(QDate(2026, 12, 14), QTime(8, 0)).toMSecsSinceEpoch());
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, 60000));
    std::map<QString, int> expected;
    for (int i = 0; i < 5; ++i)
        expected[Number(i)] = 1;
    // Each of the five numbers is accepted once.
    QCOMPARE(f.Accepted(), expected);
    QCOMPARE(f.Store()->LoadJob(id, nullptr)->state, sending::JobState::Finished);
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.main.window->SendingWindow(); }, 5000));
    // Done: not started again.
    QVERIFY(sending::DueJobs(*f.Store(), QDateTime::fromMSecsSinceEpoch(now->load()), nullptr).empty());
}

// QTEST_MAIN runs the slots; the moc include is needed for the Q_OBJECT class declared in this
// .cpp file.
QTEST_MAIN(ResumeJobTest)
#include "ResumeJobTest.moc"
