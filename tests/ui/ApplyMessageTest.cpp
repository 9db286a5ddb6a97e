// Copying one message into many rows: "Apply this message to list items" with
// its three scopes, and "Update Selected Messages".

#include "ui/CApply_Message_Dlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CUpdate_Selected_Messages_Dlg.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace velmo;
using messages::ApplyScope;
using test::Msg;

// Lets ApplyScope be a column type in the data-driven tests below.
Q_DECLARE_METATYPE(messages::ApplyScope)

namespace {

// The refusal shown when an action needs selected rows and none are selected. Both the apply
// dialog and the update dialog use it.
const char *const kSelectText =
    "Please select at least one record from the phone numbers-messages list to continue.";

} // namespace

// Drives the main window's actions for applying a message, with simulated clicks. Rows are written
// as number|message. init gives each test a new window fixture and cleanup drops it, so recorded
// message boxes, scripted answers and rows never carry over between tests.
class ApplyMessageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { f = std::make_unique<test::CWindowFixture>(); }
    void cleanup() { f.reset(); }

    void applyRefusesEmptyListAndEmptyComposer();
    void applyDialogOffersThreeChoices();
    void applyScopes_data();
    void applyScopes();
    void applyScopeRefusals_data();
    void applyScopeRefusals();
    void updateSelectedMessagesRefusals();
    void updateSelectedMessagesSetsTheSelectedRows();

private:
    // Replaces the selection with whole rows at the given indexes. Clearing first keeps earlier
    // picks from staying selected.
    void Select(std::initializer_list<int> rows)
    {
        f->Ui().list->clearSelection();
        for (int row : rows)
            f->Ui().list->selectionModel()->select(f->Ui().list->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Maps a scope to its radio button. Any scope other than Selected or Blank gets the All
    // button.
    QRadioButton *Choice(ui::CApply_Message_Dlg *dialog, ApplyScope scope)
    {
        switch (scope) {
        case ApplyScope::Selected: return dialog->SelectedButton();
        case ApplyScope::Blank: return dialog->BlankButton();
        default: return dialog->AllButton();
        }
    }
    std::unique_ptr<test::CWindowFixture> f;
};

// The two preconditions are checked in order. With no rows, the empty-list refusal comes first and
// focus moves to the number field. With a row but no text, the composer refusal applies and focus
// moves to the composer, wherever focus was before.
void ApplyMessageTest::applyRefusesEmptyListAndEmptyComposer()
{
    const auto &ui = f->Ui();
    ui.composer->setPlainText(QStringLiteral("x"));
    ui.composer->setFocus();
    QTest::mouseClick(ui.applyMessage, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Phone numbers-Messages list is empty.")});
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.number));

    // Clears the recorded boxes so that the second check sees only its own.
    f->messages.Clear();
    f->Fill({QStringLiteral("1|")});
    ui.composer->clear();
    ui.number->setFocus();
    QTest::mouseClick(ui.applyMessage, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Please enter some text message.")});
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.composer));
}

// Reads the modal dialog: its title, the three button texts, that All starts checked, and that
// choosing Blank unchecks All. Cancel then leaves the single row as it was.
void ApplyMessageTest::applyDialogOffersThreeChoices()
{
    f->Fill({QStringLiteral("1|")});
    f->Ui().composer->setPlainText(QStringLiteral("x"));
    QString title;
    QStringList texts;
    bool firstChosen = false;
    bool exclusive = false;
    test::WhenModal<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *dialog) {
        title = dialog->windowTitle();
        texts << dialog->AllButton()->text() << dialog->SelectedButton()->text() << dialog->BlankButton()->text();
        firstChosen = dialog->AllButton()->isChecked();
        QTest::mouseClick(dialog->BlankButton(), Qt::LeftButton);
        exclusive = dialog->BlankButton()->isChecked() && !dialog->AllButton()->isChecked();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f->Ui().applyMessage, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Apply message to list items"));
    // The All text ends with a space, and the comparison keeps it.
    QCOMPARE(texts, (QStringList{QStringLiteral("Apply message to all list items "),
                                 QStringLiteral("Apply message only to selected list items"),
                                 QStringLiteral("Apply message only in blank list items")}));
    QVERIFY(firstChosen);
    QVERIFY(exclusive);
    QCOMPARE(f->Rows(), QStringList{QStringLiteral("1|")});
}

// Each scope with the question it asks and the rows after Yes. With rows 0 and 1 selected,
// Selected changes numbers 1 and 2. Blank changes 2 and 4, which have no message, and leaves the
// selected but non-blank row 1 alone.
void ApplyMessageTest::applyScopes_data()
{
    QTest::addColumn<ApplyScope>("scope");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("after");
    // Rows: 1|old, 2|, 3|keep, 4| ; rows 0 and 1 selected.
    QTest::newRow("all") << ApplyScope::All
                         << test::Confirm("This action will copy the message of composer box to all numbers in the "
                                          "list.\n\nAre you sure you want to continue?")
                         << QStringList{"1|new", "2|new", "3|new", "4|new"};
    QTest::newRow("selected") << ApplyScope::Selected
                              << test::Confirm("This action will copy the message of composer box to the selected "
                                               "numbers in the list. The messages of rest of the numbers remain "
                                               "unchanged.\n\nAre you sure you want to continue?")
                              << QStringList{"1|new", "2|new", "3|keep", "4|"};
    QTest::newRow("blank") << ApplyScope::Blank
                           << test::Confirm("This action will copy the message of composer box to the blank list "
                                            "items. The messages of rest of the numbers remain unchanged.\n\nAre you "
                                            "sure you want to continue?")
                           << QStringList{"1|old", "2|new", "3|keep", "4|new"};
}

void ApplyMessageTest::applyScopes()
{
    QFETCH(ApplyScope, scope);
    QFETCH(QString, question);
    QFETCH(QStringList, after);
    const QStringList before{"1|old", "2|", "3|keep", "4|"};
    f->Fill(before);
    Select({0, 1});
    f->Ui().composer->setPlainText(QStringLiteral("new"));
    // No first: the list stays and the dialog stays open; then Yes.
    f->messages.answers = {app::MessageAnswer::No, app::MessageAnswer::Yes};

    bool openAfterNo = false;
    QStringList rowsAfterNo;
    bool closedAfterYes = false;
    // The lambda handles the dialog opened by the click below. The first OK is answered No and the
    // second Yes, from the scripted answers.
    test::WhenModal<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *dialog) {
        QTest::mouseClick(Choice(dialog, scope), Qt::LeftButton);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        openAfterNo = dialog->isVisible();
        rowsAfterNo = f->Rows();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        closedAfterYes = !dialog->isVisible();
        // A dialog that did not close is rejected so the modal loop ends, and the check on
        // closedAfterYes then fails.
        if (!closedAfterYes)
            dialog->reject();
    });
    QTest::mouseClick(f->Ui().applyMessage, Qt::LeftButton);
    // The same question is asked once per OK, both times with the warning icon.
    QCOMPARE(f->messages.shown, (QStringList{question, question}));
    QCOMPARE(f->messages.icons, (QList<app::MessageIcon>{app::MessageIcon::Warning, app::MessageIcon::Warning}));
    QCOMPARE(f->messages.DefaultOf(question.mid(9)), app::MessageAnswer::No); // Enter overwrites nothing
    QVERIFY(openAfterNo);
    // After No, the rows are untouched and the dialog is still open.
    QCOMPARE(rowsAfterNo, before);
    QVERIFY(closedAfterYes);
    QCOMPARE(f->Rows(), after);
    // The list remembers the applied text. The wait window shown while applying has its fixed text
    // and is hidden again afterwards.
    QCOMPARE(f->List().LastAppliedMessage(), QStringLiteral("new"));
    QCOMPARE(f->window->WaitWindow().Text(), QStringLiteral("It may take a while, Please wait..."));
    QVERIFY(!f->window->WaitWindow().isVisible());
}

// Cases where the chosen scope matches no row: Selected with nothing selected, and Blank when
// every row has a message.
void ApplyMessageTest::applyScopeRefusals_data()
{
    QTest::addColumn<ApplyScope>("scope");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("selected without selection")
        << ApplyScope::Selected << QStringList{"1|", "2|b"} << Msg(kSelectText);
    QTest::newRow("blank without blank rows")
        << ApplyScope::Blank << QStringList{"1|a", "2|b"}
        << Msg("There is no blank message in the phone numbers-messages list.");
}

void ApplyMessageTest::applyScopeRefusals()
{
    QFETCH(ApplyScope, scope);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    f->Fill(rows);
    f->Ui().list->clearSelection();
    f->Ui().composer->setPlainText(QStringLiteral("new"));
    // Any question would be answered Yes, so only the refusal itself can stop the change.
    f->messages.otherwise = app::MessageAnswer::Yes;
    bool stillOpen = false;
    test::WhenModal<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *dialog) {
        QTest::mouseClick(Choice(dialog, scope), Qt::LeftButton);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        stillOpen = dialog->isVisible();
        // The dialog stays open after a refusal, so it is rejected here to end the modal loop.
        dialog->reject();
    });
    QTest::mouseClick(f->Ui().applyMessage, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{message});
    QVERIFY(stillOpen);
    QCOMPARE(f->Rows(), rows);
    // Nothing was applied, so no message is remembered.
    QCOMPARE(f->List().LastAppliedMessage(), QString());
}

// Refusals in order: an empty list, then a row with nothing selected. Both land in one recorded
// list, because it is not cleared in between.
void ApplyMessageTest::updateSelectedMessagesRefusals()
{
    const auto &ui = f->Ui();
    QTest::mouseClick(ui.updateSelected, Qt::LeftButton);
    f->Fill({QStringLiteral("1|a")});
    ui.list->clearSelection();
    QTest::mouseClick(ui.updateSelected, Qt::LeftButton);
    QCOMPARE(f->messages.shown, (QStringList{Msg("Phone numbers-Messages list is empty."), Msg(kSelectText)}));

    // Nothing while the list is busy.
    f->messages.Clear();
    ui.list->selectRow(0);
    // While the list is marked busy, the click does nothing, not even a message box.
    f->window->SetListBusy(true);
    QTest::mouseClick(ui.updateSelected, Qt::LeftButton);
    QVERIFY(f->messages.shown.isEmpty());
}

// Rows 0 and 2 are selected, so the dialog lists numbers 1 and 3 and a count of 2. Apply with an
// empty message is refused and moves focus to the message field. After typing, the first Apply is
// answered No and keeps the dialog and rows. The second is answered Yes and writes the text to
// just those rows.
void ApplyMessageTest::updateSelectedMessagesSetsTheSelectedRows()
{
    f->Fill({"1|a", "2|b", "3|c"});
    Select({0, 2});
    f->messages.answers = {app::MessageAnswer::No, app::MessageAnswer::Yes};

    QString title, total, counter;
    QStringList listed, buttons;
    QStringList afterEmpty;
    bool focusOnMessage = false;
    bool openAfterNo = false;
    QStringList rowsAfterNo;
    bool closed = false;
    test::WhenModal<ui::CUpdate_Selected_Messages_Dlg>([&](ui::CUpdate_Selected_Messages_Dlg *dialog) {
        title = dialog->windowTitle();
        total = dialog->TotalLabel()->text();
        for (int i = 0; i < dialog->NumbersList()->model()->rowCount(); ++i)
            listed << dialog->NumbersList()->model()->index(i, 0).data().toString();
        buttons << dialog->ApplyButton()->text() << dialog->CancelButton()->text();

        // Focus starts on Apply, so the focus check below shows that the refusal moved it.
        dialog->ApplyButton()->setFocus();
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton); // empty message
        afterEmpty = f->messages.shown;
        focusOnMessage = dialog->focusWidget() == dialog->MessageEdit();

        QTest::keyClicks(dialog->MessageEdit(), QStringLiteral("fresh"));
        counter = dialog->CharactersLabel()->text();
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton); // No
        openAfterNo = dialog->isVisible();
        rowsAfterNo = f->Rows();
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton); // Yes
        closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
    });
    QTest::mouseClick(f->Ui().updateSelected, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Update Selected Messages"));
    QCOMPARE(total, QStringLiteral("Total Selected Numbers : 2"));
    QCOMPARE(listed, (QStringList{"1", "3"}));
    QCOMPARE(buttons, (QStringList{"Apply to Selected\nNumbers", "Cancel"}));
    QCOMPARE(afterEmpty, QStringList{Msg("Please enter some text message.")});
    QVERIFY(focusOnMessage);
    // Five typed characters give the counter "5 Characters".
    QCOMPARE(counter, QStringLiteral("5 Characters"));
    QVERIFY(openAfterNo);
    QCOMPARE(rowsAfterNo, (QStringList{"1|a", "2|b", "3|c"}));
    QVERIFY(closed);
    const QString question = test::Confirm(
        "This action will copy the above message to the selected numbers in the list. The messages of rest of the "
        "numbers remain unchanged.\n\nAre you sure you want to continue?");
    // mid(1) skips the empty-message refusal recorded first. The question then appears once for No
    // and once for Yes.
    QCOMPARE(f->messages.shown.mid(1), (QStringList{question, question}));
    QCOMPARE(f->messages.DefaultOf(question.mid(9)), app::MessageAnswer::No); // Enter overwrites nothing
    // Only the selected rows change, and number 2 keeps b.
    QCOMPARE(f->Rows(), (QStringList{"1|fresh", "2|b", "3|fresh"}));
}

QTEST_MAIN(ApplyMessageTest)
#include "ApplyMessageTest.moc"
