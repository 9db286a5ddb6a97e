// The "Dynamic Message Import Wizard": its pages, the refusals of the file
// page, numbers with their own messages, personalised messages, the template
// field and the example window, on workbooks written here.

#include "app/FileDialogService.h"
#include "settings/MainOptions.h"
#include "app/MessageService.h"
#include "messages/RecipientList.h"
#include "ui/CDynamic_Message_Import_Wizard.h"
#include "ui/WindowFixture.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CPersonalised_Example_Dlg.h"
#include "ui/CReading_Progress_Dlg.h"
#include "workbook/WorkbookWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace velmo;
using ui::CDynamic_Message_Import_Wizard;
using Page = CDynamic_Message_Import_Wizard::Page;

namespace {

// The text expected when an import adds no row and no narrower reason fits. Both modes show it:
// numbers mode when no number is valid, and personalised mode when neither checked column yields a
// valid number. It is always compared after wrapping in Msg.
const char *const kNothingImported =
    "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nRecipient number is skipped "
    "because of using 'Skip Duplicate Numbers' or 'Exclusion List' option.";

using test::Msg;

using test::WhenModal;

} // namespace

// A Qt Test fixture. It builds a fresh recipient list and wizard for each test, stands fake
// message and file dialogs in for the real ones, and drives the wizard through real mouse clicks
// so that the wizard's own signal wiring runs.
class ImportWizardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before every test function and before every data row of a data-driven one,
    // so each row starts from an empty list on the Choice page.
    void init();
    void cleanup();

    void pagesAndButtonsFollowTheMode();
    void filePageRefusesInOrder();
    void numbersWithTheirMessagesGoToTheTopInOrder();
    void chosenColumnsAreRead();
    // Each QTest::newRow in this _data function runs the matching test once, with the values
    // fetched by QFETCH.
    void proposesTheColumnsThatLookRight_data();
    void proposesTheColumnsThatLookRight();
    void aSheetIsReadUpToFiftyThousandRows();
    void nothingAddedKeepsTheWizardOpen_data();
    void nothingAddedKeepsTheWizardOpen();
    void aWorkbookThatCannotBeReadChangesNothing();
    void closingTheProgramWhileReadingGivesTheWindowBack();
    void atMostTenColumnsAreOffered();
    void personalisedMessagesOnePerValidNumber();
    void personalisedRefusals();
    void importedRowsSetTheLastAppliedMessage();
    void insertPlaceholder_data();
    void insertPlaceholder();
    void exampleWindowShowsTheSchoolExample();

private:
    // The composer lambda captures this and reads the field when it is called, not when the
    // context is built. A value set after the wizard exists, as in
    // importedRowsSetTheLastAppliedMessage, is still the one the import sees. The last lambda is
    // where the wizard reports an import's counts; they are kept in lastCounts.
    ui::CListContext Context()
    {
        return {*list,
                messages,
                files,
                owner.get(),
                [this] { return composer; },
                {},
                {},
                {},
                [this](const messages::ImportCounts &counts) { lastCounts = counts; }};
    }
    // Always reads the controls of the current wizard, so it follows a wizard that a test
    // replaced.
    const CDynamic_Message_Import_Wizard::Controls &Ui() const { return wizard->Ui(); }

    // A one-sheet .xlsx; the first row is the header. Every cell is text.
    QString Book(const QList<QStringList> &rows, const QString &name = QString())
    {
        // Without a name, the counter gives book1.xlsx, book2.xlsx and so on, so each call writes
        // a new file. The counter runs on across tests because dir is shared by the whole fixture.
        const QString path = dir.filePath(name.isEmpty() ? QStringLiteral("book%1.xlsx").arg(++books) : name);
        // Starts at 1 because row 0 goes in as the header argument.
        qsizetype next = 1;
        // The writer pulls one row per call until the callback returns false. For {header, r1},
        // the first call hands over r1 and sets next to 2, and the second call stops. For Book({})
        // the header is an empty list and the first call already stops.
        const auto result = workbook::WriteXlsxTable(path, rows.value(0), [&](QStringList &row) {
            if (next >= rows.size())
                return false;
            row = rows[next++];
            return true;
        }, -1);
        // A write failure is only logged; the test goes on with the path and fails later on what
        // the wizard shows.
        if (!result.ok)
            qWarning() << result.error;
        return path;
    }
    // Check and radio boxes take clicks on their box and text only: aim at the box.
    void Click(QAbstractButton *button)
    {
        // Button text or centre clicks would miss the indicator of a check or radio box, so these
        // are aimed 6 px in from the left edge.
        const bool box = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
        QTest::mouseClick(button, Qt::LeftButton, {},
                          box ? QPoint(6, button->height() / 2) : button->rect().center());
    }
    // Page 2 of the mode, with `path` browsed and its first sheet chosen.
    void OpenSheet(CDynamic_Message_Import_Wizard::Mode mode, const QString &path)
    {
        // Picks the mode on the Choice page, then Continue moves to the File page of that mode.
        Click(mode == CDynamic_Message_Import_Wizard::Mode::Personalised ? Ui().personalise : Ui().importNumbers);
        Click(Ui().next);
        // The fake dialog returns this path on the next Browse; an empty answer acts as a cancel.
        files.openAnswer = path;
        Click(Ui().browse);
        // After Browse no sheet is current (index -1), so the first sheet has to be chosen
        // explicitly.
        Ui().sheets->setCurrentIndex(0);
    }
    // Page 3 over a sheet of three columns, the first checked as numbers.
    void OpenTemplatePage()
    {
        OpenSheet(CDynamic_Message_Import_Wizard::Mode::Personalised,
                  Book({{"Mobile", "Name", "Class"}, {"111", "Ann", "VII"}}));
        // At least one number column must be checked, or Next on the File page is refused instead
        // of moving to Template.
        Ui().numberColumns->item(0)->setCheckState(Qt::Checked);
        Click(Ui().next);
    }
    // Presses the page's last button and returns what it showed.
    QStringList Finish()
    {
        // Cleared so the result holds only what this press showed. An empty result means the press
        // was accepted and either changed page or started a read.
        messages.shown.clear();
        Click(Ui().next);
        return messages.shown;
    }
    bool ReadEnds()
    {
        // Spins the event loop for up to 10 s while the read runs. It returns false on timeout, so
        // a QVERIFY around it fails instead of hanging.
        return QTest::qWaitFor([this] { return !wizard->IsReading(); }, 10000);
    }
    QStringList Rows() const
    {
        QStringList rows;
        // One "number|message" string per list row, in list order, e.g. "111|hello".
        for (int i = 0; i < list->RowCount(); ++i)
            rows << list->GetRow(i).Number + QLatin1Char('|') + list->GetRow(i).Message;
        return rows;
    }
    // Rows put in beforehand show where imported rows land: above them, as the expected lists
    // show.
    void Fill(const QList<messages::RecipientRow> &rows) { list->AppendRows(rows); }
    static QStringList Items(QComboBox *box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // One directory for the whole fixture; it and its books are removed when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString composer; // the main window's composer
    messages::ImportCounts lastCounts; // of the last import
    int books = 0;
    // SkipDuplicates is reset in init and set per data row before the list is used.
    settings::CMainOptions options;
    std::unique_ptr<messages::CRecipientList> list;
    // shown collects every message the wizard displays, in order.
    test::CFakeMessages messages; // records; answers Ok (set in init)
    test::CFakeFileDialogs files;
    // Parent of the wizard through Context. It is shown so that the enabled and visible checks on
    // it mean something.
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<CDynamic_Message_Import_Wizard> wizard;
};

void ImportWizardTest::init()
{
    composer.clear();
    lastCounts = {};
    // Duplicates are allowed by default; only the "only numbers already listed" row turns skipping
    // on.
    options.SkipDuplicates = false;
    list = std::make_unique<messages::CRecipientList>(options);
    messages = {};
    messages.otherwise = app::MessageAnswer::Ok; // the wizard asks nothing; any question would go on
    files = {};
    // The owner is created and shown before the wizard so that the wizard gets it as its parent,
    // which pagesAndButtonsFollowTheMode checks.
    owner = std::make_unique<QWidget>();
    owner->show();
    wizard = std::make_unique<CDynamic_Message_Import_Wizard>(Context());
    wizard->show();
}

void ImportWizardTest::cleanup()
{
    // The wizard goes first. Deleting the owner would delete its child wizard under the
    // unique_ptr. The wizard also still needs the list and owner when it is torn down mid-read,
    // which is how closingTheProgramWhileReadingGivesTheWindowBack gets the owner re-enabled and
    // ListBusy cleared.
    wizard.reset();
    owner.reset();
    list.reset();
}

void ImportWizardTest::pagesAndButtonsFollowTheMode()
{
    QCOMPARE(wizard->windowTitle(), QStringLiteral("Dynamic Message Import Wizard"));
    QCOMPARE(wizard->parentWidget(), owner.get());
    QCOMPARE(Ui().importNumbers->text(), QStringLiteral("Import Numbers and their respective messages from EXCEL File."));
    QCOMPARE(Ui().personalise->text(),
             QStringLiteral("On the basis of EXCEL file contents, create personalized Dynamic messages."));
    QVERIFY(Ui().importNumbers->isChecked());
    QCOMPARE(Ui().help->text(), QStringLiteral("Need help? Click here to contact us."));
    QCOMPARE(Ui().next->text(), QStringLiteral("Continue"));
    QCOMPARE(Ui().close->text(), QStringLiteral("Close"));
    // Back is hidden only on the first page.
    QVERIFY(!Ui().back->isVisible());

    Click(Ui().next);
    QCOMPARE(wizard->CurrentPage(), Page::File);
    // In numbers mode the File page is the last page, so the button reads Finish. In personalised
    // mode it reads Next, because the Template page follows.
    QCOMPARE(Ui().next->text(), QStringLiteral("Finish"));
    QVERIFY(Ui().back->isVisible());
    QCOMPARE(Ui().back->text(), QStringLiteral("Back"));
    QCOMPARE(Ui().helpText->text(),
             QStringLiteral("Browse the location of Excel file to import contact numbers and their respective SMS "
                            "texts. \n\nNote:\n1. Maximum of 50,000 records in a single sheet are supported at a "
                            "time.\n2. Each message may be of maximum 1600 characters."));
    QCOMPARE(Ui().sheetLabel->text(), QStringLiteral("Please select the sheet containing phone numbers and messages:"));
    QVERIFY(Ui().numberColumn->isVisible() && Ui().messageColumn->isVisible());
    // Numbers mode picks one number column and one message column from two combos. Personalised
    // mode checks any number of columns in a list.
    QVERIFY(!Ui().numberColumns->isVisible());
    // An empty answer is a cancelled dialog: the filter is still recorded and the path stays
    // empty.
    files.openAnswer.clear(); // cancelled
    Click(Ui().browse);
    QCOMPARE(files.openFilters, QStringList{QStringLiteral("Excel Files(*.xls *.xlsx)")});
    QVERIFY(Ui().path->text().isEmpty());

    Click(Ui().back);
    QCOMPARE(wizard->CurrentPage(), Page::Choice);
    QCOMPARE(Ui().next->text(), QStringLiteral("Continue"));
    Click(Ui().personalise);
    Click(Ui().next);
    QCOMPARE(Ui().next->text(), QStringLiteral("Next"));
    QCOMPARE(Ui().helpText->text(),
             QStringLiteral("Browse the location of Excel file which you want to use to create dynamic and "
                            "personalized message for each contact by using data of its various columns.\n\nNote:\n"
                            "1. Maximum of 10 Column in a single sheet are supported at a time.\n2. Maximum of 50,000 "
                            "records in a single sheet are supported.\n3. Each message may be of maximum 1600 "
                            "characters."));
    QCOMPARE(Ui().sheetLabel->text(),
             QStringLiteral("Select the sheet containing phone numbers and data to create dynamic messages:"));
    QVERIFY(Ui().numberColumns->isVisible() && Ui().selectAll->isVisible());
    QVERIFY(!Ui().numberColumn->isVisible());

    // Close rejects the dialog without touching the list or showing anything.
    Click(Ui().close);
    QVERIFY(!wizard->isVisible());
    QCOMPARE(wizard->result(), int(QDialog::Rejected));
    QCOMPARE(list->RowCount(), 0);
    QVERIFY(messages.shown.isEmpty());
}

// Each Finish is expected to show exactly one message. Each case clears the earlier checks, so
// every refusal comes from the next check in order.
void ImportWizardTest::filePageRefusesInOrder()
{
    const QString good = Book({{"Mobile", "Text"}, {"111", "hi"}});
    const QString oneColumn = Book({{"Mobile"}, {"111"}});
    const QString empty = Book({});
    // Plain comma text under an .xlsx name, so the file exists but is no workbook.
    const QString notABook = dir.filePath(QStringLiteral("numbers.xlsx"));
    {
        QFile file(notABook);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("111,222\n");
    }
    Click(Ui().next);

    QCOMPARE(Finish(), QStringList{Msg("Please select a valid file path.")});

    files.openAnswer = notABook;
    messages.shown.clear();
    Click(Ui().browse);
    // Browse reports the failed open yet still puts the path in the field. Finish then refuses for
    // the missing sheet, not for the path.
    QCOMPARE(messages.shown, QStringList{Msg("Failed to open Excel file!")});
    QCOMPARE(Ui().path->text(), notABook);
    QCOMPARE(Finish(), QStringList{Msg("Please select a valid excel file there is no sheet.")});

    files.openAnswer = good;
    Click(Ui().browse);
    QCOMPARE(Items(Ui().sheets), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(Ui().sheets->currentIndex(), -1);
    QCOMPARE(Finish(), QStringList{Msg("Please select a Sheet.")});

    files.openAnswer = empty;
    Click(Ui().browse);
    messages.shown.clear();
    // Choosing the sheet of an empty book warns at once. Finish then refuses because there is no
    // column to pick.
    Ui().sheets->setCurrentIndex(0);
    QCOMPARE(messages.shown, QStringList{Msg("Excel sheet is empty.")});
    QCOMPARE(Finish(), QStringList{Msg("Please select a valid sheet there is no column.")});

    files.openAnswer = good;
    Click(Ui().browse);
    Ui().sheets->setCurrentIndex(0);
    Ui().numberColumn->setCurrentIndex(-1);
    QCOMPARE(Finish(), QStringList{Msg("Please select a column for Mobile number.")});

    files.openAnswer = oneColumn;
    Click(Ui().browse);
    Ui().sheets->setCurrentIndex(0);
    // No second column: oneColumn has a single column, so nothing is proposed for the message.
    QCOMPARE(Ui().messageColumn->currentIndex(), -1); // no second column to start on
    QCOMPARE(Finish(), QStringList{Msg("Please select a column for Message.")});

    // A path whose file went away after browsing.
    files.openAnswer = good;
    Click(Ui().browse);
    Ui().sheets->setCurrentIndex(0);
    // The file is removed after browsing. Finish checks the path again and refuses it as if none
    // were given.
    QVERIFY(QFile::remove(good));
    QCOMPARE(Finish(), QStringList{Msg("Please select a valid file path.")});

    // None of the refusals started a read or added a row.
    QVERIFY(!wizard->IsReading());
    QVERIFY(wizard->isVisible());
    QCOMPARE(list->RowCount(), 0);
}

void ImportWizardTest::numbersWithTheirMessagesGoToTheTopInOrder()
{
    Fill({{QStringLiteral("999"), QStringLiteral("old")}});
    const QString longText(2000, QLatin1Char('m'));
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages,
              Book({{"Mobile", "Text", "Other"},
                    {"111", "hello", "x"},
                    {"", "no number", "x"},
                    {"abc", "bad", "x"},
                    {"(333) 4", "third", "x"},
                    {"222", longText, "x"}}));
    // Both combos offer every column, in sheet order.
    QCOMPARE(Items(Ui().numberColumn), (QStringList{"Mobile", "Text", "Other"}));
    QCOMPARE(Items(Ui().messageColumn), (QStringList{"Mobile", "Text", "Other"}));

    // An empty result is accepted: the read has started without any message.
    QVERIFY(Finish().isEmpty());
    // Reading: everything that could change the list is held.
    QVERIFY(wizard->IsReading());
    QVERIFY(!owner->isEnabled());
    QVERIFY(!wizard->isEnabled());
    QVERIFY(list->ListBusy.load());
    // reject() is ignored while reading, so the dialog stays up and the read goes on.
    wizard->reject(); // refused while reading
    QVERIFY(wizard->isVisible());
    QVERIFY(ReadEnds());

    // The header row fails the number rule and is no refused number; the
    // empty number is skipped.
    QCOMPARE(Rows(), (QStringList{"111|hello", "3334|third", "222|" + longText.left(1600), "999|old"}));
    // Of the five data rows, "111", "(333) 4" and "222" are added, with "(333) 4" stored as
    // "3334". "abc" is the one invalid refusal, and the empty number is left out of the counts.
    QCOMPARE(messages::ImportStatusText(lastCounts), QStringLiteral("Import: 3 rows added, 1 refused (1 invalid)."));
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!wizard->isVisible());
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    QVERIFY(owner->isEnabled());
    QVERIFY(!list->ListBusy.load());

    const ui::CReading_Progress_Dlg *progress = wizard->ProgressWindow();
    QVERIFY(!progress->isVisible());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Reading Excel Sheet"));
    // The total counts sheet rows with the header: 5 data rows + 1 header = 6.
    QCOMPARE(progress->TotalText(), QStringLiteral("Total Records : 6"));
    QCOMPARE(progress->CurrentText(), QStringLiteral("Currently Reading : 6 / 6 Records"));
    QCOMPARE(progress->Bar()->maximum(), 6);
    QCOMPARE(progress->Bar()->value(), 6);
    // After the read, the progress window still shows the last row: its number, and its message
    // cut to 160 characters with "..." added.
    QCOMPARE(progress->NumberText(), QStringLiteral("222"));
    QCOMPARE(progress->MessageText(), QString(160, QLatin1Char('m')) + QStringLiteral("..."));
}

void ImportWizardTest::chosenColumnsAreRead()
{
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages,
              Book({{"Text", "Home", "Work"}, {"hello", "111", "222"}, {"bye", "333", "444"}}));
    // Index 2 is "Work" and index 0 is "Text"; choices made by hand replace the proposed columns.
    Ui().numberColumn->setCurrentIndex(2);
    Ui().messageColumn->setCurrentIndex(0);
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    QCOMPARE(Rows(), (QStringList{"222|hello", "444|bye"}));
}

void ImportWizardTest::proposesTheColumnsThatLookRight_data()
{
    QTest::addColumn<QList<QStringList>>("sheet");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("header names the phone")
        << QList<QStringList>{{"Name", "Phone", "City"}, {"Ann", "111", "Leeds"}} << "Phone" << "Name";
    QTest::newRow("header in any case, message by name")
        << QList<QStringList>{{"Id", "MOBILE No", "SMS"}, {"x1", "111", "hi"}} << "MOBILE No" << "SMS";
    // No header names a phone, so the cells decide: "Reach" holds "+44 111" and "222" and is
    // proposed for numbers, while "Who", the first column, is proposed for the message.
    QTest::newRow("no telling header: the cells decide")
        << QList<QStringList>{{"Who", "Where", "Reach"}, {"Ann", "Leeds", "+44 111"}, {"Bob", "York", "222"}}
        << "Reach" << "Who";
    // With no column looking like numbers, the first two columns are proposed in order.
    QTest::newRow("nothing looks like numbers: columns 1 and 2")
        << QList<QStringList>{{"A", "B"}, {"x", "y"}} << "A" << "B";
}

void ImportWizardTest::proposesTheColumnsThatLookRight()
{
    QFETCH(QList<QStringList>, sheet);
    QFETCH(QString, number);
    QFETCH(QString, message);
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, Book(sheet));
    QCOMPARE(Ui().numberColumn->currentText(), number);
    QCOMPARE(Ui().messageColumn->currentText(), message);
}

void ImportWizardTest::aSheetIsReadUpToFiftyThousandRows()
{
    QList<QStringList> rows{{"Mobile", "Text"}};
    // Each number is distinct, e.g. row 1 is "1000000001", so duplicate handling cannot lower the
    // count.
    for (int i = 1; i <= 60000; ++i)
        rows.append({QString::number(1000000000 + i), QStringLiteral("m%1").arg(i)});
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, Book(rows));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());

    // 50,000 sheet rows are read, header included, out of the 60,001 written.
    QCOMPARE(wizard->ProgressWindow()->TotalText(), QStringLiteral("Total Records : 50000"));
    QCOMPARE(wizard->ProgressWindow()->CurrentText(), QStringLiteral("Currently Reading : 50000 / 50000 Records"));
    // Sheet row 50000 is the 49,999th below the header; the rest is left without a word.
    QCOMPARE(list->RowCount(), 49999);
    QCOMPARE(list->GetRow(0).Number, QStringLiteral("1000000001"));
    QCOMPARE(list->GetRow(49998).Number, QStringLiteral("1000049999"));
    QCOMPARE(list->GetRow(49998).Message, QStringLiteral("m49999"));
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!wizard->isVisible());
}

void ImportWizardTest::nothingAddedKeepsTheWizardOpen_data()
{
    QTest::addColumn<bool>("skipDuplicates");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("shown");
    // Neither "abc" nor "12x" passes the number rule, so the generic alarm is shown.
    QTest::newRow("no valid number") << false << QStringList{"abc", "12x"} << Msg(kNothingImported);
    // Nothing unreadable: the reason, not the alarm about a damaged file.
    QTest::newRow("only numbers already listed")
        << true << QStringList{"555", "555"} << Msg("No number was added: all 2 were already in the list (2 duplicate).");
}

void ImportWizardTest::nothingAddedKeepsTheWizardOpen()
{
    QFETCH(bool, skipDuplicates);
    QFETCH(QStringList, numbers);
    QFETCH(QString, shown);
    options.SkipDuplicates = skipDuplicates;
    // The existing "555" row is what makes the sheet's numbers duplicates when skipping is on.
    Fill({{QStringLiteral("555"), QStringLiteral("old")}});
    QList<QStringList> rows{{"Mobile", "Text"}};
    for (const QString &number : numbers)
        rows.append({number, QStringLiteral("text")});
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, Book(rows));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());

    QCOMPARE(messages.shown, QStringList{shown});
    QCOMPARE(Rows(), QStringList{"555|old"});
    // A failed import leaves the wizard open on the File page with everything re-enabled, so the
    // user can pick another file.
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->CurrentPage(), Page::File);
    QVERIFY(wizard->isEnabled());
    QVERIFY(owner->isEnabled());
    QVERIFY(!list->ListBusy.load());
    QVERIFY(!wizard->ProgressWindow()->isVisible());
}

void ImportWizardTest::aWorkbookThatCannotBeReadChangesNothing()
{
    const QString path = Book({{"Mobile", "Text"}, {"111", "hi"}});
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, path);
    {
        // Replaced by something that is no workbook between choosing and finishing.
        QFile file(path);
        // Truncating the file after the sheet was chosen makes the read fail in the background,
        // after Finish has been accepted.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a workbook");
    }
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    // The failure arrives once the read ends, not on the button press.
    QCOMPARE(messages.shown, QStringList{Msg("Failed to open Excel file!")});
    QCOMPARE(list->RowCount(), 0);
    QVERIFY(wizard->isVisible() && wizard->isEnabled() && owner->isEnabled());
}

void ImportWizardTest::closingTheProgramWhileReadingGivesTheWindowBack()
{
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, Book({{"Mobile", "Text"}, {"111", "hi"}}));
    QVERIFY(Finish().isEmpty());
    QVERIFY(wizard->IsReading());
    // Destroying the wizard mid-read must still give back the owner window and release the list.
    wizard.reset();
    QVERIFY(owner->isEnabled());
    QVERIFY(!list->ListBusy.load());
}

void ImportWizardTest::atMostTenColumnsAreOffered()
{
    QStringList header, row;
    for (int c = 1; c <= 12; ++c) {
        header << QStringLiteral("C%1").arg(c);
        row << QString::number(100 + c);
    }
    // The second column gets no title and is offered as "Untitled Column 1".
    header[1].clear(); // an untitled column
    const QString path = Book({header, row});
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, path);
    // Twelve columns are written and only ten are offered in each combo.
    QCOMPARE(Ui().numberColumn->count(), 10);
    QCOMPARE(Ui().messageColumn->count(), 10);
    QCOMPARE(Ui().numberColumn->itemText(1), QStringLiteral("Untitled Column 1"));

    // Back, then a change of mode, then Next, keeps the chosen file. The checklist fills without
    // browsing again.
    Click(Ui().back);
    Click(Ui().personalise);
    Click(Ui().next);
    QCOMPARE(Ui().numberColumns->count(), 10);
    Click(Ui().selectAll);
    Click(Ui().next);
    QCOMPARE(wizard->CurrentPage(), Page::Template);
    QTableWidget *table = Ui().columnTable;
    QCOMPARE(table->rowCount(), 10);
    // Row 9 is the tenth column: number 10, name C10, placeholder <COL-10>.
    QCOMPARE(table->item(9, 0)->text(), QStringLiteral("10"));
    QCOMPARE(table->item(9, 1)->text(), QStringLiteral("C10"));
    QCOMPARE(table->item(9, 2)->text(), QStringLiteral("<COL-10>"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Untitled Column 1"));
}

void ImportWizardTest::personalisedMessagesOnePerValidNumber()
{
    Fill({{QStringLiteral("999"), QStringLiteral("old")}});
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::Personalised,
              Book({{"Home", "Name", "Work"}, {"abc", "Ann", "111"}, {"222", "Bob", "333"}, {"", "Cid", "444"}}));
    QCOMPARE(Ui().numberColumns->count(), 3);
    // The Home and Work columns are checked; Name stays unchecked.
    Ui().numberColumns->item(0)->setCheckState(Qt::Checked);
    Ui().numberColumns->item(2)->setCheckState(Qt::Checked);
    // Select All stays unchecked while any column is unchecked.
    QVERIFY(!Ui().selectAll->isChecked());
    QVERIFY(Finish().isEmpty());

    QCOMPARE(wizard->CurrentPage(), Page::Template);
    QCOMPARE(Ui().next->text(), QStringLiteral("Finish"));
    QTableWidget *table = Ui().columnTable;
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("S.No."));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Column"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Represent as"));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Name"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("<COL-2>"));
    // Entering the Template page selects the first row and focuses the table, so Use Column works
    // at once.
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 0);
    QCOMPARE(wizard->focusWidget(), static_cast<QWidget *>(table));

    Ui().messageTemplate->setPlainText(QStringLiteral("Dear <COL-2>, call <COL-3>"));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    // Home column first (its "abc" is refused), then the Work column; a row
    // yields one list row per valid number.
    QCOMPARE(Rows(), (QStringList{"222|Dear Bob, call 333", "111|Dear Ann, call 111", "333|Dear Bob, call 333",
                                  "444|Dear Cid, call 444", "999|old"}));
    // Each checked column counts its sheet rows with the header: 2 columns × 4 rows = 8.
    QCOMPARE(wizard->ProgressWindow()->TotalText(), QStringLiteral("Total Records : 8"));
    QCOMPARE(wizard->ProgressWindow()->CurrentText(), QStringLiteral("Currently Reading : 8 / 8 Records"));
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!wizard->isVisible());
    QVERIFY(owner->isEnabled());
}

void ImportWizardTest::personalisedRefusals()
{
    Click(Ui().personalise);
    Click(Ui().next);
    QCOMPARE(Finish(), QStringList{Msg("Please select a valid file path.")});

    files.openAnswer = Book({});
    Click(Ui().browse);
    Ui().sheets->setCurrentIndex(0);
    // An empty book offers no column to check, and this combined message covers both that and an
    // empty checklist.
    QCOMPARE(Finish(), QStringList{Msg("There is no column.\n\nOR\n\nNo column is selected.")});

    files.openAnswer = Book({{"Home", "Work"}, {"abc", "def"}});
    Click(Ui().browse);
    Ui().sheets->setCurrentIndex(0);
    // Columns exist but none is checked.
    QCOMPARE(Finish(), QStringList{Msg("Please select a column for Mobile number.")});

    // "Select All" checks every column and follows the single checks.
    Click(Ui().selectAll);
    QCOMPARE(Ui().numberColumns->item(0)->checkState(), Qt::Checked);
    QCOMPARE(Ui().numberColumns->item(1)->checkState(), Qt::Checked);
    Ui().numberColumns->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(!Ui().selectAll->isChecked());
    Ui().numberColumns->item(1)->setCheckState(Qt::Checked);
    QVERIFY(Ui().selectAll->isChecked());

    QVERIFY(Finish().isEmpty());
    QCOMPARE(wizard->CurrentPage(), Page::Template);
    // An empty template is refused and focus moves to the template field.
    QCOMPARE(Finish(), QStringList{Msg("Please enter some text message.")});
    QCOMPARE(wizard->focusWidget(), static_cast<QWidget *>(Ui().messageTemplate));

    // Nothing valid in either column: the wizard stays on the template page.
    Ui().messageTemplate->setPlainText(QStringLiteral("Hi"));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    // Both checked columns hold only invalid values, so the generic message is shown and nothing
    // is added.
    QCOMPARE(messages.shown, QStringList{Msg(kNothingImported)});
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->CurrentPage(), Page::Template);

    Click(Ui().back);
    QCOMPARE(wizard->CurrentPage(), Page::File);
    // In personalised mode the File page leads on to Template, so its button reads Next again.
    QCOMPARE(Ui().next->text(), QStringLiteral("Next"));
}

void ImportWizardTest::importedRowsSetTheLastAppliedMessage()
{
    // Rows of either mode that come into a list without a last-applied
    // message make the composer text the last-applied one, as Add does.
    composer = QStringLiteral("From the composer");
    // The composer is read through the Context lambda when the rows are added.
    OpenTemplatePage();
    Ui().messageTemplate->setPlainText(QStringLiteral("Dear <COL-2>"));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    QCOMPARE(Rows(), QStringList{"111|Dear Ann"});
    QCOMPARE(list->LastAppliedMessage(), composer);

    // The list is emptied so it again has no last-applied message. Assigning the new wizard
    // destroys the old one.
    list->ClearAll();
    wizard = std::make_unique<CDynamic_Message_Import_Wizard>(Context());
    wizard->show();
    // Set after the new wizard is built, and still expected, because the lambda reads the field at
    // import time.
    composer = QStringLiteral("Second");
    OpenSheet(CDynamic_Message_Import_Wizard::Mode::NumbersAndMessages, Book({{"Mobile", "Text"}, {"222", "own"}}));
    QVERIFY(Finish().isEmpty());
    QVERIFY(ReadEnds());
    QCOMPARE(Rows(), QStringList{"222|own"});
    QCOMPARE(list->LastAppliedMessage(), composer);
}

void ImportWizardTest::insertPlaceholder_data()
{
    // Line is the table row to select; row n inserts <COL-n+1>.
    QTest::addColumn<int>("line");       // -1: none selected
    QTest::addColumn<int>("anchor");     // selection from anchor to caret
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("shown");
    // Anchor equal to caret is a plain caret, so the placeholder goes in at position 6 and nothing
    // is replaced.
    QTest::newRow("at the caret") << 1 << 6 << 6 << false << "Hello <COL-2>world" << QStringList();
    QTest::newRow("at the very start") << 0 << 0 << 0 << false << "<COL-1>Hello world" << QStringList();
    QTest::newRow("at the end") << 2 << 11 << 11 << false << "Hello world<COL-3>" << QStringList();
    QTest::newRow("over the selection") << 2 << 6 << 11 << false << "Hello <COL-3>" << QStringList();
    // Anchor 5 and caret 0 select "Hello" backwards; it is replaced just like a forward selection.
    QTest::newRow("over a backward selection") << 0 << 5 << 0 << false << "<COL-1> world" << QStringList();
    QTest::newRow("double-click on a line") << 1 << 6 << 6 << true << "Hello <COL-2>world" << QStringList();
    // With no row selected, a message is shown and the template is left unchanged.
    QTest::newRow("no line selected") << -1 << 6 << 6 << false << "Hello world"
                                      << QStringList{Msg("Please select a record from the list to continue.")};
}

void ImportWizardTest::insertPlaceholder()
{
    QFETCH(int, line);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(bool, doubleClick);
    QFETCH(QString, expected);
    QFETCH(QStringList, shown);
    OpenTemplatePage();
    QCOMPARE(wizard->CurrentPage(), Page::Template);
    QTableWidget *table = Ui().columnTable;
    // Entering the page selects row 0, so the selection is cleared to make only the row under test
    // count.
    table->clearSelection();
    // In the double-click case no row is selected beforehand; the clicks themselves must pick the
    // row.
    if (line >= 0 && !doubleClick)
        table->selectRow(line);
    Ui().messageTemplate->setPlainText(QStringLiteral("Hello world"));
    QTextCursor cursor = Ui().messageTemplate->textCursor();
    // Setting the anchor, then moving with KeepAnchor, builds the selection from anchor to caret.
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    Ui().messageTemplate->setTextCursor(cursor);
    // Cleared so only what the insertion itself shows is compared.
    messages.shown.clear();

    if (doubleClick) {
        // Aims at the cell in the column-name column of that row.
        const QRect cell = table->visualRect(table->model()->index(line, 1));
        // As a person does it: a click, then the second press that makes it a double-click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        Click(Ui().useColumn);
    }
    QCOMPARE(Ui().messageTemplate->toPlainText(), expected);
    QCOMPARE(messages.shown, shown);
}

void ImportWizardTest::exampleWindowShowsTheSchoolExample()
{
    OpenTemplatePage();
    QString title;
    QStringList texts;
    QString button;
    // The handler has to be registered before the click, because the example dialog is modal and
    // the click returns only after it closes. The handler reads the dialog's texts and then
    // presses OK.
    WhenModal<ui::CPersonalised_Example_Dlg>([&](ui::CPersonalised_Example_Dlg *dialog) {
        title = dialog->windowTitle();
        texts = dialog->Texts();
        button = dialog->OkButton()->text();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(Ui().showExample);
    QCOMPARE(title, QStringLiteral("Example of personalized Dynamic Message"));
    QCOMPARE(button, QStringLiteral("OK"));
    const QStringList expected = {
        QString::fromUtf8(u8"If any Excel file contains following information of student of any school, you may "
                          u8"dynamically compose personalize messages to the parents of all students:\n\n"
                          u8"Column 1: Parent’s Mobile Numbers\nColumn 2: Parent’s name\nColumn 3: Student Name\n"
                          u8"Column 4: Class\nColumn 5: Section\nColumn 6: Total Marks\nColumn 7: Marks Obtained\n"
                          u8"Column 8: Passed/Failed Status\n"),
        QString::fromUtf8(u8"You can compose the SMS for informing all the parents about their child’s result as "
                          u8"follows:"),
        QStringLiteral("Dear <COL-2> ,\nThis is to inform you that <COL-3> , studying in <COL-4> <COL-5> has <COL-8> "
                       "by obtaining <COL-7> marks out of <COL-6> in monthly tests.\nRegards\n\nXYZ School\n"),
        QStringLiteral("And the message that will be sent to recipient mobile will be something like:"),
        QStringLiteral("Dear Rorad Divade ,\nThis is to inform you that Zorur Divade , studying in VII C has Passed "
                       "by obtaining 564 marks out of 600 in monthly tests.\nRegards\n\nXYZ School\n"),
    };
    QCOMPARE(texts, expected);
    // Closing the example returns to the wizard, which stays open.
    QVERIFY(wizard->isVisible());
}

// QTEST_MAIN creates the QApplication and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ImportWizardTest)
#include "ImportWizardTest.moc"
