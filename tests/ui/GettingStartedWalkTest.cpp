// The manual's getting-started chapter walked on the demo modems with the
// keyboard alone: Tab to a control, type, Enter, Escape. A user who answers
// every question with Enter sends nothing, overwrites no row and loses no
// device choice; the only Enter that sends is the one on "Ready to Send",
// whose text says what goes out, and the test message's own button.

#include "SimModemServer.h"
#include "support/SimLine.h"
#include "ui/CAdd_Paste_Numbers_Dlg.h"
#include "ui/CApply_Message_Dlg.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/CSelected_Device_Details_GSM.h"
#include "ui/CSend_Confirm_Dlg.h"
#include "ui/CSend_Msg_Info.h"
#include "ui/DemoModems.h"
#include "ui/QtMessageService.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

QWidget *Focus()
{
    return QApplication::focusWidget();
}

// The window in front has the keyboard, as the window manager would see to
// when a window in front of it closes (the offscreen platform does not).
QWidget *g_mainWindow = nullptr;

void KeyboardToFront()
{
    QWidget *front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : g_mainWindow;
    if (front && !front->isActiveWindow()) {
        front->activateWindow();
        QTest::qWaitFor([front] { return front->isActiveWindow(); }, 5000);
    }
}

// One key to whatever has the focus (the window in front when nothing has).
void Press(Qt::Key key)
{
    KeyboardToFront();
    QWidget *to = Focus() ? Focus() : QApplication::activeWindow();
    QVERIFY(to);
    QTest::keyClick(to, key);
}

// Tab until `target` has the focus, as a user would; false when a full round
// of the window never reaches it.
bool TabTo(QWidget *target)
{
    for (int i = 0; i < 120 && Focus() != target; ++i) {
        KeyboardToFront();
        if (Focus() == target)
            break;
        QWidget *from = Focus() ? Focus() : target->window();
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return Focus() == target;
}

// Back in `window` once the windows in front have closed; the window manager
// gives it the keyboard again (the offscreen platform has none to do it).
bool BackIn(QWidget *window, int timeoutMs = 30000)
{
    if (!QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, timeoutMs))
        return false;
    if (!window->isActiveWindow())
        window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000);
}

// The user at the keyboard while windows come and go: every message box is
// answered with Enter, unless a deliberate choice was planned for it (Tab to
// the named button, then Enter); every other window that comes up in front
// is handed to the step waiting for it. Each action runs from the event loop
// (a queued call), so a window opened by one action is seen while it runs.
class CKeyboardUser : public QObject {
public:
    struct Box {
        QString text;
        QString enterPresses; // the button Enter would press
        QString pressed;
    };
    QList<Box> boxes;

    CKeyboardUser()
    {
        m_poll.setInterval(2);
        connect(&m_poll, &QTimer::timeout, this, &CKeyboardUser::Look);
        m_poll.start();
    }
    // At the next box whose text starts with `start`, Tab to `button` and press Enter.
    void Choose(const QString &start, const QString &button) { m_choices.append({start, button}); }
    // The next window of class T is handed to `step`.
    template <class T>
    void When(std::function<void(T *)> step)
    {
        m_steps.append({&T::staticMetaObject, [step](QWidget *w) { step(static_cast<T *>(w)); }});
    }
    bool AllStepsTaken() const { return m_steps.isEmpty(); }

private:
    struct Step {
        const QMetaObject *type;
        std::function<void(QWidget *)> act;
    };
    void Look()
    {
        QWidget *front = QApplication::activeModalWidget();
        if (!front || m_seen.contains(front))
            return;
        m_seen.removeAll(QPointer<QWidget>());
        m_seen.append(front);
        QPointer<QWidget> guard(front);
        QMetaObject::invokeMethod(
            this, [this, guard] { if (guard) Act(guard); }, Qt::QueuedConnection);
    }
    void Act(QWidget *front)
    {
        if (auto *box = qobject_cast<QMessageBox *>(front)) {
            Answer(box);
            return;
        }
        for (int i = 0; i < m_steps.size(); ++i)
            if (front->inherits(m_steps[i].type->className())) {
                const Step step = m_steps.takeAt(i);
                step.act(front);
                return;
            }
    }
    void Answer(QMessageBox *box)
    {
        const auto name = [](const QAbstractButton *button) { return button->text().remove(QLatin1Char('&')); };
        Box seen{box->text(), box->defaultButton() ? name(box->defaultButton()) : QStringLiteral("(none)"), {}};
        for (int i = 0; i < m_choices.size(); ++i) {
            if (!box->text().startsWith(m_choices[i].first))
                continue;
            const QString wanted = m_choices.takeAt(i).second;
            for (QAbstractButton *button : box->buttons())
                if (name(button) == wanted)
                    TabTo(button);
            break;
        }
        auto *focused = qobject_cast<QAbstractButton *>(Focus());
        seen.pressed = focused && focused->window() == box ? name(focused) : seen.enterPresses;
        boxes.append(seen);
        QTest::keyClick(Focus() ? Focus() : box, Qt::Key_Return);
    }

    QTimer m_poll;
    QList<QPointer<QWidget>> m_seen;
    QList<QPair<QString, QString>> m_choices;
    QList<Step> m_steps;
};

struct CDemoWalk {
    platform::CComPortMap map;
    ui::CDemoModems demo;
    bool started = false;
    std::unique_ptr<test::CWindowFixture> main;
    ui::CQtMessageService boxes;
    std::unique_ptr<ui::CKAVRI_VelmoDlg> window;
    QTemporaryDir noPorts; // the system lists no port: the demo modems are all there is

    CDemoWalk()
    {
        QString error;
        started = demo.Start(map, &error);
        main = std::make_unique<test::CWindowFixture>(map, test::TestPacing());
        main->window->hide();
        // What "velmo --demo" shows: the real message boxes, the last look
        // before sending, fast sending ticked.
        window = std::make_unique<ui::CKAVRI_VelmoDlg>(*main->state, boxes, main->files, main->processes, main->fonts);
        boxes.SetParent(window.get());
        devices::ScanRequest request;
        request.sysRoot = request.devRoot = noPorts.path();
        window->SetScanRequest(request);
        window->Ui().fastSending->setChecked(true);
        window->show();
        window->activateWindow();
    }
    int Submitted() const
    {
        int count = 0;
        for (std::size_t i = 0; i < demo.Count(); ++i)
            count += int(demo.Modem(i).Submissions().size());
        return count;
    }
    QStringList Messages()
    {
        QStringList texts;
        for (int i = 0; i < window->RecipientList().RowCount(); ++i)
            texts << window->RecipientList().GetRow(i).Message;
        return texts;
    }
};

} // namespace

class GettingStartedWalkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void walkWithTheKeyboardAlone();
};

void GettingStartedWalkTest::walkWithTheKeyboardAlone()
{
    CDemoWalk walk;
    QVERIFY(walk.started);
    QVERIFY(QTest::qWaitForWindowActive(walk.window.get()));
    const auto &ui = walk.window->Ui();
    CKeyboardUser user;
    g_mainWindow = walk.window.get();

    // "Type a number into Enter Recipient Number and press Add (or Enter)."
    QVERIFY(TabTo(ui.number));
    for (const char *number : {"07700900001", "07700900002", "07700900003"}) {
        QTest::keyClicks(ui.number, QString::fromLatin1(number));
        Press(Qt::Key_Return);
    }
    QCOMPARE(walk.window->RecipientList().RowCount(), 3);

    // "Add or Paste numbers Manually": Escape adds nothing.
    bool pasteSeen = false;
    user.When<ui::CAdd_Paste_Numbers_Dlg>([&](ui::CAdd_Paste_Numbers_Dlg *) {
        pasteSeen = true;
        QTest::keyClicks(Focus(), QStringLiteral("07700900009"));
        Press(Qt::Key_Escape);
    });
    QVERIFY(TabTo(ui.addOrPaste));
    Press(Qt::Key_Return);
    QTRY_VERIFY(pasteSeen);
    QVERIFY(BackIn(walk.window.get()));
    QCOMPARE(walk.window->RecipientList().RowCount(), 3);

    // "Write the text in the Message Composer and press Apply this message to
    // list items." Enter on its question overwrites nothing ...
    const QString text = QStringLiteral("Hello from the demo");
    QVERIFY(TabTo(ui.composer));
    QTest::keyClicks(ui.composer, text);
    bool applySeen = false;
    user.When<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *dialog) {
        applySeen = true;
        Press(Qt::Key_Return); // OK, "all list items": then the question, answered with Enter
        if (dialog->isVisible())
            Press(Qt::Key_Escape);
    });
    QVERIFY(TabTo(ui.applyMessage));
    Press(Qt::Key_Return);
    QTRY_VERIFY(applySeen);
    QVERIFY(BackIn(walk.window.get()));
    QCOMPARE(user.boxes.size(), 1);
    QVERIFY(user.boxes[0].text.startsWith(QLatin1String("This action will copy the message of composer box")));
    QCOMPARE(user.boxes[0].pressed, QStringLiteral("No"));
    QCOMPARE(walk.Messages(), QStringList(3, QString()));

    // ... and a deliberate Yes applies it.
    applySeen = false;
    user.Choose(QStringLiteral("This action will copy"), QStringLiteral("Yes"));
    user.When<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *) {
        applySeen = true;
        Press(Qt::Key_Return);
    });
    QVERIFY(TabTo(ui.applyMessage));
    Press(Qt::Key_Return);
    QTRY_VERIFY(applySeen);
    QVERIFY(BackIn(walk.window.get()));
    QCOMPARE(walk.Messages(), QStringList(3, text));

    // "Press Mobile Phone Connection Wizard": Escape leaves no device chosen
    // and sends nothing; Enter uses the devices it found.
    for (const bool confirm : {false, true}) {
        bool wizardSeen = false;
        user.When<ui::CPhone_List_Dlg>([&](ui::CPhone_List_Dlg *wizard) {
            wizardSeen = true;
            QTRY_VERIFY_WITH_TIMEOUT(!wizard->IsScanning(), 30000);
            QCOMPARE(wizard->Ui().devices->rowCount(), 2);
            QCOMPARE(Focus() ? Focus()->window() : nullptr, wizard);
            Press(confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        QVERIFY(TabTo(ui.connectionWizard));
        Press(Qt::Key_Return);
        QTRY_VERIFY(wizardSeen);
        QVERIFY(BackIn(walk.window.get()));
        QCOMPARE(ui.deviceList->count(), confirm ? 3 : 0);
        QCOMPARE(walk.Submitted(), 0);
    }
    QCOMPARE(ui.deviceList->currentText(), QStringLiteral("All Device"));

    // "Open Selected Device Details to send a test message": Escape closes it;
    // Enter on its "Send Test Message" sends that one message, nothing else.
    bool detailsSeen = false;
    user.When<ui::CSelected_Device_Details_GSM>([&](ui::CSelected_Device_Details_GSM *details) {
        detailsSeen = true;
        QVERIFY(TabTo(details->Ui().testPhone));
        QTest::keyClicks(details->Ui().testPhone, QStringLiteral("07700900099"));
        QVERIFY(TabTo(details->Ui().sendTest));
        Press(Qt::Key_Return); // the test message, then its outcome answered with Enter
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == details; }, 30000));
        QCOMPARE(walk.Submitted(), 1);
        Press(Qt::Key_Escape);
    });
    QVERIFY(TabTo(ui.deviceDetails));
    Press(Qt::Key_Return);
    QTRY_VERIFY(detailsSeen);
    QVERIFY(BackIn(walk.window.get()));
    QCOMPARE(walk.Submitted(), 1);
    QCOMPARE(ui.deviceList->count(), 3);

    // "Press Send." The question whether the composer's text should go to the
    // rows: Enter cancels, and nothing goes out.
    bool infoSeen = false;
    user.When<ui::CSend_Msg_Info>([&](ui::CSend_Msg_Info *) {
        infoSeen = true;
        Press(Qt::Key_Return);
    });
    QVERIFY(TabTo(ui.send));
    Press(Qt::Key_Return);
    QTRY_VERIFY(infoSeen);
    QVERIFY(BackIn(walk.window.get()));
    QVERIFY(!walk.window->SendingWindow());
    QCOMPARE(walk.Submitted(), 1);
    QCOMPARE(walk.Messages(), QStringList(3, text));

    // The rows hold the text already: "Continue Anyway", chosen with Tab. Then
    // "Ready to Send": Cancel, reached with Tab, cancels; Enter on it, which
    // says what goes out, sends the three messages.
    for (const bool send : {false, true}) {
        infoSeen = false;
        if (!send)
            user.When<ui::CSend_Msg_Info>([&](ui::CSend_Msg_Info *info) {
                infoSeen = true;
                for (QPushButton *button : info->findChildren<QPushButton *>())
                    if (button->text() == QLatin1String("Continue Anyway"))
                        QVERIFY(TabTo(button));
                Press(Qt::Key_Return);
            });
        bool confirmSeen = false;
        user.When<ui::CSend_Confirm_Dlg>([&](ui::CSend_Confirm_Dlg *confirm) {
            confirmSeen = true;
            QVERIFY2(confirm->SummaryLabel()->text().contains(QLatin1String("3 messages")),
                     qPrintable(confirm->SummaryLabel()->text()));
            if (!send)
                QVERIFY(TabTo(confirm->CancelButton()));
            Press(Qt::Key_Return);
        });
        QVERIFY(TabTo(ui.send));
        Press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(confirmSeen, 30000);
        QCOMPARE(infoSeen, !send); // asked once answered, not again
        if (!send) {
            QVERIFY(BackIn(walk.window.get()));
            QVERIFY(!walk.window->SendingWindow());
            QCOMPARE(walk.Submitted(), 1);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(walk.window->SendingWindow() && walk.window->SendingWindow()->JobFinished(), 60000);
    QCOMPARE(walk.Submitted(), 1 + 3);
    QCOMPARE(walk.Messages(), QStringList(3, text)); // no row's message was changed on the way
    QVERIFY(user.AllStepsTaken());
    // Every question on the way was answered with Enter except the one Yes
    // chosen on purpose, and none of them sent or overwrote anything.
    QStringList asked;
    for (const CKeyboardUser::Box &box : user.boxes)
        asked << box.text.left(40) + QStringLiteral(" -> ") + box.pressed;
    qInfo("questions: %s", qPrintable(asked.join(QStringLiteral(" | "))));
    g_mainWindow = nullptr;
}

QTEST_MAIN(GettingStartedWalkTest)
#include "GettingStartedWalkTest.moc"
