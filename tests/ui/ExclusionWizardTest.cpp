// The "Exclusion List Wizard" over a scratch data folder, driven through its
// buttons: every refusal in order, the name rules, saving new and existing
// lists, the lists in force, deleting from both name files, renaming, the
// number import and export, and the main window's numbers in force reloaded
// after each save or delete.

#include "records/ExclusionLists.h"
#include "support/TestSupport.h"
#include "ui/CExclusion_Wizard.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListView.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace velmo;
using app::MessageAnswer;
using test::Confirm;
using test::Msg;

namespace {

// Builds the QString from UTF-8 bytes; every name outside ASCII goes through it, so accented,
// Cyrillic and CJK literals reach the widgets and the comparisons as the intended characters.
QString T(const char *text)
{
    return QString::fromUtf8(text);
}

// Expected text of a message recorded with a "Warning: " prefix, as the file-path refusals of Load
// are; the other refusals are matched with Msg instead.
QString Warning(const char *text)
{
    return QStringLiteral("Warning: ") + QString::fromUtf8(text);
}

// Replaces the view's selection with whole rows, addressed by their index in column 0; an empty
// list leaves nothing selected, which is how the "select something first" refusals are reached.
void Select(ui::CListView *view, std::initializer_list<int> rows)
{
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void Click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Each slot runs on a fresh fixture and wizard from init, so counts such as reloads and
// ExclusionCount start from an empty data folder every time.
class ExclusionWizardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        f = std::make_unique<test::CWindowFixture>();
        Open();
    }
    // The wizard is reset before the fixture: it is a child of the fixture's window and holds the
    // fixture's state, messages and files, so deleting the window first would also delete the
    // wizard that w still owns.
    void cleanup()
    {
        w.reset();
        f.reset();
    }

    void firstPageRefusalsOnEmptyLists();
    void nameRulesInOrderThenANewListIsSaved();
    void numberCommandsAndTheirRefusals();
    void importFromATextFile();
    void listsInForceAreSavedAndReloadTheMainWindow();
    void deletingAListInForceRemovesItFromBothFiles();
    void updateNameRenamesTheListEverywhere();
    void closeAndBackAskAboutUnsavedChanges();
    void exportNumbersAsAnsiText();
    void mainWindowButtonOpensTheWizard();

private:
    // Builds the wizard over the fixture's state, message and file services, with the main window
    // as parent; LoadLists fills the two name lists from the data folder before the window is
    // shown.
    void Open()
    {
        w = std::make_unique<ui::CExclusion_Wizard>(
            *f->state, f->messages, f->files,
            [this](QWidget *busy) {
                // Counts every reload the wizard requests, then lets the main window reread its
                // numbers in force, passing on the widget the wizard hands over.
                ++reloads;
                f->window->ReloadExclusionNumbers(busy);
            },
            f->window.get());
        w->LoadLists();
        w->show();
    }
    // A new list saved through the buttons.
    void MakeList(const QString &name, const QStringList &numbers)
    {
        Click(w->Ui().addNew);
        w->Ui().name->setText(name);
        Click(w->Ui().next);
        for (const QString &number : numbers) {
            w->Ui().number->setText(number);
            Click(w->Ui().addNumber);
        }
        // One Yes answers the save question; saving returns to the first page, so MakeList can be
        // called again straight away and each call costs one reload.
        f->messages.answers = {MessageAnswer::Yes};
        Click(w->Ui().saveNumbers);
    }
    // Reads a store as UTF-16 text after skipping its first two bytes and splits it on CRLF;
    // SkipEmptyParts drops the blank part after the last line end, so "A\r\nB\r\n" gives {"A",
    // "B"}.
    QStringList StoreLines(const QString &path) const
    {
        const QByteArray bytes = test::ReadAll(path);
        // Fewer than two bytes leaves no text after the skipped lead, so a store that was never
        // written reads as no lines.
        if (bytes.size() < 2)
            return {};
        // (size - 2) / 2 counts 16-bit units; an odd trailing byte is dropped.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Each list has its own file, "<name>.kavri" in the exclusion folder, so renaming and deleting
    // are checked through QFile::exists on this path.
    QString ListPath(const QString &name) const
    {
        return f->paths.ExclusionFolder() + QLatin1Char('/') + name + QStringLiteral(".kavri");
    }

    std::unique_ptr<test::CWindowFixture> f;
    std::unique_ptr<ui::CExclusion_Wizard> w;
    int reloads = 0;
};

void ExclusionWizardTest::firstPageRefusalsOnEmptyLists()
{
    const auto &ui = w->Ui();
    QCOMPARE(w->windowTitle(), QStringLiteral("Exclusion List Wizard"));
    QCOMPARE(ui.pages->currentIndex(), 0);
    // Six buttons pressed on empty lists give six messages in button order: update, delete and add
    // find no available list, add all reports everything in use, and remove and remove all find
    // nothing in force.
    for (QPushButton *button : {ui.update, ui.deleteList, ui.add, ui.addAll, ui.remove, ui.removeAll})
        Click(button);
    QCOMPARE(f->messages.shown,
             (QStringList{Msg(ui::kAvailableEmptyText), Msg(ui::kAvailableEmptyText), Msg(ui::kAvailableEmptyText),
                          Msg(ui::kAllInUseText), Msg(ui::kInForceEmptyText), Msg(ui::kInForceEmptyText)}));
}

void ExclusionWizardTest::nameRulesInOrderThenANewListIsSaved()
{
    // "Friends" exists first so that "FRIENDS" reaches the existing-name rule, which shows that
    // this check ignores case.
    MakeList(QStringLiteral("Friends"), {QStringLiteral("111")});
    f->messages.Clear();
    const auto &ui = w->Ui();
    Click(ui.addNew);
    QCOMPARE(ui.pages->currentIndex(), 1);
    QVERIFY(!ui.addNumber->isEnabled());
    QCOMPARE(ui.name->maxLength(), 50);
    QCOMPARE(ui.number->maxLength(), 20);
    // Each name fails a different rule, in order: empty, a colon, "Com3", the index name
    // "ExListIndex", a case-only duplicate, and an accented Latin name; the page stays on 1 after
    // every refusal.
    for (const QString &name : {QString(), QStringLiteral("a:b"), QStringLiteral("Com3"), QStringLiteral("ExListIndex"),
                                QStringLiteral("FRIENDS"), T("Café")}) {
        ui.name->setText(name);
        Click(ui.next);
    }
    QCOMPARE(f->messages.shown,
             (QStringList{Msg(records::kEnterListNameText), Msg(records::kValidListNameText),
                          Msg(records::kValidListNameText), Msg(records::kAnotherListNameText),
                          Msg(records::kListNameExistsText), Msg(records::kValidListNameText)}));
    QCOMPARE(ui.pages->currentIndex(), 1);
    f->messages.Clear();

    ui.name->setText(QStringLiteral("comm"));
    Click(ui.next);
    QVERIFY(f->messages.shown.isEmpty());
    QCOMPARE(ui.currentList->text(), QStringLiteral("Currently using exclusion list : comm"));
    QVERIFY(ui.addNumber->isEnabled());
    // An empty list is not saved.
    Click(ui.saveNumbers);
    QCOMPARE(f->messages.shown.takeLast(), Msg(records::kExclusionNumberEmptyText));
    // Blanks, parentheses and the dash are dropped while the leading plus is kept, so "+44 (20)
    // 7946-0000" is stored as "+442079460000", and the input box is emptied for the next number.
    ui.number->setText(QStringLiteral("+44 (20) 7946-0000"));
    Click(ui.addNumber);
    QCOMPARE(w->Numbers(), QStringList{"+442079460000"});
    QCOMPARE(ui.total->text(), QStringLiteral("Total Numbers : 1"));
    QCOMPARE(ui.number->text(), QString());
    // Answers are taken in order: the first save gets No and writes nothing, the second gets Yes
    // and saves.
    f->messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Click(ui.saveNumbers); // No: nothing written
    QVERIFY(!QFile::exists(ListPath("comm")));
    Click(ui.saveNumbers);
    // The question names the list and what Save does; Enter keeps editing.
    const QString saveQuestion = Confirm("Save the new exclusion list \"comm\" with 1 number?");
    QCOMPARE(f->messages.shown, (QStringList{saveQuestion, saveQuestion}));
    QCOMPARE(f->messages.questions.last().buttons, (QStringList{"Save list", "Keep editing"}));
    QCOMPARE(f->messages.questions.last().byDefault, MessageAnswer::No);
    // After the save the wizard returns to page 0; names keep their creation order both in the
    // list and in the index store, and reloads is 2, one for "Friends" and one for "comm".
    QCOMPARE(ui.pages->currentIndex(), 0);
    QCOMPARE(w->Available(), (QStringList{"Friends", "comm"}));
    QCOMPARE(StoreLines(f->paths.ExclusionIndexStore()), (QStringList{"Friends", "comm"}));
    QCOMPARE(StoreLines(ListPath("comm")), QStringList{"+442079460000"});
    QCOMPARE(reloads, 2);

    // A name in a non-Latin script is a name like any other.
    MakeList(T("Коллеги 同事"), {QStringLiteral("222")});
    QCOMPARE(StoreLines(ListPath(T("Коллеги 同事"))), QStringList{"222"});
    QCOMPARE(w->Available().last(), T("Коллеги 同事"));
}

void ExclusionWizardTest::numberCommandsAndTheirRefusals()
{
    // MakeList adds 111 and then 222, and the list shows the newest number first, so it reads back
    // as {"222", "111"}.
    MakeList(QStringLiteral("L"), {QStringLiteral("111"), QStringLiteral("222")});
    f->messages.Clear();
    const auto &ui = w->Ui();
    Select(ui.available, {0});
    Click(ui.update);
    QCOMPARE(ui.pages->currentIndex(), 1);
    QCOMPARE(w->Numbers(), (QStringList{"222", "111"}));
    // Next is disabled while an existing list is open, since the list already has a name.
    QVERIFY(!ui.next->isEnabled());

    // Four refusals in order: "12+3" is invalid, "222" is a duplicate, update with no row selected
    // asks for one number, and remove with none asks for numbers.
    ui.number->setText(QStringLiteral("12+3"));
    Click(ui.addNumber);
    ui.number->setText(QStringLiteral("222"));
    Click(ui.addNumber);
    ui.numbers->clearSelection();
    Click(ui.updateNumber);
    Click(ui.removeNumber);
    QCOMPARE(f->messages.shown,
             (QStringList{Msg(messages::kInvalidNumberText), Msg(messages::kDuplicateNumberText),
                          Msg(ui::kSelectOneNumberText), Msg(ui::kSelectNumbersText)}));
    f->messages.Clear();

    Select(ui.numbers, {0});
    // The handler is registered before the click because the dialog runs modally; invalid and
    // duplicate entries leave it open with a message, and "333" closes it and replaces row 0 in
    // place.
    test::WhenModal<ui::CUpdate_Ex_Num>([](ui::CUpdate_Ex_Num *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Exclusion Number"));
        QCOMPARE(dialog->NumberEdit()->text(), QStringLiteral("222"));
        QCOMPARE(dialog->NumberEdit()->maxLength(), 20);
        dialog->NumberEdit()->setText(QStringLiteral("abc"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        dialog->NumberEdit()->setText(QStringLiteral("111"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        dialog->NumberEdit()->setText(QStringLiteral("333"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(ui.updateNumber);
    QCOMPARE(f->messages.shown, (QStringList{Msg(messages::kInvalidNumberText), Msg(messages::kDuplicateNumberText)}));
    QCOMPARE(w->Numbers(), (QStringList{"333", "111"}));

    Select(ui.numbers, {0, 1});
    Click(ui.removeNumber);
    QVERIFY(w->Numbers().isEmpty());
    Click(ui.updateNumber);
    Click(ui.removeNumber);
    Click(ui.exportNumbers);
    // mid(2) skips the two messages from the update dialog; update, remove and export on an
    // emptied list each give the empty-list message.
    QCOMPARE(f->messages.shown.mid(2), (QStringList{Msg(records::kExclusionNumberEmptyText),
                                                    Msg(records::kExclusionNumberEmptyText),
                                                    Msg(records::kExclusionNumberEmptyText)}));
    // The file is untouched until "Save".
    QCOMPARE(StoreLines(ListPath("L")), (QStringList{"222", "111"}));
}

void ExclusionWizardTest::importFromATextFile()
{
    const auto &ui = w->Ui();
    Click(ui.addNew);
    ui.name->setText(QStringLiteral("Imported"));
    Click(ui.next);
    ui.number->setText(QStringLiteral("999"));
    Click(ui.addNumber);

    // Load refuses an empty path, then a missing file, then an existing .csv file, each with its
    // own message.
    Click(ui.load);
    ui.filePath->setText(f->home.filePath(QStringLiteral("missing.txt")));
    Click(ui.load);
    const QString csv = f->home.filePath(QStringLiteral("n.csv"));
    QVERIFY(test::WriteAll(csv, "1"));
    ui.filePath->setText(csv);
    Click(ui.load);
    QCOMPARE(f->messages.shown, (QStringList{Warning(ui::kSelectFilePathText), Warning("File does not exist on selected location."),
                                             Msg("Please select a valid file.")}));
    f->messages.Clear();

    // Three numbers: two separated by a comma and a blank, the third on the next line.
    const QString text = f->home.filePath(QStringLiteral("n.txt"));
    QVERIFY(test::WriteAll(text, "111, 222\r\n333"));
    // openAnswer is the path the fixture's file dialog returns, and Browse copies it into the path
    // box.
    f->files.openAnswer = text;
    Click(ui.browse);
    QCOMPARE(ui.filePath->text(), text);
    Click(ui.load);
    QVERIFY(f->messages.shown.isEmpty());
    // Imported numbers keep their file order and go ahead of the typed 999.
    QCOMPARE(w->Numbers(), (QStringList{"111", "222", "333", "999"}));
    QCOMPARE(ui.total->text(), QStringLiteral("Total Numbers : 4"));

    // Duplicates and invalid candidates are skipped with one message.
    QVERIFY(test::WriteAll(text, "111,abc,444"));
    Click(ui.load);
    QCOMPARE(f->messages.shown, QStringList{Msg(records::kNumbersSkippedText)});
    // Only 444 is new: it goes to the top, while 111 (a duplicate) and "abc" (invalid) are skipped
    // with a single message.
    QCOMPARE(w->Numbers(), (QStringList{"444", "111", "222", "333", "999"}));
    f->messages.Clear();

    // A UTF-16 file is refused with a request for ANSI text, and no number is added.
    QVERIFY(test::WriteAll(text, test::Utf16Le(QStringLiteral("555"))));
    Click(ui.load);
    QCOMPARE(f->messages.shown, QStringList{Msg("Please select the ANSI encoded text file.")});
}

void ExclusionWizardTest::listsInForceAreSavedAndReloadTheMainWindow()
{
    MakeList(QStringLiteral("A"), {QStringLiteral("111")});
    MakeList(QStringLiteral("B"), {QStringLiteral("222"), QStringLiteral("333")});
    f->messages.Clear();
    const auto &ui = w->Ui();
    // New lists are saved but not in force: the wizard says so and how.
    const QString rulesTicked =
        QStringLiteral(" Numbers are left out only while \"Use Exclusion Rules\" is ticked in the main window.");
    QCOMPARE(ui.inForceNotice->text(),
             QStringLiteral("Not in force: \"A\", \"B\". To put a list in force, add it to 'Exclude when sending SMS' "
                            "and press Save.")
                 + rulesTicked);
    // With nothing selected Add asks for a selection; adding B twice reports it already in use,
    // and Add All then appends only A, giving {"B", "A"}.
    ui.available->clearSelection();
    Click(ui.add);
    Select(ui.available, {1});
    Click(ui.add);
    Click(ui.add);
    QCOMPARE(f->messages.shown, (QStringList{Msg(ui::kSelectAvailableText), Msg(ui::kAlreadyInUseText)}));
    QCOMPARE(w->InForce(), QStringList{"B"});
    Click(ui.addAll);
    QCOMPARE(w->InForce(), (QStringList{"B", "A"}));
    Click(ui.addAll);
    QCOMPARE(f->messages.shown.takeLast(), Msg(ui::kAllInUseText));
    // Remove needs a selected row; row 1 is A, so B is left in force.
    ui.inForce->clearSelection();
    Click(ui.remove);
    QCOMPARE(f->messages.shown.takeLast(), Msg(ui::kSelectInForceText));
    Select(ui.inForce, {1});
    Click(ui.remove);
    QCOMPARE(w->InForce(), QStringList{"B"});
    QVERIFY(StoreLines(f->paths.AppExclusionStore()).isEmpty()); // nothing written yet

    f->messages.answers = {MessageAnswer::Yes};
    f->messages.Clear();
    // Keeps the count before Save so that only the reload caused by Save is checked.
    const int before = reloads;
    Click(ui.saveInForce);
    QCOMPARE(f->messages.shown,
             QStringList{Confirm("Save \"B\" as the list in force? With \"Use Exclusion Rules\" ticked in the main "
                                 "window, numbers on it are left out when sending.")});
    QCOMPARE(f->messages.questions.last().buttons, (QStringList{"Save lists in force", "Keep editing"}));
    QCOMPARE(f->messages.questions.last().byDefault, MessageAnswer::No);
    QCOMPARE(StoreLines(f->paths.AppExclusionStore()), QStringList{"B"});
    QCOMPARE(reloads, before + 1);
    QCOMPARE(ui.inForceNotice->text(),
             QStringLiteral("Not in force: \"A\". To put a list in force, add it to 'Exclude when sending SMS' and "
                            "press Save.")
                 + rulesTicked);
    // After the reload the main window has B's two numbers, 222 and 333, in force.
    QCOMPARE(f->List().ExclusionCount(), 2);

    // Remove All empties the list in force without a question; the notice then says the change
    // waits for Save.
    Click(ui.removeAll);
    QVERIFY(w->InForce().isEmpty());
    QVERIFY(ui.inForceNotice->text().startsWith(
        QStringLiteral("Your changes to 'Exclude when sending SMS' take effect when you press Save.")));
}

void ExclusionWizardTest::deletingAListInForceRemovesItFromBothFiles()
{
    MakeList(QStringLiteral("A"), {QStringLiteral("111")});
    MakeList(QStringLiteral("B"), {QStringLiteral("222")});
    const auto &ui = w->Ui();
    // Both lists are put in force and saved, so the main window starts with two numbers, 111 and
    // 222.
    Click(ui.addAll);
    f->messages.answers = {MessageAnswer::Yes};
    Click(ui.saveInForce);
    QCOMPARE(f->List().ExclusionCount(), 2);
    f->messages.Clear();

    ui.available->clearSelection();
    Click(ui.deleteList);
    Select(ui.available, {0});
    // With A selected, the first delete gets No and keeps both lists; the second gets Yes and
    // deletes A.
    f->messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Click(ui.deleteList);
    QCOMPARE(w->Available(), (QStringList{"A", "B"}));
    Click(ui.deleteList);
    QCOMPARE(f->messages.shown, (QStringList{Msg(ui::kSelectAvailableText), Confirm(ui::kDeleteListsText),
                                             Confirm(ui::kDeleteListsText)}));
    QCOMPARE(f->messages.questions.first().byDefault, MessageAnswer::No); // Enter deletes nothing
    // A is gone from the available names, from the lists in force, from both name stores and from
    // disk, and the reload leaves one number, B's 222.
    QCOMPARE(w->Available(), QStringList{"B"});
    QCOMPARE(w->InForce(), QStringList{"B"});
    QCOMPARE(StoreLines(f->paths.ExclusionIndexStore()), QStringList{"B"});
    QCOMPARE(StoreLines(f->paths.AppExclusionStore()), QStringList{"B"});
    QVERIFY(!QFile::exists(ListPath("A")));
    QCOMPARE(f->List().ExclusionCount(), 1);
}

void ExclusionWizardTest::updateNameRenamesTheListEverywhere()
{
    MakeList(QStringLiteral("A"), {QStringLiteral("111")});
    MakeList(QStringLiteral("B"), {QStringLiteral("222")});
    const auto &ui = w->Ui();
    // A is put in force and saved, so the rename must also reach the store of lists in force.
    Select(ui.available, {0});
    Click(ui.add);
    f->messages.answers = {MessageAnswer::Yes};
    Click(ui.saveInForce);
    f->messages.Clear();

    Select(ui.available, {0});
    Click(ui.update);
    QCOMPARE(ui.name->text(), QStringLiteral("A"));
    // "b" collides with B regardless of case, "lpt1" is refused as not valid, and an empty name
    // asks for one.
    for (const char *name : {"b", "lpt1", ""}) {
        ui.name->setText(QString::fromLatin1(name));
        Click(ui.updateName);
    }
    QCOMPARE(f->messages.shown, (QStringList{Msg(records::kListNameExistsText), Msg(records::kValidListNameText),
                                             Msg(records::kEnterListNameText)}));
    // "Ärger" is refused, while the Cyrillic "Знакомые" is accepted with no new message, so the
    // count stays at 3.
    ui.name->setText(T("Ärger"));
    Click(ui.updateName);
    QCOMPARE(f->messages.shown.takeLast(), Msg(records::kValidListNameText));
    ui.name->setText(T("Знакомые"));
    Click(ui.updateName);
    QCOMPARE(f->messages.shown.size(), 3);
    QCOMPARE(ui.currentList->text(), T("Currently using exclusion list : Знакомые"));
    // The renamed list keeps its first place in the index store, replaces A in the store of lists
    // in force, and keeps its numbers under the new file name.
    QCOMPARE(w->Available(), (QStringList{T("Знакомые"), "B"}));
    QCOMPARE(StoreLines(f->paths.ExclusionIndexStore()), (QStringList{T("Знакомые"), "B"}));
    QCOMPARE(StoreLines(f->paths.AppExclusionStore()), QStringList{T("Знакомые")});
    QCOMPARE(StoreLines(ListPath(T("Знакомые"))), QStringList{"111"});
    QVERIFY(!QFile::exists(ListPath("A")));
}

void ExclusionWizardTest::closeAndBackAskAboutUnsavedChanges()
{
    MakeList(QStringLiteral("A"), {QStringLiteral("111")});
    f->messages.Clear();
    const auto &ui = w->Ui();
    Select(ui.available, {0});
    Click(ui.update);
    // 222 is added but not saved; Back asks about it, and Yes saves it before returning to page 0.
    ui.number->setText(QStringLiteral("222"));
    Click(ui.addNumber);
    f->messages.answers = {MessageAnswer::Yes};
    Click(ui.back);
    QCOMPARE(f->messages.shown, QStringList{Confirm(ui::kUnsavedNumbersText)});
    QCOMPARE(StoreLines(ListPath("A")), (QStringList{"222", "111"}));
    QCOMPARE(ui.pages->currentIndex(), 0);
    f->messages.Clear();

    // A is put in force without being saved, and 333 is added to the open list, so Close has two
    // unsaved changes to ask about.
    Click(ui.addAll);
    Select(ui.available, {0});
    Click(ui.update);
    ui.number->setText(QStringLiteral("333"));
    Click(ui.addNumber);
    // No drops the new number, Yes saves the lists in force, and the wizard then hides.
    f->messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Click(ui.close);
    QCOMPARE(f->messages.shown,
             (QStringList{Confirm(ui::kUnsavedNumbersText), Confirm(ui::kUnsavedInForceText)}));
    QVERIFY(!w->isVisible());
    QCOMPARE(StoreLines(ListPath("A")), (QStringList{"222", "111"})); // No: unchanged
    QCOMPARE(StoreLines(f->paths.AppExclusionStore()), QStringList{"A"});
}

void ExclusionWizardTest::exportNumbersAsAnsiText()
{
    MakeList(QStringLiteral("A"), {QStringLiteral("111"), QStringLiteral("+222")});
    const auto &ui = w->Ui();
    Select(ui.available, {0});
    Click(ui.update);
    // The chosen filter is the text filter and the answer has no extension; the export adds
    // ".txt", so the file is written as numbers.txt.
    f->files.saveFilter = QStringLiteral("Text Files(*.txt)");
    f->files.saveAnswer = f->home.filePath(QStringLiteral("numbers"));
    QString done;
    // The handler records the confirmation text and then rejects the dialog, so the export's own
    // flow decides what happens next.
    test::WhenModal<ui::CExport_Done_Dlg>([&done](ui::CExport_Done_Dlg *dialog) {
        done = dialog->TextLabel()->text();
        dialog->reject();
    });
    Click(ui.exportNumbers);
    QCOMPARE(done, QString::fromLatin1(records::kExclusionExportedText));
    // The export writes a row of 132 '=' signs, a tabbed title, a second row, and then the numbers
    // in their on-screen order (+222 before 111), all with CRLF line ends and a blank line at the
    // end.
    const QByteArray rule(132, '=');
    QCOMPARE(test::ReadAll(f->home.filePath(QStringLiteral("numbers.txt"))),
             rule + "\r\n\t\t\t\t[ Velmo - Exclusion Number List ]\r\n\r\n" + rule + "\r\n\r\n+222\r\n111\r\n\r\n");
    // The wizard is enabled again once the confirmation dialog closes.
    QVERIFY(w->isEnabled());
}

void ExclusionWizardTest::mainWindowButtonOpensTheWizard()
{
    // The wizard from init is dropped so that the only wizard left is the one the main window
    // opens, which the modal handler then catches.
    w.reset();
    QVERIFY(test::WriteAll(f->paths.ExclusionIndexStore(), test::Utf16Le(QStringLiteral("X\r\nY\r\n"))));
    QVERIFY(test::WriteAll(f->paths.AppExclusionStore(), test::Utf16Le(QStringLiteral("Y\r\n"))));
    QStringList available, inForce;
    // The wizard opened from the main window starts with row 0 of the available names selected,
    // and closing it with no changes asks no question.
    test::WhenModal<ui::CExclusion_Wizard>([&](ui::CExclusion_Wizard *wizard) {
        available = wizard->Available();
        inForce = wizard->InForce();
        QCOMPARE(wizard->Ui().available->SelectedRows(), std::vector<int>{0});
        QTest::mouseClick(wizard->Ui().close, Qt::LeftButton);
    });
    QTest::mouseClick(f->Ui().exclusionWizard, Qt::LeftButton);
    QCOMPARE(available, (QStringList{"X", "Y"}));
    QCOMPARE(inForce, QStringList{"Y"});
    QVERIFY(f->messages.shown.isEmpty());
    // The main window is usable again after the wizard closes.
    QVERIFY(f->window->isEnabled());
}

QTEST_MAIN(ExclusionWizardTest)
#include "ExclusionWizardTest.moc"
