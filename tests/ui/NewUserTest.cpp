// What a new user meets first in the main window, driven through the real
// controls: formatted numbers, the default answer of destroying questions,
// export names, what imports report, and where the list stands after them.

#include "support/TestSupport.h"
#include "ui/CAdd_Paste_Numbers_Dlg.h"
#include "ui/CApply_Message_Dlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListExport.h"
#include "ui/CListView.h"
#include "ui/QtMessageService.h"
#include "ui/WindowFixture.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace velmo;
using test::Msg;

class NewUserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { f = std::make_unique<test::CWindowFixture>(); }
    void cleanup() { f.reset(); }

    void formattedNumberIsAddedWhole();
    void tooLongNumberIsRefusedNotCut();
    void escapeThenEnterKeepsTheProgramOpen();
    void destroyingQuestionsDefaultToNo();
    void cancelledFileAfterReplaceKeepsTheList();
    void pastedNumbersReportAddedAndRefused();
    void typedWorkbookEndingDecidesTheFormat();
    void buttonsInARowKeepApartAndTheListFitsItsView();

private:
    std::unique_ptr<test::CWindowFixture> f;
};

// Add must turn the formatted number into digits with its leading plus. Traced: "+44 (0) 207 946
// 00 18" loses its spaces and parentheses and becomes "+4402079460018". The row holds that number
// with an empty message after the bar, and no message box is shown.
void NewUserTest::formattedNumberIsAddedWhole()
{
    const QString typed = QStringLiteral("+44 (0) 207 946 00 18"); // 21 characters as typed
    // keyClicks sends one key event per character, so the field's own input filtering sees the
    // text the way typing produces it.
    QTest::keyClicks(f->Ui().number, typed);
    // The field must accept every typed character; a field that cut or filtered the text would
    // hand Add a different number than the user sees.
    QCOMPARE(f->Ui().number->text(), typed);
    QTest::mouseClick(f->Ui().add, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList());
    // Rows() renders each list row as "number|message", so the trailing bar means the message cell
    // is empty.
    QCOMPARE(f->Rows(), QStringList{QStringLiteral("+4402079460018|")});
}

// A number that is too long once normalised is refused as a whole rather than shortened to fit:
// the error is shown, the field keeps the text, and the list stays empty.
void NewUserTest::tooLongNumberIsRefusedNotCut()
{
    const QString typed = QStringLiteral("+44 1234 5678 9012 3456 7890"); // 25 characters once normalised
    QTest::keyClicks(f->Ui().number, typed);
    QTest::mouseClick(f->Ui().add, Qt::LeftButton);
    // Msg builds the entry in the form the fixture's message recorder stores it, so exactly one
    // message with this text must have been shown.
    QCOMPARE(f->messages.shown, QStringList{Msg("Please enter a valid phone number.")});
    QCOMPARE(f->Ui().number->text(), typed); // kept whole for correcting
    QCOMPARE(f->List().RowCount(), 0);
}

// Uses the real CQtMessageService instead of the fixture's recorder, because only a real
// QMessageBox has a default button that Return activates.
void NewUserTest::escapeThenEnterKeepsTheProgramOpen()
{
    // The real message boxes, so Enter presses whatever button is the default.
    ui::CQtMessageService boxes;
    // The window shares the fixture's state, file, process and font services, so the fixture's
    // process double can report whether anything was killed.
    ui::CKAVRI_VelmoDlg window(*f->state, boxes, f->files, f->processes, f->fonts);
    // Gives the message service this window as the parent of the boxes it opens.
    boxes.SetParent(&window);
    window.show();
    window.activateWindow();
    QString asked;
    // The handler must be armed before Escape is pressed: the key click does not return while the
    // modal box runs its own event loop, and only the handler can close it.
    test::WhenModal<QMessageBox>([&asked](QMessageBox *box) {
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(asked, QStringLiteral("Do you want to exit from KAVRI Velmo Software?"));
    // The window still being shown, with no process killed, means Return chose the answer that
    // keeps the program running.
    QVERIFY(window.isVisible());
    QCOMPARE(f->processes.kills, 0);
}

// Each question that could destroy the user's work is answered with Return, so whatever the
// default button does is what is tested; the list must survive every time.
void NewUserTest::destroyingQuestionsDefaultToNo()
{
    ui::CQtMessageService boxes;
    ui::CKAVRI_VelmoDlg window(*f->state, boxes, f->files, f->processes, f->fonts);
    boxes.SetParent(&window);
    window.show();
    // Two rows with empty messages are put straight into the model, so the buttons below have
    // something to clear or overwrite.
    window.RecipientList().AppendRows({{QStringLiteral("111"), QString()}, {QStringLiteral("222"), QString()}});

    // Clear All and Reset: Enter on the question keeps the list.
    for (QPushButton *button : {window.Ui().clearAll, window.Ui().reset}) {
        // Reset for each button, so a button that skips its question is caught even after the
        // previous button asked one.
        bool asked = false;
        test::WhenModal<QMessageBox>([&asked](QMessageBox *box) {
            asked = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // The failure message names the button that did not ask.
        QVERIFY2(asked, qPrintable(button->text()));
        // Two rows after each press means the default answer left the list alone.
        QCOMPARE(window.RecipientList().RowCount(), 2);
    }

    // "Apply this message to list items": Enter on its question overwrites no row.
    window.RecipientList().SetMessages({0}, QStringLiteral("Dear Ann"));
    // The composer text differs from both rows' messages, so any copy into a row would show in the
    // checks below.
    window.Ui().composer->setPlainText(QStringLiteral("Hello all"));
    QString question;
    // Catches the confirmation question and answers it with its default.
    test::WhenModal<QMessageBox>([&question](QMessageBox *box) {
        question = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Armed in case the apply dialog opens. It presses OK and rejects the dialog if OK left it
    // open, so the button click below can never hang; the row checks then decide the outcome.
    test::WhenModal<ui::CApply_Message_Dlg>([](ui::CApply_Message_Dlg *dialog) {
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    });
    QTest::mouseClick(window.Ui().applyMessage, Qt::LeftButton);
    // Only the opening of the question is compared, which is enough to tell it from other
    // questions.
    QVERIFY(question.startsWith(QLatin1String("This action will copy the message of composer box")));
    // Row 0 keeps its own text and row 1 stays empty, so nothing was copied from the composer.
    QCOMPARE(window.RecipientList().GetRow(0).Message, QStringLiteral("Dear Ann"));
    QCOMPARE(window.RecipientList().GetRow(1).Message, QString());

    // The replace question of "Load Contacts From File": Enter appends, and the
    // file dialog that follows, cancelled, leaves the list whole.
    f->files.openAnswer.clear();
    // The title is captured here, since it is the replace question's title that identifies it.
    QString asked;
    test::WhenModal<QMessageBox>([&asked](QMessageBox *box) {
        asked = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // With openAnswer cleared, the fixture's file service returns no path, which is what a
    // cancelled file dialog gives.
    QTest::mouseClick(window.Ui().loadContacts, Qt::LeftButton);
    // Polled until the window is enabled again, so the load has ended before the rows are counted.
    QTRY_VERIFY(window.isEnabled());
    QCOMPARE(asked, QStringLiteral("Information"));
    QCOMPARE(window.RecipientList().RowCount(), 2);
}

// Even answering Yes to replacing the list must not clear it when no file is then chosen.
void NewUserTest::cancelledFileAfterReplaceKeepsTheList()
{
    // Fill loads rows written as "number|message"; here both rows carry messages, so losing them
    // would show.
    f->Fill({QStringLiteral("111|a"), QStringLiteral("222|b")});
    // The recorder hands out its queued answers in order, one per question asked.
    f->messages.answers = {app::MessageAnswer::Yes}; // replace
    f->files.openAnswer.clear();                     // then cancel the file dialog
    QTest::mouseClick(f->Ui().loadContacts, Qt::LeftButton);
    QTRY_VERIFY(f->window->isEnabled());
    // Both rows come back with their messages, so the list is only replaced once a file has
    // actually been read.
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("111|a"), QStringLiteral("222|b")}));
}

void NewUserTest::pastedNumbersReportAddedAndRefused()
{
    // Enough rows that the list scrolls, scrolled to the bottom.
    QStringList old;
    // The 200 old numbers run from "90" to "9199", all valid digit strings.
    for (int i = 0; i < 200; ++i)
        old << QStringLiteral("9%1|").arg(i);
    f->Fill(old);
    QScrollBar *bar = f->Ui().list->verticalScrollBar();
    // The scroll range is polled because the view may lay the rows out only after Fill returns.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // The bar must really be away from the top, or the final check for 0 would prove nothing.
    QVERIFY(bar->value() > 0);

    QString totalRows;
    QString emptyRows;
    // Reads the "Total Rows" label before and after the paste, then presses OK; the main window's
    // button click blocks until this handler closes the dialog.
    test::WhenModal<ui::CAdd_Paste_Numbers_Dlg>([&totalRows, &emptyRows](ui::CAdd_Paste_Numbers_Dlg *dialog) {
        auto *field = dialog->findChild<QPlainTextEdit *>();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Total Rows")))
                emptyRows = label->text();
        // Five lines: "22a2" and "4.4" contain non-digits, and the others are plain numbers.
        QApplication::clipboard()->setText(QStringLiteral("111\n22a2\n333\n4.4\n555\n"));
        field->setFocus();
        // paste() inserts the clipboard through the editor, just as the keyboard shortcut would.
        field->paste();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Total Rows")))
                totalRows = label->text();
        // OK is located by its text because the dialog offers no accessor for it.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(f->Ui().addOrPaste, Qt::LeftButton);

    QCOMPARE(emptyRows, QStringLiteral("Total Rows : 0")); // an empty box holds no row
    // Five pasted lines give five rows; the trailing newline does not add a sixth.
    QCOMPARE(totalRows, QStringLiteral("Total Rows : 5"));
    // The three valid numbers, in their pasted order, now head the list ahead of the 200 old rows.
    QCOMPARE(f->Rows().mid(0, 3), (QStringList{"111|", "333|", "555|"}));
    // The status line counts 3 added and 2 refused, and explains both refusals as invalid.
    QCOMPARE(f->Ui().importStatus->text(), QStringLiteral("Import: 3 rows added, 2 refused (2 invalid)."));
    QCOMPARE(f->messages.shown, QStringList()); // no extra message box
    // The view is back at the top, where the new rows were placed.
    QCOMPARE(bar->value(), 0);                   // the new rows are in sight
}

// The filter offered is the one for the older workbook format, but the typed name already ends in
// ".xlsx"; the typed ending wins.
void NewUserTest::typedWorkbookEndingDecidesTheFormat()
{
    f->Fill({QStringLiteral("111|hello")});
    // The target is a path under the fixture's home directory.
    const QString typed = f->home.filePath(QStringLiteral("a.xlsx"));
    f->files.saveAnswer = typed;
    f->files.saveFilter = QString::fromLatin1(ui::kXlsFilter);
    bool done = false;
    // The export-done dialog signals that the export finished; rejecting it ends the modal run.
    test::WhenModal<ui::CExport_Done_Dlg>([&done](ui::CExport_Done_Dlg *dialog) {
        done = true;
        dialog->reject();
    });
    QTest::mouseClick(f->Ui().exportList, Qt::LeftButton);
    // Polled because the export may complete after the click returns.
    QTRY_VERIFY(done);
    // No second ending was appended to the typed name.
    QVERIFY(!QFile::exists(typed + QStringLiteral(".xls")));
    QCOMPARE(test::ReadAll(typed).left(2), QByteArray("PK")); // a zip package: .xlsx
}

// Checks each row of buttons left to right for a visible gap between neighbours.
void NewUserTest::buttonsInARowKeepApartAndTheListFitsItsView()
{
    const auto &ui = f->Ui();
    const QList<QList<QPushButton *>> rows = {
        {ui.updateSelected, ui.exportList, ui.clearSelected, ui.clearAll},
        {ui.send, ui.reset, ui.sentItems, ui.aboutUs, ui.help, ui.exit},
        {ui.loadContacts, ui.addOrPaste},
    };
    for (const QList<QPushButton *> &row : rows)
        for (int i = 1; i < row.size(); ++i) {
            // mapTo turns each button's local point into window coordinates, so buttons with
            // different parents can be compared; this point is the previous button's right edge.
            const int left = row[i - 1]->mapTo(f->window.get(), QPoint(row[i - 1]->width(), 0)).x();
            const int right = row[i]->mapTo(f->window.get(), QPoint(0, 0)).x();
            // The gap must be at least 4 pixels. For example, a button ending at x=200 followed by
            // one starting at x=203 fails with a message such as "Clear Selected touches Clear
            // All".
            QVERIFY2(right - left >= 4, qPrintable(row[i - 1]->text() + QStringLiteral(" touches ") + row[i]->text()));
        }

    // An empty list is no wider than its view.
    QVERIFY(!ui.list->horizontalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll sideways, whatever visibility the bar
    // reports.
    QCOMPARE(ui.list->horizontalScrollBar()->maximum(), 0);
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(NewUserTest)
#include "NewUserTest.moc"
