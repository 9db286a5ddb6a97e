// A job shared with other hosts, started from the main window's Send with
// "Shared job database" set, its buttons pressed as a user does: the job is
// created in a private PostgreSQL cluster, the sending window says how to
// join it, another host (its own connection and simulated modems, in this
// process) joins, its rows appear in the window's table under its name, the
// end counts the whole job and this host's own, and Stop asks about every
// host and stops them all. A database named with a password, or one that
// cannot be reached, sends nothing.

#include "app/DataFolder.h"
#include "records/SentItems.h"
#include "sending/JobAssembly.h"
#include "sending/PgCluster.h"
#include "sending/PgJobStore.h"
#include "support/SimPorts.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/WindowFixture.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>

using namespace velmo;

namespace {

modem::Pacing SlowPacing()
{
    modem::Pacing p = modem::Pacing::ForTests(60);
    p.readDeadlineMs = std::max(p.readDeadlineMs, 6000 * modem::Pacing::kTestTimeScale);
    p.verdictTimeoutMs = std::max(p.verdictTimeoutMs, 2000 * modem::Pacing::kTestTimeScale);
    p.readyDeadlineMs = std::max(p.readyDeadlineMs, 600 * modem::Pacing::kTestTimeScale);
    return p;
}
// "Fast sending": reads end at the modem's final answer, with wide bounds.
modem::Pacing FastPacing()
{
    modem::Pacing p = modem::Pacing::Fast();
    p.quietTimeMs = p.directLineTimeoutMs = p.directWriteTimeoutMs = 300 * modem::Pacing::kTestTimeScale;
    p.readDeadlineMs = 6000 * modem::Pacing::kTestTimeScale;
    p.verdictTimeoutMs = 2000 * modem::Pacing::kTestTimeScale;
    p.readyDeadlineMs = 600 * modem::Pacing::kTestTimeScale;
    return p;
}

std::vector<sim::SimProfile> Modems(int count)
{
    std::vector<sim::SimProfile> profiles;
    for (int i = 0; i < count; ++i)
        profiles.push_back(test::Phone("Sim Modem", QByteArray::number(356938035643800LL + i).constData()));
    return profiles;
}

constexpr int kLongMs = 120000;

// For the manual: into the build folder, where the help window finds it.
void Save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString path = QDir::current().filePath(name);
    if (!image.isNull() && image.save(path))
        qInfo("screenshot: %s", qPrintable(path));
}

// Another computer working the same job: its own database connection, its
// own simulated modems (COM400 and COM401 of its own), its own data folder.
struct COtherHost {
    test::CSimPorts ports{Modems(2)};
    QTemporaryDir home;
    settings::CAppPaths paths;
    storage::CStoreLocks locks;
    std::unique_ptr<sending::CPgJobStore> store;
    settings::CMainOptions options;
    sending::CSendingState state;
    modem::CSendEnvironment environment;
    std::optional<sending::ReadyJob> ready;
    std::unique_ptr<sending::CSendJob> job;
    QString error;

    explicit COtherHost(const QString &database)
    {
        paths.applicationFolder = paths.programFolder = home.path();
        paths.dataFolder = home.path() + QStringLiteral("/VELMO_DATA");
        app::PrepareDataFolder(paths);
        store = sending::CPgJobStore::Open(database, &error);
        environment.options = &options;
        environment.stopSendingFlag = &state.StopSendingFlag;
        environment.concatReference = &state.ConcatReference;
    }
    ~COtherHost()
    {
        job.reset(); // before the share it reads
        ready.reset();
    }
    // Joins job `id` as "otherhost" with both modems and starts sending.
    bool Join(qint64 id)
    {
        if (!store || !ports.ok())
            return false;
        sending::JobRequest request;
        request.origin = QStringLiteral("test");
        request.store = store.get();
        request.paths = &paths;
        request.locks = &locks;
        request.shared = true;
        request.join = id;
        request.hostName = QStringLiteral("otherhost");
        request.sharePacing = sending::SharePacing{4000 * modem::Pacing::kTestTimeScale, 20};
        auto assembly = sending::CJobAssembly::Begin(request, options, &error);
        if (!assembly)
            return false;
        std::vector<sending::DeviceAssignment> devices;
        for (int i = 0; i < 2; ++i) {
            sending::DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = 400 + i;
            device.SmsMode = 1;
            device.DeviceLabel = QStringLiteral("COM%1 - Other Modem").arg(400 + i);
            devices.push_back(device);
        }
        assembly->OpenDevices(devices, true, &ports.Opener(), FastPacing(), false, environment);
        ready = assembly->Finish(&error);
        if (!ready)
            return false;
        job = std::make_unique<sending::CSendJob>(state, options, std::move(ready->setup));
        job->Start(ready->rows);
        return true;
    }
    std::map<QString, int> Accepted()
    {
        std::map<QString, int> accepted;
        for (std::size_t i = 0; i < 2; ++i)
            for (const sim::SimSubmission &s : ports.Server(i).Submissions())
                accepted[s.destination] += s.accepted ? 1 : 0;
        return accepted;
    }
};

// The main window over one modem of its own on COM400, chosen through the
// connection wizard, with "Fast sending" on.
struct CWindowHost {
    test::CSimPorts ports{Modems(1)};
    test::CWindowFixture main{ports.Map(), SlowPacing()};
    CWindowHost() { main.state->SetFastPacing(FastPacing()); }

    const ui::CKAVRI_VelmoDlg::Controls &Ui() const { return main.Ui(); }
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
        main.Ui().fastSending->setChecked(true);
        return true;
    }
    void AddNumbers(int count)
    {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("+4477009%1|Shared reminder").arg(10000 + i);
        main.Fill(rows);
    }
    // Types the database into the option as a user does.
    void SetDatabase(const QString &database)
    {
        main.Ui().jobDatabase->clear();
        QTest::keyClicks(main.Ui().jobDatabase, database);
    }
    ui::CSMS_Sending *PressSend()
    {
        QTest::mouseClick(Ui().send, Qt::LeftButton);
        return main.window->SendingWindow();
    }
    std::map<QString, int> Accepted()
    {
        std::map<QString, int> accepted;
        for (const sim::SimSubmission &s : ports.Server(0).Submissions())
            accepted[s.destination] += s.accepted ? 1 : 0;
        return accepted;
    }
};

// The rows of the window's table whose "Current Status" names a device of `host`.
int RowsShownFor(ui::CSMS_Sending *window, const QString &host)
{
    const QAbstractItemModel *model = window->Ui().list->model();
    int rows = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        rows += model->data(model->index(row, sending::kCurrentStatusColumn))
                        .toString()
                        .startsWith(QStringLiteral("Done (%1: COM").arg(host))
                    ? 1
                    : 0;
    return rows;
}

} // namespace

class SharedJobWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        m_cluster = std::make_unique<test::CPgCluster>();
        QVERIFY2(m_cluster->ok, qPrintable(m_cluster->error));
    }
    void cleanupTestCase() { m_cluster.reset(); }
    void aDatabaseThatCannotBeUsedSendsNothing_data();
    void aDatabaseThatCannotBeUsedSendsNothing();
    void anotherHostJoinsAndItsRowsShow();
    void stopAsksAboutEveryHostAndStopsThemAll();

private:
    std::unique_ptr<test::CPgCluster> m_cluster;
};

void SharedJobWindowTest::aDatabaseThatCannotBeUsedSendsNothing_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("shownStart");
    QTest::addColumn<bool>("focusOnDatabase");
    QTest::newRow("a password in the string")
        << QStringLiteral("host=/tmp dbname=jobs password=secret") << QStringLiteral("Message: The job database's "
                                                                                    "connection string holds a password")
        << true;
    QTest::newRow("a password in the address")
        << QStringLiteral("postgresql://velmo:secret@db.example/jobs")
        << QStringLiteral("Message: The job database's connection string holds a password") << true;
    QTest::newRow("no server there")
        << QStringLiteral("host=/nonexistent-velmo-socket-folder dbname=jobs")
        << QStringLiteral("Message: The job was not started: Cannot reach the job database") << false;
}

void SharedJobWindowTest::aDatabaseThatCannotBeUsedSendsNothing()
{
    QFETCH(QString, database);
    QFETCH(QString, shownStart);
    QFETCH(bool, focusOnDatabase);
    CWindowHost host;
    QVERIFY2(host.ports.ok(), qPrintable(host.ports.error()));
    QVERIFY(host.ChooseDevices());
    host.AddNumbers(3);
    host.SetDatabase(database);
    host.main.messages.Clear();
    QVERIFY(!host.PressSend());

    QCOMPARE(host.main.messages.shown.size(), 1);
    const QString shown = host.main.messages.shown.first();
    QVERIFY2(shown.startsWith(shownStart), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("secret")), qPrintable(shown));
    if (focusOnDatabase)
        QCOMPARE(host.main.window->focusWidget(), host.Ui().jobDatabase);
    else
        QVERIFY2(shown.contains(QStringLiteral("Nothing was sent")), qPrintable(shown));
    // Nothing went out, nothing was lost, and Send works again.
    QVERIFY(host.ports.Server(0).Submissions().isEmpty());
    QCOMPARE(host.main.List().RowCount(), 3);
    QCOMPARE(host.main.state->Sending().SendingActive.load(), false);
    QVERIFY(host.Ui().send->isEnabled());
}

void SharedJobWindowTest::anotherHostJoinsAndItsRowsShow()
{
    const QString database = m_cluster->NewDatabase();
    QVERIFY2(!database.isEmpty(), qPrintable(m_cluster->error));
    constexpr int kRows = 200;
    CWindowHost host;
    QVERIFY2(host.ports.ok(), qPrintable(host.ports.error()));
    // This host's one modem takes its time: the other host, joining once the
    // job is there, finds rows still waiting.
    sim::SimFaults slow;
    slow.submitLatencyMs = 40;
    host.ports.Server(0).SetFaults(slow);
    QVERIFY(host.ChooseDevices());
    host.AddNumbers(kRows);
    host.SetDatabase(database);
    host.main.messages.Clear();
    ui::CSMS_Sending *window = host.PressSend();
    QVERIFY2(window, qPrintable(host.main.messages.shown.join(QLatin1Char('\n'))));
    QVERIFY(window->IsShared());
    const qint64 id = window->SendJob().Setup().Share->Job();
    QVERIFY(window->Ui().sharedText->isVisible());
    QCOMPARE(window->Ui().sharedText->text(),
             QStringLiteral("Job %1 is shared: other hosts join it with velmo-cli join %1 --job-store '%2' "
                            "--devices PORT[,PORT...]")
                 .arg(id)
                 .arg(database));

    COtherHost other(database);
    QVERIFY2(other.Join(id), qPrintable(other.error));
    // The other host's rows appear in this window's table under its name.
    QVERIFY(QTest::qWaitFor([&] { return RowsShownFor(window, QStringLiteral("otherhost")) > 0; }, kLongMs));
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, kLongMs));
    QVERIFY(other.job->Wait(kLongMs));

    // Every number went out once, over the two hosts' modems together.
    std::map<QString, int> accepted = host.Accepted();
    for (const auto &[number, times] : other.Accepted())
        accepted[number] += times;
    QCOMPARE(int(accepted.size()), kRows);
    for (const auto &[number, times] : accepted)
        QCOMPARE(times, 1);
    const int own = int(host.Accepted().size());
    const int others = int(other.Accepted().size());
    QVERIFY(own > 0);
    QVERIFY(others > 0);

    // The table shows each row under the host that sent it; the end counts
    // the whole job, then this host's own.
    QCOMPARE(RowsShownFor(window, QStringLiteral("otherhost")), others);
    QCOMPARE(RowsShownFor(window, host.main.state->HostName()), own);
    QTRY_COMPARE(window->Ui().summary->text(),
                 QStringLiteral("%1 messages, %1 message parts: %1 sent, 0 failed.\n"
                                "On this host (%2), %3 messages: %3 sent, 0 failed.")
                     .arg(kRows)
                     .arg(host.main.state->HostName())
                     .arg(own));
    QCOMPARE(window->Ui().progressText->text(), QStringLiteral("%1 / %1 Message or 100.00%").arg(kRows));
    Save(window, QStringLiteral("sending_window_shared.png"));
    // Each host records what it sent, in its own sent items.
    QCOMPARE(int(records::LoadSentItems(host.main.state->StoreLocks(), host.main.paths.SentItemStore()).rows.size()),
             own);
    QCOMPARE(int(records::LoadSentItems(other.locks, other.paths.SentItemStore()).rows.size()), others);

    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !host.main.window->SendingWindow(); }, 5000));
    QCOMPARE(host.main.state->Sending().SendingActive.load(), false);
}

void SharedJobWindowTest::stopAsksAboutEveryHostAndStopsThemAll()
{
    const QString database = m_cluster->NewDatabase();
    QVERIFY2(!database.isEmpty(), qPrintable(m_cluster->error));
    constexpr int kRows = 300;
    CWindowHost host;
    QVERIFY2(host.ports.ok(), qPrintable(host.ports.error()));
    sim::SimFaults slow;
    slow.submitLatencyMs = 20;
    host.ports.Server(0).SetFaults(slow);
    QVERIFY(host.ChooseDevices());
    host.AddNumbers(kRows);
    host.SetDatabase(database);
    ui::CSMS_Sending *window = host.PressSend();
    QVERIFY2(window, qPrintable(host.main.messages.shown.join(QLatin1Char('\n'))));
    COtherHost other(database);
    for (std::size_t i = 0; i < 2; ++i)
        other.ports.Server(i).SetFaults(slow);
    QVERIFY2(other.Join(window->SendJob().Setup().Share->Job()), qPrintable(other.error));
    QVERIFY(QTest::qWaitFor([&] { return RowsShownFor(window, QStringLiteral("otherhost")) >= 2; }, kLongMs));

    // The question says every host stops; No (the default) goes on.
    host.main.messages.Clear();
    host.main.messages.answers = {app::MessageAnswer::No};
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QCOMPARE(host.main.messages.shown,
             QStringList{test::Confirm("Stop sending on every host? Messages already being sent will be finished.")});
    QCOMPARE(host.main.messages.questions.last().byDefault, app::MessageAnswer::No);
    QVERIFY(!other.job->Finished());

    host.main.messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, kLongMs));
    QVERIFY2(other.job->Wait(kLongMs), "the other host stops too");

    std::map<QString, int> accepted = host.Accepted();
    for (const auto &[number, times] : other.Accepted())
        accepted[number] += times;
    QVERIFY(int(accepted.size()) < kRows);
    for (const auto &[number, times] : accepted)
        QCOMPARE(times, 1);
    // The job is stopped for all in the database: no row waits, none is on its way.
    QString error;
    auto store = sending::CPgJobStore::Open(database, &error);
    QVERIFY2(store, qPrintable(error));
    const qint64 id = window->SendJob().Setup().Share->Job();
    const std::optional<sending::JobHeader> header = store->LoadJob(id, &error);
    QVERIFY2(header, qPrintable(error));
    QCOMPARE(header->state, sending::JobState::Stopped);
    int sent = 0, stopped = 0;
    for (const sending::JobRowRecord &row : store->LoadRows(id, &error)) {
        QVERIFY(row.state != sending::JobRowState::Waiting);
        QVERIFY(row.state != sending::JobRowState::HandedOver);
        sent += row.state == sending::JobRowState::Sent ? 1 : 0;
        stopped += row.state == sending::JobRowState::Stopped ? 1 : 0;
    }
    QCOMPARE(sent, int(accepted.size()));
    QCOMPARE(stopped, kRows - sent);
    QVERIFY(window->SendJob().Summary().stopped > 0);
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !host.main.window->SendingWindow(); }, 5000));
}

QTEST_MAIN(SharedJobWindowTest)
#include "SharedJobWindowTest.moc"
