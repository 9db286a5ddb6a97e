// The main window under the offscreen platform, driven through its buttons.

#include "app/AppState.h"
#include "platform/ProcessList.h"
#include "support/TestSupport.h"
#include "ui/CKAVRI_VelmoDlg.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

class RecordingMessages : public app::CMessageService {
public:
    app::MessageAnswer answer = app::MessageAnswer::No;
    QStringList shown;
    app::MessageAnswer Show(const QString &text, const QString &caption, app::MessageIcon,
                            app::MessageButtons) override
    {
        shown << caption + QStringLiteral(": ") + text;
        return answer;
    }
};

class NoProcesses : public platform::CProcessControl {
public:
    int kills = 0;
    std::vector<platform::ProcessInfo> List() const override { return {{7, 1, QStringLiteral("adb.exe")}}; }
    void KillTree(long) override { ++kills; }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exitAsksAndRunsTheExitRoutineOnYes();
};

void MainWindowTest::exitAsksAndRunsTheExitRoutineOnYes()
{
    QTemporaryDir home;
    app::CAppPaths paths;
    paths.applicationFolder = home.path();
    paths.dataFolder = home.path() + QStringLiteral("/VELMO_DATA");
    const auto state = app::CAppState::WithSerialPorts(paths, platform::CComPortMap());
    RecordingMessages messages;
    NoProcesses processes;
    ui::CAppFonts fonts;
    ui::CKAVRI_VelmoDlg window(*state, messages, processes, fonts);
    window.show();
    QVERIFY(test::WriteAll(home.path() + QStringLiteral("/message.txt"), "scratch"));

    // No: the program keeps running and nothing is cleaned up.
    QTest::mouseClick(window.ExitButton(), Qt::LeftButton);
    QCOMPARE(messages.shown, QStringList{QStringLiteral("Confirm: Do you want to exit from KAVRI Velmo Software?")});
    QVERIFY(window.isVisible());
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/message.txt")));
    QCOMPARE(processes.kills, 0);

    // While a list operation runs, Exit does nothing.
    window.SetListBusy(true);
    QTest::mouseClick(window.ExitButton(), Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    window.SetListBusy(false);

    // Closing the window asks the same question.
    window.close();
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(window.isVisible());

    messages.answer = app::MessageAnswer::Yes;
    QTest::mouseClick(window.ExitButton(), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), 0);
    QVERIFY(!QFile::exists(home.path() + QStringLiteral("/message.txt")));
    QCOMPARE(processes.kills, 1);
    QCOMPARE(window.DeviceLabel()->text(), QStringLiteral("No Mobile Phone Device is selected."));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
