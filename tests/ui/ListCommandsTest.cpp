// The list commands of the main window, pressed through its buttons and keys:
// add, edit, delete, clear all, and the focus rule of the list.

#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CUpdate_Dlg.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace velmo;
using test::Msg;

// Every test gets a new main-window fixture from init, which cleanup releases.
class ListCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        f = std::make_unique<test::CWindowFixture>();
        // The focus checks below need the window to be the active one before the test starts.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup() { f.reset(); }

    void addPutsTheRowOnTopAndClearsTheField();
    void addRefusals_data();
    void addRefusals();
    void addSetsTheLastAppliedMessageOnlyOnce();
    void editKeepsAnUnchangedNumberWithDuplicatesOn();
    void editRefusalsKeepTheDialogOpen();
    void editTabInsertsATab();
    void deleteKeyNeedsASelection();
    void clearSelectedRemovesTheSelectionUnderTheBusyHandle();
    void clearSelectedRefusesAnEmptyList();
    void clearAllAsksFirst();
    void listFocusSelectsTheFirstRow();

private:
    // Types the number into the field, then presses Add, the same way a user would.
    void ClickAdd(const QString &number)
    {
        f->Ui().number->setText(number);
        QTest::mouseClick(f->Ui().add, Qt::LeftButton);
    }
    void DoubleClickRow(int row)
    {
        ui::CListView *list = f->Ui().list;
        // Centre of the row's first cell in viewport coordinates, where both clicks land.
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        // The press of the first click marks the row; the second one is the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Null outside a test; init replaces it for each one.
    std::unique_ptr<test::CWindowFixture> f;
};

void ListCommandsTest::addPutsTheRowOnTopAndClearsTheField()
{
    const auto &ui = f->Ui();
    // The composer text becomes the message of each row that is added.
    ui.composer->setPlainText(QStringLiteral("Hi there"));
    ClickAdd(QStringLiteral("111"));
    // Spaces, brackets and dashes are dropped and a leading plus is kept, giving "+442079460018".
    ClickAdd(QStringLiteral("+44 (20) 7946-0018"));
    // Rows read "number|message", with the newest added row on top.
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("+442079460018|Hi there"), QStringLiteral("111|Hi there")}));
    QCOMPARE(ui.number->text(), QString());
    // After Add, focus returns to the number field for the next entry.
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.number));
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 2"));
    QVERIFY(f->messages.shown.isEmpty());

    // Enter in the number field adds too.
    ui.number->setText(QStringLiteral("222"));
    QTest::keyClick(ui.number, Qt::Key_Return);
    QCOMPARE(f->List().GetRow(0).Number, QStringLiteral("222"));

    // Without duplicate skipping the same number goes in again.
    ClickAdd(QStringLiteral("222"));
    // Four rows: 111, +442079460018, and 222 twice.
    QCOMPARE(f->List().RowCount(), 4);
}

void ListCommandsTest::addRefusals_data()
{
    QTest::addColumn<bool>("skipDuplicates");
    QTest::addColumn<bool>("useExclusion");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    const QString invalid = Msg("Please enter a valid phone number.");
    const QString duplicate = Msg("Entered number already exists.");
    const QString excluded = Msg("Entered number is in exclusion list.");
    QTest::newRow("empty") << false << false << QString() << invalid;
    // Separators alone leave no digits. The next cases refuse a plus that is not first, a letter
    // and a dot.
    QTest::newRow("only separators") << false << false << QStringLiteral(" (-) ") << invalid;
    QTest::newRow("plus inside") << false << false << QStringLiteral("44+20") << invalid;
    QTest::newRow("letter") << false << false << QStringLiteral("55a5") << invalid;
    QTest::newRow("dot") << false << false << QStringLiteral("555.1") << invalid;
    // "555-0100" normalises to the number Fill already put in the list.
    QTest::newRow("duplicate") << true << false << QStringLiteral("555-0100") << duplicate;
    QTest::newRow("excluded") << false << true << QStringLiteral("777") << excluded;
    // With both checks on, the duplicate message is the one shown.
    QTest::newRow("duplicate before excluded") << true << true << QStringLiteral("5550100") << duplicate;
}

void ListCommandsTest::addRefusals()
{
    QFETCH(bool, skipDuplicates);
    QFETCH(bool, useExclusion);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const auto &ui = f->Ui();
    f->Fill({QStringLiteral("5550100|first")});
    ui.skipDuplicates->setChecked(skipDuplicates);
    ui.useExclusion->setChecked(useExclusion); // reads the empty store of the fixture
    // The numbers are set after the checkbox, so the store read that the checkbox triggers does
    // not replace them.
    f->List().SetExclusionNumbers({QStringLiteral("777"), QStringLiteral("5550100")});
    ui.composer->setPlainText(QStringLiteral("text"));
    // Focus is moved away first, so the focus check proves that a refusal puts it back on the
    // number field.
    ui.composer->setFocus();

    ClickAdd(typed);
    QCOMPARE(f->messages.shown, QStringList{message});
    // Refusals use the information icon.
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Information});
    QCOMPARE(f->Rows(), QStringList{QStringLiteral("5550100|first")});
    QCOMPARE(ui.number->text(), typed); // kept for correction
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.number));
}

void ListCommandsTest::addSetsTheLastAppliedMessageOnlyOnce()
{
    const auto &ui = f->Ui();
    ClickAdd(QStringLiteral("1"));
    // Adding with an empty composer leaves the last applied message empty.
    QCOMPARE(f->List().LastAppliedMessage(), QString());
    ui.composer->setPlainText(QStringLiteral("first"));
    ClickAdd(QStringLiteral("2"));
    QCOMPARE(f->List().LastAppliedMessage(), QStringLiteral("first"));
    ui.composer->setPlainText(QStringLiteral("second"));
    ClickAdd(QStringLiteral("3"));
    // Once set, the last applied message is not replaced by later adds.
    QCOMPARE(f->List().LastAppliedMessage(), QStringLiteral("first"));
}

void ListCommandsTest::editKeepsAnUnchangedNumberWithDuplicatesOn()
{
    f->Fill({QStringLiteral("111|a"), QStringLiteral("222|b"), QStringLiteral("111|c")});
    f->Ui().skipDuplicates->setChecked(true);

    QString title, number, message, counter;
    // Runs when the double-click opens the Update dialog modally. It records the title, both
    // fields and the counter, then saves a changed message.
    test::WhenModal<ui::CUpdate_Dlg>([&](ui::CUpdate_Dlg *dialog) {
        title = dialog->windowTitle();
        number = dialog->NumberEdit()->text();
        message = dialog->MessageEdit()->toPlainText();
        counter = dialog->CharactersLabel()->text();
        dialog->MessageEdit()->setPlainText(QStringLiteral("changed"));
        QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    });
    DoubleClickRow(2);
    QCOMPARE(title, QStringLiteral("Update"));
    QCOMPARE(number, QStringLiteral("111"));
    QCOMPARE(message, QStringLiteral("c"));
    // The message "c" is one character long.
    QCOMPARE(counter, QStringLiteral("1 Characters"));
    QVERIFY(f->messages.shown.isEmpty());
    // Keeping row 2's own number 111 is accepted, even though row 0 also holds 111 and duplicate
    // skipping is on.
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("111|a"), QStringLiteral("222|b"), QStringLiteral("111|changed")}));

    // A new number is normalised and the row keeps its place.
    test::WhenModal<ui::CUpdate_Dlg>([&](ui::CUpdate_Dlg *dialog) {
        // "(333) 4-5" is normalised to "33345" when saved.
        dialog->NumberEdit()->setText(QStringLiteral("(333) 4-5"));
        QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    });
    DoubleClickRow(1);
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("111|a"), QStringLiteral("33345|b"), QStringLiteral("111|changed")}));
    QCOMPARE(f->Ui().totalNumbers->text(), QStringLiteral("Total Numbers : 3"));
}

void ListCommandsTest::editRefusalsKeepTheDialogOpen()
{
    f->Fill({QStringLiteral("111|a"), QStringLiteral("222|b")});
    f->Ui().skipDuplicates->setChecked(true);
    // Exclusion is switched on through the options directly, not through the checkbox.
    f->state->Options().UseExclusion = true;
    f->List().SetExclusionNumbers({QStringLiteral("999")});

    // Records whether each refused attempt left the dialog open and moved focus to the number
    // field.
    struct Attempt {
        QString typed;
        QString message;
        bool stillOpen = false;
        bool focusOnNumber = false;
    };
    // Each attempt fails a different check. "222" duplicates row 1, and "9-9-9" normalises to the
    // excluded 999.
    QList<Attempt> attempts = {
        {QStringLiteral("12a"), Msg("Please enter a valid phone number.")},
        {QStringLiteral("222"), Msg("Entered number already exists.")},
        {QStringLiteral("9-9-9"), Msg("Entered number is in exclusion list.")},
    };
    test::WhenModal<ui::CUpdate_Dlg>([&](ui::CUpdate_Dlg *dialog) {
        for (Attempt &attempt : attempts) {
            // Focus goes to the message before each attempt, so focusOnNumber shows that the
            // refusal moved it.
            dialog->MessageEdit()->setFocus();
            dialog->NumberEdit()->setText(attempt.typed);
            QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
            attempt.stillOpen = dialog->isVisible();
            attempt.focusOnNumber = dialog->focusWidget() == dialog->NumberEdit();
        }
        // Cancel closes the dialog without changing the row.
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    DoubleClickRow(0);
    QStringList expected;
    for (const Attempt &attempt : attempts) {
        QVERIFY2(attempt.stillOpen, qPrintable(attempt.typed));
        QVERIFY2(attempt.focusOnNumber, qPrintable(attempt.typed));
        expected << attempt.message;
    }
    // One message per attempt, in the same order as the attempts.
    QCOMPARE(f->messages.shown, expected);
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("111|a"), QStringLiteral("222|b")}));
}

void ListCommandsTest::editTabInsertsATab()
{
    f->Fill({QStringLiteral("111|ab")});
    QString counter;
    test::WhenModal<ui::CUpdate_Dlg>([&](ui::CUpdate_Dlg *dialog) {
        dialog->MessageEdit()->setFocus();
        dialog->MessageEdit()->moveCursor(QTextCursor::End);
        // Tab inserts a tab character in the message instead of moving focus, so "ab\tc" is
        // counted as 4 characters.
        QTest::keyClick(dialog->MessageEdit(), Qt::Key_Tab);
        QTest::keyClicks(dialog->MessageEdit(), QStringLiteral("c"));
        counter = dialog->CharactersLabel()->text();
        QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    });
    DoubleClickRow(0);
    QCOMPARE(counter, QStringLiteral("4 Characters"));
    QCOMPARE(f->List().GetRow(0).Message, QStringLiteral("ab\tc"));
}

void ListCommandsTest::deleteKeyNeedsASelection()
{
    const auto &ui = f->Ui();
    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|b"), QStringLiteral("3|c")});
    ui.list->setFocus();
    // The list has focus but no selected rows, so Delete only shows the prompt.
    ui.list->clearSelection();
    QTest::keyClick(ui.list, Qt::Key_Delete);
    QCOMPARE(f->messages.shown,
             QStringList{Msg("Please select at least one record from the phone numbers-messages list to continue.")});
    QCOMPARE(f->List().RowCount(), 3);

    // With rows selected they go at once, without a question.
    f->messages.Clear();
    ui.list->selectRow(0);
    // Rows 0 and 2 are both selected, and Delete removes them together.
    ui.list->selectionModel()->select(ui.list->model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(ui.list, Qt::Key_Delete);
    QVERIFY(f->messages.shown.isEmpty());
    QCOMPARE(f->Rows(), QStringList{QStringLiteral("2|b")});
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 1"));
}

void ListCommandsTest::clearSelectedRemovesTheSelectionUnderTheBusyHandle()
{
    const auto &ui = f->Ui();
    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|b"), QStringLiteral("3|c"), QStringLiteral("4|d")});
    QList<bool> busyWhileRemoving;
    // Both rowsRemoved and modelReset are watched, and each records whether the list was busy when
    // the model changed.
    connect(&f->List(), &QAbstractItemModel::rowsRemoved, this,
            [&] { busyWhileRemoving << f->window->IsListBusy(); });
    connect(&f->List(), &QAbstractItemModel::modelReset, this,
            [&] { busyWhileRemoving << f->window->IsListBusy(); });
    ui.list->selectRow(1);
    // The index is in column 1, but the Rows flag selects all of row 2.
    ui.list->selectionModel()->select(ui.list->model()->index(2, 1),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(ui.clearSelected, Qt::LeftButton);
    QCOMPARE(f->Rows(), (QStringList{QStringLiteral("1|a"), QStringLiteral("4|d")}));
    QVERIFY(!busyWhileRemoving.isEmpty());
    // At least one change was seen, every one of them while busy, and busy is released afterwards.
    QVERIFY(!busyWhileRemoving.contains(false));
    QVERIFY(!f->window->IsListBusy());

    // While busy it does nothing at all.
    ui.list->selectRow(0);
    // With the list marked busy by hand, the click removes nothing and shows no message.
    f->window->SetListBusy(true);
    QTest::mouseClick(ui.clearSelected, Qt::LeftButton);
    QCOMPARE(f->List().RowCount(), 2);
    QVERIFY(f->messages.shown.isEmpty());
}

void ListCommandsTest::clearSelectedRefusesAnEmptyList()
{
    const auto &ui = f->Ui();
    ui.composer->setFocus();
    QTest::mouseClick(ui.clearSelected, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Phone numbers-Messages list is empty.")});
    // After the empty-list message, focus moves to the number field.
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.number));
}

void ListCommandsTest::clearAllAsksFirst()
{
    const auto &ui = f->Ui();
    // Clearing an empty list shows the same message as Clear selected and asks nothing.
    QTest::mouseClick(ui.clearAll, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Phone numbers-Messages list is empty.")});
    f->messages.Clear();

    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|b")});
    f->List().SetLastAppliedMessage(QStringLiteral("a"));
    const QString question = test::Confirm("This option will clear the entire list contents. Are you sure you want "
                                           "to continue clearing the entire list?");
    QTest::mouseClick(ui.clearAll, Qt::LeftButton);
    // With no answer queued the warning is shown and both rows stay.
    QCOMPARE(f->messages.shown, QStringList{question});
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Warning});
    QCOMPARE(f->List().RowCount(), 2);

    // With Yes queued, the list empties and the last applied message is cleared as well.
    f->messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(ui.clearAll, Qt::LeftButton);
    QCOMPARE(f->List().RowCount(), 0);
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 0"));
    QCOMPARE(f->List().LastAppliedMessage(), QString());
}

void ListCommandsTest::listFocusSelectsTheFirstRow()
{
    const auto &ui = f->Ui();
    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|b")});
    ui.number->setFocus();
    // Tab focus into a list with no selection selects row 0. QTRY_VERIFY waits until the focus
    // event has arrived.
    ui.list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ui.list->hasFocus());
    QCOMPARE(ui.list->SelectedRows(), std::vector<int>{0});

    // A selection that exists is left alone.
    ui.number->setFocus();
    ui.list->selectRow(1);
    ui.list->setFocus(Qt::TabFocusReason);
    // An existing selection of row 1 is kept when the list gets focus.
    QCOMPARE(ui.list->SelectedRows(), std::vector<int>{1});
}

QTEST_MAIN(ListCommandsTest)
#include "ListCommandsTest.moc"
