// Sending as a careful user meets it, on simulated modems with the real
// message boxes: the questions "Send" asks, answered from the keyboard
// (Enter never overwrites the rows' own messages nor sends blank ones, and a
// question closed with Escape is asked again at the next Send), and the
// figures of the sending window for rows no modem handled, and the last look
// before a job ("Ready to Send") and the list of lines an import refused,
// whose screenshots the manual shows.

#include "records/ExclusionLists.h"
#include "sending/StartChecks.h"
#include "sending/StatusList.h"
#include "support/SimPorts.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CPhone_List_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "support/TestSupport.h"
#include "ui/CAdd_Paste_Numbers_Dlg.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CRefused_Lines_Dlg.h"
#include "ui/CSend_Confirm_Dlg.h"
#include "ui/CSend_Msg_Info.h"
#include "ui/QtMessageService.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace velmo;

namespace {

// One simulated modem, the main window over it with the real message boxes,
// the device chosen through the connection wizard.
struct CBoxesFixture {
    // Drives the main window through real message boxes and modal dialogs, answering each one from
    // a test::WhenModal handler that is registered before the click that opens it. CBoxesFixture
    // owns one simulated phone and a window fixture whose own window is hidden. It also builds a
    // second main window over a QtMessageService, so that questions appear as real boxes, and this
    // window shares the fixture's state, files, processes and fonts. ChooseDevice runs before the
    // tests that press Send, so that the window has a device. Each test then fills rows, presses
    // Send or an import button, and checks the rows, whether a sending window exists and what the
    // simulated modem received.
    test::CSimPorts ports{{test::Phone("Sim Modem", "356938035643809")}};
    // Supplies the shared state, the files and processes services, the recording message service
    // used by the wizard, and a main window that the constructor hides.
    test::CWindowFixture main{ports.Map(), modem::Pacing::ForTests(60)};
    // Shows real QMessageBox questions; it gets its parent only after the window exists, because
    // the window takes it at construction.
    ui::CQtMessageService boxes;
    // The window under test; it is built over the real boxes instead of over the fixture's
    // recording message service.
    std::unique_ptr<ui::CKAVRI_VelmoDlg> window;

    CBoxesFixture()
    {
        // The window takes the fixture's state, so a device chosen through a wizard that works on
        // the same state is the device this window sends with.
        window = std::make_unique<ui::CKAVRI_VelmoDlg>(*main.state, boxes, main.files, main.processes, main.fonts);
        boxes.SetParent(window.get());
        // Only the window over the real boxes stays on screen; activating it gives it the focus
        // for the keyboard answers below.
        main.window->hide();
        window->show();
        window->activateWindow();
    }
    bool ChooseDevice()
    {
        // The wizard reports through the fixture's recording service, not through the real boxes,
        // so its scan messages open no box that would wait for a key.
        ui::CPhone_List_Dlg wizard(*main.state, main.messages, main.files, main.processes, false);
        devices::ScanRequest request;
        // Both scan roots point at an empty folder, so the scan gets nothing from the host's own
        // device folders.
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        wizard.SetScanRequest(request);
        wizard.show();
        wizard.StartScan();
        // qWaitFor keeps events flowing while the scan runs; a scan still busy after 30 s, or a
        // refused Confirm, makes the caller's QVERIFY fail.
        if (!QTest::qWaitFor([&] { return !wizard.IsScanning(); }, 30000) || !wizard.Confirm())
            return false;
        // The wizard's result goes to the window under test, not to the hidden fixture window.
        window->ApplyDeviceSelection(wizard.Result());
        return true;
    }
    // Each row becomes "number|message", so a whole list is checked with one QCOMPARE.
    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < window->RecipientList().RowCount(); ++i)
            rows << window->RecipientList().GetRow(i).Number + QLatin1Char('|')
                        + window->RecipientList().GetRow(i).Message;
        return rows;
    }
    // Presses Send; `key` answers the composer question if it is asked.
    bool SendAnswering(Qt::Key key)
    {
        // Stays false when no CSend_Msg_Info opens, so the caller can tell that the question was
        // never asked.
        bool asked = false;
        // Registered before the click: the question is modal, and the click does not return until
        // it closes.
        test::WhenModal<ui::CSend_Msg_Info>([&asked, key](ui::CSend_Msg_Info *info) {
            asked = true;
            QTest::keyClick(info, key);
            // If the key left the question open, it is rejected so that the click returns; the
            // test's own checks then show what the key did.
            if (info->isVisible())
                info->reject();
        });
        QTest::mouseClick(window->Ui().send, Qt::LeftButton);
        // True only if the composer question appeared during this one click.
        return asked;
    }
};

} // namespace

class CarefulUserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterOnTheComposerQuestionKeepsPersonalisedMessages();
    void enterOnTheBlankMessageQuestionSendsNothing();
    void rowsNoModemHandledSaySo();
    void lastLookSaysWhatWillHappen();
    void refusedLinesAreListedWithTheirReasons();
    void refusedLinesOfATextFileKeepTheirLineInTheFile();
    void mainWindowFitsASmallScreen();
};

// Two rows carry their own messages while the composer holds a different text, and that difference
// is what makes Send ask. Enter takes the question's default, and afterwards both rows must be
// unchanged and no job may have started. Escape, pressed twice, must bring the question back each
// time rather than be remembered.
void CarefulUserTest::enterOnTheComposerQuestionKeepsPersonalisedMessages()
{
    CBoxesFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevice());
    const QStringList personal{QStringLiteral("+447700900001|Dear Ann, your table is at 8"),
                               QStringLiteral("+447700900002|Dear Bob, your table is at 9")};
    f.window->RecipientList().AppendRows({{QStringLiteral("+447700900001"), QStringLiteral("Dear Ann, your table is at 8")},
                                         {QStringLiteral("+447700900002"), QStringLiteral("Dear Bob, your table is at 9")}});
    f.window->Ui().composer->setPlainText(QStringLiteral("Hello all"));

    // Enter: nothing is overwritten and nothing is sent.
    QVERIFY(f.SendAnswering(Qt::Key_Return));
    // The rows still hold their own texts, so the composer text was not written over them.
    QCOMPARE(f.Rows(), personal);
    // A null sending window means that Send started no job.
    QVERIFY(!f.window->SendingWindow());
    // Escape, twice: the question comes back every time, and still nothing changes.
    QVERIFY(f.SendAnswering(Qt::Key_Escape));
    // The second Escape shows that a question closed with Escape is asked again at the next Send.
    QVERIFY(f.SendAnswering(Qt::Key_Escape));
    QCOMPARE(f.Rows(), personal);
    QVERIFY(!f.window->SendingWindow());
    // The simulated modem received nothing.
    QVERIFY(f.ports.Server(0).Submissions().isEmpty());
}

// A single row with an empty message and an empty composer meets the blank-message question, which
// is asked in a real QMessageBox. Enter takes the default button, which must be the one that sends
// nothing.
void CarefulUserTest::enterOnTheBlankMessageQuestionSendsNothing()
{
    CBoxesFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevice());
    f.window->RecipientList().AppendRows({{QStringLiteral("+447700900001"), QString()}});
    QString asked;
    // The text is read before the key closes the box, because the box is gone once the click
    // returns.
    test::WhenModal<QMessageBox>([&asked](QMessageBox *box) {
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(f.window->Ui().send, Qt::LeftButton);
    // The asked text must be exactly the shared constant, which ties this box to the question the
    // start checks define.
    QCOMPARE(asked, QString::fromUtf8(sending::kBlankMessageQuestion));
    QVERIFY(!f.window->SendingWindow());
    QVERIFY(f.ports.Server(0).Submissions().isEmpty());
}

// An exclusion list holding the second number is saved and put in force, and both the duplicate
// and the exclusion options are switched on. Of three rows, the first must be sent, the second
// must be excluded and the third, a repeat of the first number, must be skipped as a duplicate.
// Only one submission may reach the modem.
void CarefulUserTest::rowsNoModemHandledSaySo()
{
    CBoxesFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QString error;
    // The store uses the fixture's paths and the state's store locks, so it writes the lists that
    // the window reads.
    records::CExclusionStore store(f.main.paths, f.main.state->StoreLocks());
    QVERIFY(store.SaveNewList(QStringLiteral("Opted out"), {QStringLiteral("+447700900002")}, &error));
    // The list is saved first and then marked in force; the send consults the lists in force when
    // useExclusion is on.
    QVERIFY(store.WriteInForce({QStringLiteral("Opted out")}, &error));
    QVERIFY(f.ChooseDevice());
    const auto &ui = f.window->Ui();
    // Both options are on so that the second and third rows are held back for different reasons.
    ui.skipDuplicates->setChecked(true);
    ui.useExclusion->setChecked(true);
    f.window->RecipientList().AppendRows({{QStringLiteral("+447700900001"), QStringLiteral("a")},
                                         {QStringLiteral("+447700900002"), QStringLiteral("b")},
                                         {QStringLiteral("+447700900001"), QStringLiteral("c")}});
    // The "Ready to Send" confirmation is answered with its Send button.
    test::WhenModal<ui::CSend_Confirm_Dlg>([](ui::CSend_Confirm_Dlg *confirm) {
        QTest::mouseClick(confirm->SendButton(), Qt::LeftButton);
    });
    QTest::mouseClick(ui.send, Qt::LeftButton);
    ui::CSMS_Sending *window = f.window->SendingWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, 30000));
    const sending::StatusList &rows = window->SendJob().List();
    // Only the prefix is compared, because the status goes on with text after the port name.
    QVERIFY(rows.Cell(0, sending::kCurrentStatusColumn).startsWith(QLatin1String("Done (COM400")));
    QCOMPARE(rows.Cell(1, sending::kCurrentStatusColumn), QStringLiteral("Not sent (excluded)"));
    QCOMPARE(rows.Cell(2, sending::kCurrentStatusColumn), QStringLiteral("Not sent (duplicate)"));
    // One submission: the excluded row and the duplicate never reached the modem.
    QCOMPARE(f.ports.Server(0).Submissions().size(), qsizetype(1));
    // After the job has finished, this button closes the window, and the wait checks that the main
    // window no longer holds a sending window.
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton); // "Close"
    QVERIFY(QTest::qWaitFor([&] { return !f.window->SendingWindow(); }, 5000));
}

// Walks through three openings of the "Ready to Send" confirmation over the same three rows. The
// first opening checks its figures, the lost-character warning and the default button, then turns
// Unicode on and escapes. The second opening types a cancel-above size and checks that Enter
// cancels. The third opening finds that size kept and sends.
void CarefulUserTest::lastLookSaysWhatWillHappen()
{
    CBoxesFixture f;
    QVERIFY2(f.ports.ok(), qPrintable(f.ports.error()));
    QVERIFY(f.ChooseDevice());
    const auto &ui = f.window->Ui();
    // Unicode is off at the start, so the accented row loses characters and the warning appears.
    QVERIFY(!ui.unicode->isChecked());
    // Parts without Unicode: 1 + 1 + 1 = 3. With Unicode the 100-character row needs two parts, so
    // the count becomes 1 + 2 + 1 = 4, as the two summaries below expect.
    f.window->RecipientList().AppendRows(
        {{QStringLiteral("+447700900001"), QString::fromUtf8("Zażółć gęślą jaźń")},
         {QStringLiteral("+447700900002"), QString(100, QLatin1Char('a'))}, // one part, two in Unicode
         {QStringLiteral("+447700900003"), QStringLiteral("Plain text")}});

    // Escape after turning Unicode on: nothing is sent, and Unicode stays on.
    struct Seen {
        // Filled inside the handler, because the dialog is gone by the time the click on Send
        // returns.
        QString summary, lost, summaryWithUnicode, title;
        // The starting values make the checks fail if the handler never ran: sendIsDefault starts
        // false and lostShownWithUnicode starts true.
        bool sendIsDefault = false, lostShownWithUnicode = true;
    } seen;
    test::WhenModal<ui::CSend_Confirm_Dlg>([&seen](ui::CSend_Confirm_Dlg *confirm) {
        seen.title = confirm->windowTitle();
        seen.summary = confirm->SummaryLabel()->text();
        // Empty when the label is hidden, so comparing this text also checks that the warning was
        // visible.
        seen.lost = confirm->LostLabel()->isVisible() ? confirm->LostLabel()->text() : QString();
        // Send must be the default and Cancel must not be, so that Enter sends.
        seen.sendIsDefault = confirm->SendButton()->isDefault() && !confirm->CancelButton()->isDefault();
        const QImage shot = confirm->grab().toImage();
        // A failed save only skips the log line and does not fail the test; the manual uses this
        // screenshot.
        if (shot.save(QDir::current().filePath(QStringLiteral("send_confirmation.png"))))
            qInfo("screenshot: send_confirmation.png");
        // Turning Unicode on inside the dialog recounts the parts and hides the warning; the check
        // on ui.unicode shows that the choice reaches the main window even though the dialog then
        // escapes.
        QTest::mouseClick(confirm->UnicodeButton(), Qt::LeftButton);
        seen.summaryWithUnicode = confirm->SummaryLabel()->text();
        seen.lostShownWithUnicode = confirm->LostLabel()->isVisible();
        // Escape rejects the dialog, so no job starts.
        QTest::keyClick(confirm, Qt::Key_Escape);
    });
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QCOMPARE(seen.title, QStringLiteral("Ready to Send"));
    QCOMPARE(seen.summary, QStringLiteral("3 messages, 3 message parts, on 1 device."));
    QCOMPARE(seen.lost, QString::fromUtf8("ż, ó, ł, ć, ę, ś, ą, ź, ń cannot be sent without Unicode: they would arrive as "
                                          "other characters."));
    QVERIFY(seen.sendIsDefault); // a short list: Enter sends
    QCOMPARE(seen.summaryWithUnicode, QStringLiteral("3 messages, 4 message parts, on 1 device."));
    QVERIFY(!seen.lostShownWithUnicode);
    QVERIFY(ui.unicode->isChecked());
    QVERIFY(!f.window->SendingWindow());

    // Above the size the user sets, Enter cancels.
    bool cancelWasDefault = false;
    bool closedByEnter = false;
    test::WhenModal<ui::CSend_Confirm_Dlg>([&](ui::CSend_Confirm_Dlg *confirm) {
        // Typed into the box, then Enter there.
        QSpinBox *box = confirm->CancelAboveBox();
        box->setFocus();
        // Selecting everything first makes the typed "2" replace the old value instead of adding
        // to it.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("2"));
        // The default button is read after typing and before Enter, because Enter closes the
        // dialog.
        cancelWasDefault = confirm->CancelButton()->isDefault() && !confirm->SendButton()->isDefault();
        QTest::keyClick(box, Qt::Key_Return);
        // If Enter did not close the dialog, it is rejected so that the click returns, and
        // closedByEnter stays false.
        closedByEnter = !confirm->isVisible();
        if (confirm->isVisible())
            confirm->reject();
    });
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QVERIFY(cancelWasDefault);
    QVERIFY(closedByEnter);
    QVERIFY(!f.window->SendingWindow());
    QVERIFY(f.ports.Server(0).Submissions().isEmpty());

    // The size is kept; Send sends.
    int keptLimit = -1;
    test::WhenModal<ui::CSend_Confirm_Dlg>([&keptLimit](ui::CSend_Confirm_Dlg *confirm) {
        keptLimit = confirm->CancelAboveBox()->value();
        QTest::mouseClick(confirm->SendButton(), Qt::LeftButton);
    });
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QCOMPARE(keptLimit, 2);
    ui::CSMS_Sending *window = f.window->SendingWindow();
    QVERIFY(window);
    // The job must finish before its window is closed, and the wait afterwards confirms that it is
    // gone.
    QVERIFY(QTest::qWaitFor([&] { return window->JobFinished(); }, 30000));
    QTest::mouseClick(window->Ui().stop, Qt::LeftButton); // "Close"
    QVERIFY(QTest::qWaitFor([&] { return !f.window->SendingWindow(); }, 5000));
}

// Works on a window fixture without modems. It pastes four lines of which two are refused, checks
// the import summary and opens the refused-lines list. It then checks the list's heading, columns
// and rows, exports the list and reads the exported file back.
void CarefulUserTest::refusedLinesAreListedWithTheirReasons()
{
    test::CWindowFixture f;
    const auto &ui = f.Ui();
    ui.skipDuplicates->setChecked(true);
    // The list starts with one row, so the pasted "111" counts as a duplicate while skipDuplicates
    // is on.
    f.Fill({QStringLiteral("111|")});
    // The button stays hidden until an import has refused something.
    QVERIFY(!ui.showRefused->isVisible());
    // Line 2 holds two numbers; line 3 is no number; line 4 is already listed.
    test::WhenModal<ui::CAdd_Paste_Numbers_Dlg>([](ui::CAdd_Paste_Numbers_Dlg *dialog) {
        auto *field = dialog->findChild<QPlainTextEdit *>();
        // "302, 303" yields two rows, so three rows are added; "22a2" is invalid and "111" is a
        // duplicate, which gives the summary checked below.
        field->setPlainText(QStringLiteral("222\n302, 303\n22a2\n111\n"));
        // The OK button is found by its caption, because the dialog offers no accessor for it.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(ui.addOrPaste, Qt::LeftButton);
    // The pasted rows take the first three places, ahead of the row already in the list.
    QCOMPARE(f.Rows().mid(0, 3), (QStringList{"222|", "302|", "303|"}));
    QCOMPARE(ui.importStatus->text(), QStringLiteral("Import: 3 rows added, 2 refused (1 invalid, 1 duplicate)."));
    QVERIFY(ui.showRefused->isVisible());

    QStringList rows;
    QString heading;
    QString exported;
    // The path has no extension; the export adds ".txt", as the read further down shows.
    const QString target = f.home.filePath(QStringLiteral("refused"));
    // The fake files service returns this path as the user's choice in the save dialog.
    f.files.saveAnswer = target;
    test::WhenModal<ui::CRefused_Lines_Dlg>([&](ui::CRefused_Lines_Dlg *dialog) {
        heading = dialog->Heading()->text();
        const QTableWidget *table = dialog->Table();
        QStringList columns;
        for (int c = 0; c < table->columnCount(); ++c)
            columns << table->horizontalHeaderItem(c)->text();
        rows << columns.join(QLatin1Char('|'));
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + QLatin1Char('|') + table->item(r, 1)->text() + QLatin1Char('|')
                        + table->item(r, 2)->text();
        const QImage shot = dialog->grab().toImage();
        if (shot.save(QDir::current().filePath(QStringLiteral("refused_lines.png"))))
            qInfo("screenshot: refused_lines.png");
        // The export runs inside the dialog; its message is checked after the dialog has closed.
        QTest::mouseClick(dialog->ExportButton(), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(ui.showRefused, Qt::LeftButton);
    QCOMPARE(heading, QStringLiteral("2 lines were refused."));
    QCOMPARE(rows, (QStringList{"Line|Text|Reason", "3|22a2|invalid", "4|111|duplicate"}));
    QCOMPARE(f.messages.shown.last(), test::Msg("The refused lines have been exported."));
    const QByteArray bytes = test::ReadAll(target + QStringLiteral(".txt"));
    // The file begins with the UTF-16 little-endian byte-order mark.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // The two mark bytes are skipped, and the remaining bytes are read as UTF-16 units, two bytes
    // each.
    exported = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // The export holds a header line and then one line per refused line, with tab-separated cells
    // and CRLF line ends.
    QCOMPARE(exported, QStringLiteral("Line\tText\tReason\r\n3\t22a2\tinvalid\r\n4\t111\tduplicate\r\n"));
}

// A text file's refused lines are numbered as the file's lines, not by their
// place among the numbers read; a piece that is no number is listed too.
void CarefulUserTest::refusedLinesOfATextFileKeepTheirLineInTheFile()
{
    test::CWindowFixture f;
    const auto &ui = f.Ui();
    ui.skipDuplicates->setChecked(true);
    const QString path = f.home.filePath(QStringLiteral("numbers.txt"));
    QVERIFY(test::WriteAll(path, QByteArray("Phone numbers\r\n\r\n111\r\n\r\n222, 111\r\n")));
    // The fake files service returns this path as the file the user picks.
    f.files.openAnswer = path;
    QTest::mouseClick(ui.loadContacts, Qt::LeftButton);
    QCOMPARE(f.Rows(), (QStringList{"111|", "222|"}));
    QCOMPARE(ui.importStatus->text(), QStringLiteral("Import: 2 rows added, 2 refused (1 invalid, 1 duplicate)."));
    QStringList rows;
    test::WhenModal<ui::CRefused_Lines_Dlg>([&](ui::CRefused_Lines_Dlg *dialog) {
        const QTableWidget *table = dialog->Table();
        // Only the first header is kept, because the point here is the "Line" column.
        rows << table->horizontalHeaderItem(0)->text();
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + QLatin1Char('|') + table->item(r, 1)->text() + QLatin1Char('|')
                        + table->item(r, 2)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(ui.showRefused, Qt::LeftButton);
    QCOMPARE(rows, (QStringList{"Line", "1|Phone numbers|invalid", "5|111|duplicate"}));
}

// Checks that the main window's least size fits a small screen with a margin, at 1270 x 650 - (10,
// 20) = 1260 x 630. It then checks that the window really takes that size and that the key
// controls lie inside it.
void CarefulUserTest::mainWindowFitsASmallScreen()
{
    // A 1280x720 screen with a panel and a title bar leaves about 1270x650;
    // the window keeps a margin to that, so a taller panel or title bar does
    // not push its bottom row off the screen.
    const QSize screen(1270, 650);
    const QSize fits = screen - QSize(10, 20);
    test::CWindowFixture f;
    // The least size is logged, and the failure message prints it as well.
    const QSize least = f.window->minimumSizeHint();
    qInfo("least size: %d x %d", least.width(), least.height());
    QVERIFY2(least.width() <= fits.width() && least.height() <= fits.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    // The window takes that size, and every control of the bottom row and of
    // the options is inside it.
    f.window->show();
    f.window->resize(fits);
    // The size is read only after the window is exposed, so the resize has taken effect.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.window->size(), fits);
    const QRect inside = f.window->rect();
    // The bottom row's buttons and the option controls, which a small screen would cut off first.
    const QList<QWidget *> controls = {f.Ui().send,     f.Ui().exit,        f.Ui().fastSending, f.Ui().quota,
                                       f.Ui().clearAll, f.Ui().messageType, f.Ui().jobDatabase};
    for (QWidget *control : controls)
        QVERIFY2(inside.contains(QRect(control->mapTo(f.window.get(), QPoint(0, 0)), control->size())),
                 qPrintable(control->objectName() + QLatin1Char(' ') + control->metaObject()->className()));
    // The composer still shows a few lines, the list a few rows.
    QVERIFY(f.Ui().composer->height() >= f.Ui().composer->fontMetrics().lineSpacing() * 3);
    QVERIFY(f.Ui().list->height() >= 100);
}

// Runs every private slot in order; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(CarefulUserTest)
#include "CarefulUserTest.moc"
