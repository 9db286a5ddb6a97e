// Bringing numbers into the list and writing it out: "Load Contacts From File"
// with text files and workbooks, "Add or Paste numbers Manually", "Export"
// and its completion dialog, and opening a file with the desktop's program.
// Each command runs over a plain list and window with services that answer
// and record; dialogs are driven through their real buttons.

#include "messages/NumberImport.h"
#include "messages/WorkbookImport.h"
#include "platform/DesktopOpen.h"
#include "platform/SystemError.h"
#include "ui/CAdd_Paste_Numbers_Dlg.h"
#include "ui/CContactsFileImport.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListExport.h"
#include "ui/CSelect_Excel_Sheet_Dlg.h"
#include "ui/CWaitWindow.h"
#include "support/TestSupport.h"
#include "ui/WindowFixture.h"
#include "workbook/WorkbookReader.h"
#include "workbook/WorkbookWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace velmo;
using app::MessageAnswer;
using test::Msg;

namespace {

// Turns the UTF-8 message constants into QString for comparing with the texts the message service
// recorded.
QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

using test::WaitTexts;

// A list, a window standing for the main window and its fields, in a scratch folder.
struct CListFixture {
    // Scratch folder removed with the fixture; tests write every file under it, so its listings
    // show only what the test and the command made.
    QTemporaryDir dir;
    settings::CMainOptions options;
    // The list is built on these options, and tests switch options.SkipDuplicates after
    // construction with effect, so the list acts on the options as they are when rows come in.
    messages::CRecipientList list{options};
    test::CFakeMessages messages;
    test::CFakeFileDialogs files;
    QWidget window;
    // What the composer callback returns; imported rows take this message, "Hello" unless a test
    // changes it.
    QString composer = QStringLiteral("Hello");
    // The typed number field; a non-empty value makes an import stop at once.
    QString numberField;
    int focusCalls = 0;

    CListFixture()
    {
        // The file dialog service is given the window so that, when asked, it can record the
        // window's state.
        files.window = &window;
        window.resize(400, 300);
        window.show();
    }

    ui::CListContext Context()
    {
        // The callbacks, in order, read the composer, read the number field, clear it and count a
        // focus request, all on this fixture's fields.
        return {list,
                messages,
                files,
                &window,
                [this] { return composer; },
                [this] { return numberField; },
                [this] { numberField.clear(); },
                [this] { ++focusCalls; }};
    }
    QString PathOf(const QString &name) const { return dir.filePath(name); }
    // Aborts the whole run with qFatal when the file cannot be opened or not every byte is
    // written; returns the full path.
    QString Write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(PathOf(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return file.fileName();
    }
    // Numbers put straight into the list, top first, with the message "old".
    void Fill(const QStringList &numbers)
    {
        // All rows go in through one AppendRows call with the message "old", so later imported
        // rows, which carry the composer text, can be told apart.
        QList<messages::RecipientRow> rows;
        for (const QString &number : numbers)
            rows.append({number, QStringLiteral("old")});
        list.AppendRows(rows);
    }
    QStringList Numbers() const
    {
        QStringList numbers;
        for (int i = 0; i < list.RowCount(); ++i)
            numbers << list.GetRow(i).Number;
        return numbers;
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; i < list.RowCount(); ++i)
            texts << list.GetRow(i).Message;
        return texts;
    }
    // What every way out of a command leaves behind.
    bool SettledAfterCommand() const { return window.isEnabled() && !list.ListBusy && WaitTexts().isEmpty(); }
};

// A sheet's rows as texts, header included.
QList<QStringList> ReadBack(const QString &path, int sheet = 0)
{
    QString error;
    const auto reader = workbook::CWorkbookReader::Open(path, &error);
    // A workbook that will not open logs the reason and reads back as no rows, so the comparison
    // after it fails instead of the test crashing.
    if (!reader) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QList<QStringList> rows;
    // Each row's cells are collected in order; the row index is ignored and returning true keeps
    // the reader going.
    reader->ReadRows(sheet, [&rows](int, const QStringList &cells) {
        rows << cells;
        return true;
    }, &error);
    return rows;
}

workbook::RowSource RowsOf(const QList<QStringList> &rows)
{
    // The lambda is not mutable and is copied into RowSource, so the position lives in a
    // shared_ptr that every copy updates; the rows are handed out once in total.
    auto next = std::make_shared<qsizetype>(0);
    return [rows, next](QStringList &row) {
        // For two rows the calls give row 0, row 1, then false, which ends the writer's input.
        if (*next >= rows.size())
            return false;
        row = rows[(*next)++];
        return true;
    };
}

// Acts on the sheet dialog once its exec() runs; if `act` stops early (a
// failed check) the dialog is cancelled so the command still ends.
void DriveSheetDialog(std::function<void(ui::CSelect_Excel_Sheet_Dlg *)> act)
{
    // `act` is captured by value because the handler runs later, inside the dialog's exec().
    test::WhenModal<ui::CSelect_Excel_Sheet_Dlg>([act](ui::CSelect_Excel_Sheet_Dlg *dialog) {
        act(dialog);
        // A failed QCOMPARE returns from `act` with the dialog still open; rejecting it lets
        // LoadFile return so the failure is reported.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Clicks a sheet in the list, as the user chooses one.
void ChooseSheet(ui::CSelect_Excel_Sheet_Dlg *dialog, int sheet)
{
    // Clicks the centre of the item's rectangle in the viewport, so the sheet is selected through
    // the same mouse path a user takes.
    QListWidget *sheets = dialog->SheetList();
    QTest::mouseClick(sheets->viewport(), Qt::LeftButton, {}, sheets->visualItemRect(sheets->item(sheet)).center());
}

} // namespace

class ImportExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh fixture for every test function and every data row, so rows, answers and recorded
    // calls never carry over.
    void init() { f = std::make_unique<CListFixture>(); }
    void cleanup() { f.reset(); }

    // "Load Contacts From File", text files
    void textFile_data();
    void textFile();
    void replaceOrAppend_data();
    void replaceOrAppend();
    void fileDialogAndRefusals_data();
    void fileDialogAndRefusals();
    void replaceKeepsTheListUntilAFileIsRead_data();
    void replaceKeepsTheListUntilAFileIsRead();
    void replaceTakesNumbersOfTheOldRows();
    void everyImportSetsTheLastAppliedMessage();
    void typedNumberAndBusyListStopAtOnce();
    void nothingAddedWhenEveryNumberIsADuplicate();
    void counterGrowsWhileTheFileIsRead();

    // "Add or Paste numbers Manually"
    void pasteDialogRows();
    void pasteDialogTotalRows_data();
    void pasteDialogTotalRows();
    void pasteDialogRefusesAnEmptyField();

    // "Load Contacts From File", workbooks
    void workbookColumnsLeftColumnFirst();
    void workbookSheetChoice();
    void workbookSelectAllAndCancel();
    void workbookThatCannotBeOpened();
    void workbookWithADamagedSheet();

    // "Export"
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportExtensionRule_data();
    void exportExtensionRule();
    void exportAsksBeforeReplacingAFileNamedByItsNewExtension();
    void exportRefusals();
    void exportCapacityQuestionAnsweredNo();
    void exportFailureKeepsTheOldFile();

    // ShowExportDone and the desktop opener
    void exportDoneDialog_data();
    void exportDoneDialog();
    void desktopOpen_data();
    void desktopOpen();

private:
    // An empty path stands for a cancelled file dialog; a new import command runs each time and
    // its count of added numbers is returned.
    int LoadFile(const QString &path)
    {
        f->files.openAnswer = path;
        return ui::CContactsFileImport(f->Context()).Run();
    }
    std::unique_ptr<CListFixture> f;
};

// ---------------------------------------------------------------------------
// Text files

void ImportExportTest::textFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("added"); // numbers, top first
    QTest::addColumn<QString>("shown");     // the message at the end, empty for none

    const QString nothing = Msg(messages::kNothingImportedText);
    // Commas and CR LF both separate numbers.
    QTest::newRow("comma and CR LF") << QByteArray("111,222\r\n333") << QStringList{"111", "222", "333"} << QString();
    // A blank inside a piece is removed, so "98 765" gives one number.
    QTest::newRow("blank inside a number") << QByteArray("98 765") << QStringList{"98765"} << QString();
    // The empty piece between two commas is skipped.
    QTest::newRow("two commas") << QByteArray("98,,765") << QStringList{"98", "765"} << QString();
    QTest::newRow("semicolons and Tabs") << QByteArray("302; 303\t304") << QStringList{"302", "303", "304"}
                                         << QString();
    QTest::newRow("blank lines, lone CR") << QByteArray("\n\n111\r\r222\n \n") << QStringList{"111", "222"}
                                          << QString();
    // Each piece is judged alone: "12a" and "1+2" fail, while "+44-20" gives "+4420" and "(0)12"
    // gives "012", so a leading plus is kept and dashes and brackets are dropped.
    QTest::newRow("number rule per piece") << QByteArray("12a,+44-20,(0)12,1+2") << QStringList{"+4420", "012"}
                                           << QString();
    // The non-ASCII bytes inside the first piece make it fail, leaving only "222".
    QTest::newRow("UTF-8 without a mark, byte by byte")
        << QByteArray("+44\xC2\xA0" "111,222") << QStringList{"222"} << QString();
    // A byte-order mark refuses the whole file even when a number follows; the length is given
    // because the bytes contain zeros.
    QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE" "1\0" "1\0", 6) << QStringList{}
                                   << Msg(messages::kAnsiFileOnlyText);
    QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0" "1", 4) << QStringList{}
                                   << Msg(messages::kAnsiFileOnlyText);
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "111") << QStringList{}
                                << Msg(messages::kAnsiFileOnlyText);
    // An empty file and a file of separators alone get different messages.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << Msg(messages::kFileEmptyText);
    QTest::newRow("separators only") << QByteArray(", \r\n,\n") << QStringList{} << nothing;
}

void ImportExportTest::textFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, added);
    QFETCH(QString, shown);
    f->Fill({"900", "901"});
    // The one queued answer is taken by the replace-or-append question.
    f->messages.answers = {MessageAnswer::No}; // append

    const int count = LoadFile(f->Write(QStringLiteral("contacts.txt"), content));

    QCOMPARE(count, added.size());
    // New numbers go above the old rows, in file order.
    QCOMPARE(f->Numbers(), added + QStringList({"900", "901"}));
    // Only the new rows take the composer text; the old ones keep "old".
    QCOMPARE(f->Messages(), QStringList(added.size(), QStringLiteral("Hello")) + QStringList({"old", "old"}));
    // The list already has rows, so the replace question is always the first message, with any
    // refusal after it.
    QStringList expected{QStringLiteral("Information: ") + Text(ui::kReplaceOrAppendText)};
    if (!shown.isEmpty())
        expected << shown;
    QCOMPARE(f->messages.shown, expected);
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::replaceOrAppend_data()
{
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("fileAsked");
    const QStringList old{"501", "502", "503", "504", "505"};
    QTest::newRow("Yes replaces") << MessageAnswer::Yes << QStringList{"111", "222", "333"} << true;
    QTest::newRow("No appends, new first") << MessageAnswer::No << QStringList{"111", "222", "333"} + old << true;
    // Cancel stops before the file dialog and leaves all five rows.
    QTest::newRow("Cancel stops") << MessageAnswer::Cancel << old << false;
}

void ImportExportTest::replaceOrAppend()
{
    QFETCH(MessageAnswer, answer);
    QFETCH(QStringList, rows);
    QFETCH(bool, fileAsked);
    f->Fill({"501", "502", "503", "504", "505"});
    f->messages.answers = {answer};

    LoadFile(f->Write(QStringLiteral("three.txt"), "111\r\n222\r\n333\r\n"));

    QCOMPARE(f->Numbers(), rows);
    // The file dialog is asked only after Yes or No.
    QCOMPARE(f->files.calls.size(), fileAsked ? 1 : 0);
    QCOMPARE(f->messages.shown, QStringList{QStringLiteral("Information: ") + Text(ui::kReplaceOrAppendText)});
    // The replace question is shown with the Question icon.
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Question});
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::fileDialogAndRefusals_data()
{
    QTest::addColumn<QString>("name");   // the file chosen; empty = cancelled, "missing.txt" is never made
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("cancelled") << QString() << QStringList{};
    QTest::newRow("path does not exist") << QStringLiteral("missing.txt")
                                         << QStringList{QStringLiteral("Warning: ") + Text(ui::kFileNotFoundText)};
    // A .csv is refused by its extension alone, though it holds a valid number.
    QTest::newRow("other extension") << QStringLiteral("contacts.csv") << QStringList{Msg(ui::kInvalidFileText)};
    // The extension check ignores case; the list is empty, so no question is asked and a good file
    // shows nothing.
    QTest::newRow("extension in capitals") << QStringLiteral("CONTACTS.TXT") << QStringList{};
}

void ImportExportTest::fileDialogAndRefusals()
{
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    f->Write(QStringLiteral("contacts.csv"), "111\n");
    f->Write(QStringLiteral("CONTACTS.TXT"), "111\n");

    LoadFile(name.isEmpty() ? QString() : f->PathOf(name));

    QCOMPARE(f->messages.shown, shown);
    // The file dialog is asked exactly once in each case, including the cancelled one.
    QCOMPARE(f->files.calls.size(), 1);
    const test::CFakeFileDialogs::Asked &asked = f->files.calls.first();
    QCOMPARE(asked.filter, QStringLiteral("Text & Excel Files(*.txt *.xls *.xlsx)"));
    // The start folder must be StartFolder() and must exist.
    QCOMPARE(asked.folder, ui::CContactsFileImport::StartFolder());
    QVERIFY(!asked.folder.isEmpty() && QDir(asked.folder).exists());
    // The window is disabled and the wait window up from the file dialog on.
    QVERIFY(!asked.windowEnabled);
    // At the moment the dialog was asked, the importing text was the only wait window text.
    QCOMPARE(asked.waitTexts, QStringList{Text(ui::kImportingContactsText)});
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::replaceKeepsTheListUntilAFileIsRead_data()
{
    QTest::addColumn<QString>("name"); // the file chosen; empty = cancelled, "missing.txt" is never made
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown"); // after the replace question; empty for none
    QTest::newRow("file dialog cancelled") << QString() << QByteArray() << QString();
    QTest::newRow("path does not exist") << QStringLiteral("missing.txt") << QByteArray()
                                         << QStringLiteral("Warning: ") + Text(ui::kFileNotFoundText);
    QTest::newRow("other extension") << QStringLiteral("list.csv") << QByteArray("111") << Msg(ui::kInvalidFileText);
    QTest::newRow("byte-order mark") << QStringLiteral("bom.txt") << QByteArray("\xEF\xBB\xBF" "111")
                                     << Msg(messages::kAnsiFileOnlyText);
    QTest::newRow("empty file") << QStringLiteral("empty.txt") << QByteArray() << Msg(messages::kFileEmptyText);
    QTest::newRow("no number in it") << QStringLiteral("words.txt") << QByteArray("Mobile,abc\r\n12a")
                                     << Msg(messages::kNothingImportedText);
    // A .xlsx whose bytes are not a readable workbook gets kOpenWorkbookFailedText.
    QTest::newRow("workbook that does not open") << QStringLiteral("book.xlsx") << QByteArray("PK\x03\x04 no zip")
                                                 << Msg(messages::kOpenWorkbookFailedText);
}

void ImportExportTest::replaceKeepsTheListUntilAFileIsRead()
{
    // "Yes" at the replace question once emptied the list before the file
    // dialog opened: every way out without a number left the user nothing.
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    const QStringList old{"501", "502", "503"};
    f->Fill(old);
    f->list.SetLastAppliedMessage(QStringLiteral("old"));
    // Only names meant to exist are written: "missing.txt" stays absent, and an empty name means
    // the dialog was cancelled.
    if (!name.isEmpty() && name != QLatin1String("missing.txt"))
        f->Write(name, content);
    f->messages.answers = {MessageAnswer::Yes};

    // Every way out without numbers adds 0, even after Yes to replace.
    QCOMPARE(LoadFile(name.isEmpty() ? QString() : f->PathOf(name)), 0);

    QCOMPARE(f->files.calls.size(), 1);
    QStringList expected{QStringLiteral("Information: ") + Text(ui::kReplaceOrAppendText)};
    if (!shown.isEmpty())
        expected << shown;
    QCOMPARE(f->messages.shown, expected);
    // Rows, their messages and the last-applied message are all untouched, so a replace only takes
    // effect once a file yields numbers.
    QCOMPARE(f->Numbers(), old);
    QCOMPARE(f->Messages(), QStringList(3, QStringLiteral("old")));
    QCOMPARE(f->list.LastAppliedMessage(), QStringLiteral("old"));
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::replaceTakesNumbersOfTheOldRows()
{
    // The old rows are gone before the new numbers are checked, so with
    // duplicate skipping on a number of the old list comes in again.
    f->options.SkipDuplicates = true;
    f->Fill({"111", "222"});
    f->messages.answers = {MessageAnswer::Yes};
    // From "111, 333, 111" two come in: the second 111 of the file is skipped, the old 111 is not,
    // as the old rows are gone by then.
    QCOMPARE(LoadFile(f->Write(QStringLiteral("new.txt"), "111\n333\n111\n")), 2);
    QCOMPARE(f->Numbers(), (QStringList{"111", "333"}));
    QCOMPARE(f->Messages(), (QStringList{"Hello", "Hello"}));
    // Only the replace question is shown; skipped duplicates bring no message when something was
    // added.
    QCOMPARE(f->messages.shown.size(), 1);
}

void ImportExportTest::everyImportSetsTheLastAppliedMessage()
{
    // Rows that come in while the list has no last-applied message make the
    // composer text the last-applied one, as Add does.
    LoadFile(f->Write(QStringLiteral("one.txt"), "111\n"));
    QCOMPARE(f->list.LastAppliedMessage(), QStringLiteral("Hello"));
    f->composer = QStringLiteral("Other");
    f->messages.answers = {MessageAnswer::No};
    LoadFile(f->Write(QStringLiteral("two.txt"), "222\n"));
    QCOMPARE(f->list.LastAppliedMessage(), QStringLiteral("Hello")); // set once, until the list empties

    // ClearAll also resets the last-applied message to empty.
    f->list.ClearAll();
    QCOMPARE(f->list.LastAppliedMessage(), QString());
    ui::CAdd_Paste_Numbers_Dlg paste(f->Context());
    paste.NumbersEdit()->setPlainText(QStringLiteral("333"));
    // The paste dialog follows the same rule and takes the current composer text, "Other".
    QTest::mouseClick(paste.OkButton(), Qt::LeftButton);
    QCOMPARE(f->list.LastAppliedMessage(), QStringLiteral("Other"));

    // An empty composer sets nothing.
    f->list.ClearAll();
    f->composer.clear();
    LoadFile(f->Write(QStringLiteral("three.txt"), "444\n"));
    // With an empty composer the row still comes in, but no last-applied message is set.
    QCOMPARE(f->list.RowCount(), 1);
    QCOMPARE(f->list.LastAppliedMessage(), QString());
}

void ImportExportTest::typedNumberAndBusyListStopAtOnce()
{
    const QString path = f->Write(QStringLiteral("a.txt"), "111\n");
    // A typed number stops the import at once: one message, one focus request, the field kept and
    // no file dialog.
    f->numberField = QStringLiteral("0123");
    QCOMPARE(LoadFile(path), 0);
    QCOMPARE(f->messages.shown, QStringList{Msg(ui::kInsertEnteredNumberText)});
    QCOMPARE(f->focusCalls, 1);
    QCOMPARE(f->numberField, QStringLiteral("0123")); // kept for the user to add
    QVERIFY(f->files.calls.isEmpty());

    f->messages.Clear();
    f->numberField.clear();
    // With ListBusy set the command returns 0 silently, before the window is disabled or any
    // dialog is asked.
    f->list.ListBusy = true;
    QCOMPARE(LoadFile(path), 0);
    QVERIFY(f->messages.shown.isEmpty());
    QVERIFY(f->files.calls.isEmpty());
    QVERIFY(f->window.isEnabled());
    // Reset so the row check and the fixture's teardown see a normal list.
    f->list.ListBusy = false;
    QCOMPARE(f->list.RowCount(), 0);
}

void ImportExportTest::nothingAddedWhenEveryNumberIsADuplicate()
{
    f->options.SkipDuplicates = true;
    f->Fill({"111", "222"});
    f->messages.answers = {MessageAnswer::No};
    // The file holds three numbers, all duplicates (111, 222, 111), which gives the 3 and the 3
    // duplicates in the message.
    LoadFile(f->Write(QStringLiteral("dup.txt"), "111\n222,111\n"));
    QCOMPARE(f->Numbers(), (QStringList{"111", "222"}));
    // The replace question, then the reason nothing was added.
    QCOMPARE(f->messages.shown.size(), 2);
    // Nothing was unreadable: no alarm about a damaged file, the reason instead.
    QCOMPARE(f->messages.shown.last(), Msg("No number was added: all 3 were already in the list (3 duplicate)."));
}

void ImportExportTest::counterGrowsWhileTheFileIsRead()
{
    constexpr int kNumbers = 45000; // three batches of the reader
    QByteArray content;
    for (int i = 0; i < kNumbers; ++i)
        content += QByteArray::number(700000000 + i) + "\r\n";
    QList<int> counts;
    connect(&f->list, &messages::CRecipientList::RowCountChanged, this, [&counts](int count) { counts << count; });

    QCOMPARE(LoadFile(f->Write(QStringLiteral("big.txt"), content)), kNumbers);

    // At least three count changes show the count was reported while reading, not only at the end,
    // and sorting shows it only grows.
    QVERIFY2(counts.size() >= 3, qPrintable(QStringLiteral("%1 count changes").arg(counts.size())));
    QVERIFY(std::is_sorted(counts.begin(), counts.end()));
    QCOMPARE(counts.last(), kNumbers);
    QCOMPARE(f->list.GetRow(0).Number, QStringLiteral("700000000"));
    // The file's first line is row 0 and its last, 700044999, is row 44999.
    QCOMPARE(f->list.GetRow(kNumbers - 1).Number, QString::number(700000000 + kNumbers - 1));
    // The list was empty, so no question is shown.
    QVERIFY(f->messages.shown.isEmpty());
}

// ---------------------------------------------------------------------------
// Paste dialog

void ImportExportTest::pasteDialogRows()
{
    f->Fill({"900"});
    ui::CAdd_Paste_Numbers_Dlg dialog(f->Context());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add or Paste numbers Manually"));
    dialog.show();
    QPlainTextEdit *edit = dialog.NumbersEdit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("111"));
    QTest::keyClick(edit, Qt::Key_Tab); // a separator, not a move to the next control
    QTest::keyClicks(edit, QStringLiteral("222"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("333\tabc\t\t900"));
    // The Tab stays in the text as a separator.
    QCOMPARE(edit->toPlainText(), QStringLiteral("111\t222\n333\tabc\t\t900"));
    // Two lines make two rows, however many pieces they hold.
    QCOMPARE(dialog.TotalRowsLabel()->text(), QStringLiteral("Total Rows : 2"));

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // 4 added: "abc" fails the number rule and the empty piece between two Tabs is skipped,
    // leaving 111, 222, 333 and 900.
    QCOMPARE(dialog.Added(), 4);
    // The typed 900 comes in beside the existing one, so the fixture's default options do not skip
    // duplicates.
    QCOMPARE(f->Numbers(), (QStringList{"111", "222", "333", "900", "900"}));
    QCOMPARE(f->Messages(), (QStringList{"Hello", "Hello", "Hello", "Hello", "old"}));
    QVERIFY(f->messages.shown.isEmpty());
}

void ImportExportTest::pasteDialogTotalRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << QString() << 0; // an empty box holds no row
    QTest::newRow("one line") << QStringLiteral("111\t222") << 1;
    QTest::newRow("three lines") << QStringLiteral("1\n2\n3") << 3;
    // The empty line after a final line break is no row of its own.
    QTest::newRow("trailing line break") << QStringLiteral("1\n") << 1;
    QTest::newRow("five pasted lines") << QStringLiteral("1\n2\n3\n4\n5\n") << 5;
    // A blank line between two others counts as a row.
    QTest::newRow("blank line between") << QStringLiteral("1\n\n3") << 3;
}

void ImportExportTest::pasteDialogTotalRows()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    ui::CAdd_Paste_Numbers_Dlg dialog(f->Context());
    // A four-line text is set first, so each case shows the label recounting on a change, down to
    // 0 for an empty box.
    dialog.NumbersEdit()->setPlainText(QStringLiteral("x\ny\nz\nw"));
    dialog.NumbersEdit()->setPlainText(text);
    QCOMPARE(dialog.TotalRowsLabel()->text(), QStringLiteral("Total Rows : %1").arg(rows));
}

void ImportExportTest::pasteDialogRefusesAnEmptyField()
{
    ui::CAdd_Paste_Numbers_Dlg dialog(f->Context());
    dialog.show();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // An empty field is refused with kNoItemToInsertText; the dialog stays open and its result is
    // still Rejected.
    QCOMPARE(f->messages.shown, QStringList{Msg(ui::kNoItemToInsertText)});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(f->list.RowCount(), 0);

    // Pieces that all fail the number rule close the dialog without a word.
    dialog.NumbersEdit()->setPlainText(QStringLiteral("abc\n\t\n"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // No message beyond the earlier refusal.
    QCOMPARE(f->messages.shown.size(), 1);
    QCOMPARE(f->list.RowCount(), 0);
}

// ---------------------------------------------------------------------------
// Workbooks

void ImportExportTest::workbookColumnsLeftColumnFirst()
{
    const QString path = f->PathOf(QStringLiteral("people.xlsx"));
    // The third row has an empty Mobile cell.
    QVERIFY(workbook::WriteXlsxTable(path, {"Mobile", "Name", "Landline"},
                                     RowsOf({{"111", "Ann", "555"}, {"0222", "Bob", "666"}, {"", "Cy", "777"}}))
                .ok);
    f->Fill({"900"});
    f->messages.answers = {MessageAnswer::No};
    QStringList refusals;
    bool dialogSeen = false;
    // The handler is registered before LoadFile, which opens the dialog and runs its exec().
    DriveSheetDialog([&](ui::CSelect_Excel_Sheet_Dlg *dialog) {
        dialogSeen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Excel Sheet To Open"));
        QCOMPARE(dialog->SheetList()->count(), 1);
        QCOMPARE(dialog->SheetList()->item(0)->text(), QStringLiteral("Sheet1"));
        // The first sheet is chosen as the dialog opens: its columns are there at once.
        QCOMPARE(dialog->SheetList()->selectedItems().size(), 1);
        QCOMPARE(dialog->ColumnList()->count(), 3);
        // No sheet chosen: no columns.
        dialog->SheetList()->clearSelection();
        QCOMPARE(dialog->ColumnList()->count(), 0);
        // OK with no sheet selected keeps the dialog open.
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        ChooseSheet(dialog, 0);
        QCOMPARE(dialog->ColumnList()->count(), 3);
        QCOMPARE(dialog->ColumnList()->item(2)->text(), QStringLiteral("Landline"));
        // Columns but none checked.
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Everything after the replace question: the refusal for OK without columns and the one
        // for no column checked.
        refusals = f->messages.shown.mid(1);
        // The third column is checked before the first, so the import order is shown to follow
        // column position, not the order of checking.
        dialog->ColumnList()->item(2)->setCheckState(Qt::Checked);
        dialog->ColumnList()->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });

    // 5 = column 0 gives "111" and "0222" (the header and the empty cell fail) and column 2 gives
    // 555, 666 and 777.
    QCOMPARE(LoadFile(path), 5);

    QVERIFY(dialogSeen);
    QCOMPARE(refusals, (QStringList{Msg(ui::kNoColumnText), Msg(ui::kNoColumnSelectedText)}));
    // The header words fail the number rule; all of the left column comes first.
    QCOMPARE(f->Numbers(), (QStringList{"111", "0222", "555", "666", "777", "900"}));
    QCOMPARE(f->Messages(), (QStringList{"Hello", "Hello", "Hello", "Hello", "Hello", "old"}));
    QCOMPARE(f->messages.shown.size(), 3); // the question and the two refusals
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::workbookSheetChoice()
{
    // One row past a sheet's capacity puts the last row on a second sheet.
    const QString path = f->PathOf(QStringLiteral("two sheets.xls"));
    int next = 0;
    // The source stops only once next exceeds the capacity, so it yields kXlsRowsPerSheet + 1
    // numbers, 100000 up to 100000 + kXlsRowsPerSheet.
    const auto rows = [&next](QStringList &row) {
        if (next > workbook::kXlsRowsPerSheet)
            return false;
        row << QString::number(100000 + next++);
        return true;
    };
    QVERIFY(workbook::WriteXlsTable(path, {{QStringLiteral("Number"), workbook::ColumnType::Text}}, rows).ok);
    DriveSheetDialog([](ui::CSelect_Excel_Sheet_Dlg *dialog) {
        QCOMPARE(dialog->SheetList()->count(), 2);
        // The second sheet holds only the number that did not fit on the first.
        ChooseSheet(dialog, 1);
        QCOMPARE(dialog->ColumnList()->count(), 1);
        dialog->ColumnList()->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });

    QCOMPARE(LoadFile(path), 1);
    QCOMPARE(f->Numbers(), QStringList{QString::number(100000 + workbook::kXlsRowsPerSheet)});
}

void ImportExportTest::workbookSelectAllAndCancel()
{
    const QString path = f->PathOf(QStringLiteral("cols.xlsx"));
    // The empty middle header gets a generated name in the dialog.
    QVERIFY(workbook::WriteXlsxTable(path, {"A", "", "C"}, RowsOf({{"111", "222", "333"}})).ok);
    DriveSheetDialog([](ui::CSelect_Excel_Sheet_Dlg *dialog) {
        ChooseSheet(dialog, 0);
        QListWidget *columns = dialog->ColumnList();
        QCOMPARE(columns->count(), 3);
        QCOMPARE(columns->item(1)->text(), QStringLiteral("Untitled Column 1"));
        // Space on the select-all box checks every column.
        QTest::keyClick(dialog->SelectAllBox(), Qt::Key_Space);
        QCOMPARE(dialog->ChosenColumns(), (QList<int>{0, 1, 2}));
        // Unchecking one column clears the select-all box, and checking it again sets the box once
        // more.
        columns->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!dialog->SelectAllBox()->isChecked());
        QCOMPARE(dialog->ChosenColumns(), (QList<int>{0, 2}));
        columns->item(1)->setCheckState(Qt::Checked);
        QVERIFY(dialog->SelectAllBox()->isChecked());
        QTest::keyClick(dialog->SelectAllBox(), Qt::Key_Space);
        QVERIFY(dialog->ChosenColumns().isEmpty());
        // Cancel ends the import with nothing added; the list was empty, so no message at all.
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });

    QCOMPARE(LoadFile(path), 0);
    QCOMPARE(f->list.RowCount(), 0);
    QVERIFY(f->messages.shown.isEmpty());
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::workbookThatCannotBeOpened()
{
    f->Fill({"900"});
    f->messages.answers = {MessageAnswer::No};
    LoadFile(f->Write(QStringLiteral("broken.xlsx"), "PK\x03\x04 this is no workbook"));
    QCOMPARE(f->messages.shown.last(), Msg(messages::kOpenWorkbookFailedText));
    QCOMPARE(f->Numbers(), QStringList{"900"});
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::workbookWithADamagedSheet()
{
    // Made by openpyxl, then the sheet's XML cut off: choosing the sheet says
    // the range cannot be taken, never that the sheet is empty, and the list
    // stays as it was.
    if (!test::PythonHas(QStringLiteral("openpyxl")))
        QSKIP("python3-openpyxl is needed");
    const QString path = f->PathOf(QStringLiteral("cut.xlsx"));
    QString error;
    // The script writes 20 numbers and rewrites the archive with the sheet's part cut to half its
    // length; a null result means the script failed, with the reason in `error`.
    QVERIFY2(!test::RunPython(QStringLiteral(R"(
import io, sys, zipfile, openpyxl
book = openpyxl.Workbook()
for n in range(20):
    book.active.append([447700900000 + n])
data = io.BytesIO()
book.save(data)
src = zipfile.ZipFile(data)
with zipfile.ZipFile(sys.argv[1], "w") as out:
    for part in src.namelist():
        bytes = src.read(part)
        out.writestr(part, bytes[:len(bytes) // 2] if part == "xl/worksheets/sheet1.xml" else bytes)
print("made")
)"), {path}, &error).isNull(), qPrintable(error));
    f->Fill({"900"});
    // Yes means replace, yet the list must still hold 900 afterwards.
    f->messages.answers = {MessageAnswer::Yes};
    // Only the sheet is chosen; the dialog is then still open and is rejected by DriveSheetDialog.
    DriveSheetDialog([&](ui::CSelect_Excel_Sheet_Dlg *dialog) { ChooseSheet(dialog, 0); });
    QCOMPARE(LoadFile(path), 0);
    // After the replace question, the range failure is the only message.
    QCOMPARE(f->messages.shown.mid(1), QStringList{Msg(messages::kRangeFailedText)});
    QCOMPARE(f->Numbers(), QStringList{"900"});
    QVERIFY(f->SettledAfterCommand());
}

// ---------------------------------------------------------------------------
// Export

void ImportExportTest::exportRoundTrip_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << Text(ui::kXlsFilter) << QStringLiteral("list.xls");
    QTest::newRow("xlsx") << Text(ui::kXlsxFilter) << QStringLiteral("list.xlsx");
}

void ImportExportTest::exportRoundTrip()
{
    QFETCH(QString, filter);
    QFETCH(QString, file);
    // The messages carry an apostrophe, non-Latin scripts, a character outside the basic plane, an
    // empty cell and a line break, and a 16-digit number must read back digit for digit, in both
    // formats.
    const QList<QStringList> rows{
        {"+447700900123", "Dear O'Brien, it's ready"},
        {"00441234", QStringLiteral("Привет, как дела?")},
        {"1234567890123456", QStringLiteral("你好，世界")},
        {"98765", QStringLiteral("مرحبا 😀")},
        {"5550000", QString()},
        {"5551111", QStringLiteral("two\nlines")},
    };
    QList<messages::RecipientRow> listRows;
    for (const QStringList &row : rows)
        listRows.append({row[0], row[1]});
    f->list.AppendRows(listRows);
    f->files.saveAnswer = f->PathOf(QStringLiteral("list")); // typed without extension
    f->files.saveFilter = filter;
    QStringList done;
    ui::CListExport command(f->Context());
    // showDone is replaced so no dialog opens; it records the text and path it is given.
    command.showDone = [&](const QString &text, const QString &path) {
        done << text << path;
        QVERIFY(f->SettledAfterCommand()); // back to normal before the dialog
    };

    QVERIFY(command.Run());

    const QString path = f->PathOf(file);
    QCOMPARE(done, (QStringList{Text(ui::kListExportedText), path}));
    QCOMPARE(f->files.calls.size(), 1);
    // The save dialog offers xls first, then xlsx.
    QCOMPARE(f->files.calls.first().filter, QStringLiteral("Excel(97-2003) Files(*.xls);;Excel Files(*.xlsx)"));
    // A header row "Number", "Message" comes before the rows.
    QCOMPARE(ReadBack(path), QList<QStringList>({QStringList{"Number", "Message"}}) + rows);
    // Hidden files are listed too, so no temporary file may remain beside the export.
    QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{file}));
    QVERIFY(f->messages.shown.isEmpty());
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::exportExtensionRule_data()
{
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("xls, none") << false << "list" << "list.xls";
    // A matching extension is kept in any case.
    QTest::newRow("xls, capitals kept") << false << "list.XLS" << "list.XLS";
    // An extension of the other kind is kept and the right one appended.
    QTest::newRow("xls, other") << false << "list.xlsx" << "list.xlsx.xls";
    // A dot in a folder name is not an extension.
    QTest::newRow("xls, dot in folder only") << false << "my.folder/list" << "my.folder/list.xls";
    QTest::newRow("xlsx, none") << true << "list" << "list.xlsx";
    QTest::newRow("xlsx, mixed case kept") << true << "list.XlSx" << "list.XlSx";
    QTest::newRow("xlsx, other") << true << "list.xls" << "list.xls.xlsx";
    QTest::newRow("xlsx, text") << true << "list.txt" << "list.txt.xlsx";
}

void ImportExportTest::exportExtensionRule()
{
    QFETCH(bool, xlsx);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QCOMPARE(ui::WithExportExtension(typed, xlsx ? ui::ExportFormat::Xlsx : ui::ExportFormat::Xls), written);
}

void ImportExportTest::exportAsksBeforeReplacingAFileNamedByItsNewExtension()
{
    f->Fill({"111"});
    const QString old = f->Write(QStringLiteral("list.xlsx"), "older file");
    // Typed "list" with the xlsx filter becomes list.xlsx, which already exists; the question
    // names the completed name.
    f->files.saveAnswer = f->PathOf(QStringLiteral("list"));
    f->files.saveFilter = Text(ui::kXlsxFilter);
    ui::CListExport command(f->Context());
    command.showDone = [](const QString &, const QString &) {};
    f->messages.answers = {MessageAnswer::No};
    // Answering No writes nothing and leaves the old bytes.
    QVERIFY(!command.Run());
    QCOMPARE(f->messages.shown, QStringList{QStringLiteral("Confirm: list.xlsx already exists.\nDo you want to replace it?")});
    QFile file(old);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("older file"));
}

void ImportExportTest::exportRefusals()
{
    ui::CListExport command(f->Context());
    bool done = false;
    command.showDone = [&done](const QString &, const QString &) { done = true; };

    // An empty list: refused before the dialog.
    QVERIFY(!command.Run());
    QCOMPARE(f->messages.shown, QStringList{Msg(messages::kListEmptyText)});
    QVERIFY(f->files.calls.isEmpty());

    // A target that cannot be opened for writing (a folder of that name:
    // tests run with rights that pass every permission check).
    f->Fill({"111"});
    f->messages.Clear();
    // A folder named locked.xls.
    QVERIFY(QDir(f->dir.path()).mkdir(QStringLiteral("locked.xls")));
    f->files.saveAnswer = f->PathOf(QStringLiteral("locked.xls"));
    f->files.saveFilter = Text(ui::kXlsFilter);
    QVERIFY(!command.Run());
    // The shown text is the system's error text for EISDIR.
    QCOMPARE(f->messages.shown, QStringList{QStringLiteral("Message: ") + platform::SystemErrorText(EISDIR)});
    // The folder is still there, untouched.
    QVERIFY(QFileInfo(f->files.saveAnswer).isDir());

    // The save dialog cancelled.
    f->messages.Clear();
    // An empty save answer stands for a cancelled dialog: no message.
    f->files.saveAnswer.clear();
    QVERIFY(!command.Run());
    QVERIFY(f->messages.shown.isEmpty());

    // A list operation running.
    f->files.calls.clear();
    f->list.ListBusy = true;
    QVERIFY(!command.Run());
    QVERIFY(f->files.calls.isEmpty());
    f->list.ListBusy = false;

    // showDone was never called in any of the four refusals.
    QVERIFY(!done);
    QVERIFY(f->SettledAfterCommand());
}

void ImportExportTest::exportCapacityQuestionAnsweredNo()
{
    // One row more than an xls sheet holds.
    QList<messages::RecipientRow> rows(workbook::kXlsRowsPerSheet + 1, messages::RecipientRow{"5551234", "x"});
    f->list.AppendRows(rows);
    f->files.saveAnswer = f->PathOf(QStringLiteral("big.xls"));
    f->files.saveFilter = Text(ui::kXlsFilter);
    f->messages.answers = {MessageAnswer::No};
    ui::CListExport command(f->Context());
    bool done = false;
    command.showDone = [&done](const QString &, const QString &) { done = true; };

    QVERIFY(!command.Run());

    // The capacity question is asked with the Question icon; answering No stops the export.
    QCOMPARE(f->messages.shown, QStringList{test::Confirm(ui::kXlsCapacityText)});
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Question});
    QVERIFY(!done);
    // Nothing was written, not even a temporary file.
    QVERIFY(QDir(f->dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The same list as .xlsx fits one sheet and is not asked about.
    f->messages.Clear();
    f->files.saveAnswer = f->PathOf(QStringLiteral("big.xlsx"));
    f->files.saveFilter = Text(ui::kXlsxFilter);
    QVERIFY(command.Run());
    QVERIFY(f->messages.shown.isEmpty());
}

void ImportExportTest::exportFailureKeepsTheOldFile()
{
    const QString old = f->Write(QStringLiteral("keep.xlsx"), "the user's older list");
    f->Fill({"111"});
    // The second row's message is one character longer than kMaxCellText, which makes the write
    // fail.
    f->list.AppendRows({{"222", QString(workbook::kMaxCellText + 1, QLatin1Char('x'))}});
    // The export targets the existing file.
    f->files.saveAnswer = old;
    f->files.saveFilter = Text(ui::kXlsxFilter);
    ui::CListExport command(f->Context());
    bool done = false;
    command.showDone = [&done](const QString &, const QString &) { done = true; };

    QVERIFY(!command.Run());

    QVERIFY(!done);
    QCOMPARE(f->messages.shown.size(), 1);
    // The single message starts with "Message: Row 2 ".
    QVERIFY2(f->messages.shown.first().startsWith(QStringLiteral("Message: Row 2 ")),
             qPrintable(f->messages.shown.first()));
    QFile file(old);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old file keeps its exact bytes.
    QCOMPARE(file.readAll(), QByteArray("the user's older list"));
    // No half-written file is left beside it.
    QCOMPARE(QDir(f->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xlsx"});
    QVERIFY(f->SettledAfterCommand());
}

// ---------------------------------------------------------------------------
// Completion dialog and the desktop opener

void ImportExportTest::exportDoneDialog_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("openerError"); // empty: the opener succeeds
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("shown");
    const QString noProgram = Text(platform::kNoOpenerText);
    QTest::newRow("OK, box unchecked") << false << true << true << QString() << false << QStringList{};
    QTest::newRow("Cancel, box checked") << true << false << true << QString() << false << QStringList{};
    QTest::newRow("OK, box checked") << true << true << true << QString() << true << QStringList{};
    // With the file gone, the opener is never called and kDoesNotExistText is shown.
    QTest::newRow("OK, file gone") << true << true << false << QString() << false
                                   << QStringList{Msg(ui::kDoesNotExistText)};
    // The opener is called but fails, and its error text is what is shown.
    QTest::newRow("OK, no program") << true << true << true << noProgram << true << QStringList{Msg(platform::kNoOpenerText)};
}

void ImportExportTest::exportDoneDialog()
{
    QFETCH(bool, checked);
    QFETCH(bool, pressOk);
    QFETCH(bool, fileThere);
    QFETCH(QString, openerError);
    QFETCH(bool, opened);
    QFETCH(QStringList, shown);
    // For the missing case the path is built but never written.
    const QString path = fileThere ? f->Write(QStringLiteral("done.xlsx"), "x") : f->PathOf(QStringLiteral("gone.xlsx"));
    QStringList openedPaths;
    // The opener callback records each path, sets the error and reports success only when the
    // error is empty.
    ui::CExport_Done_Dlg dialog(Text(ui::kListExportedText), path, f->messages, nullptr,
                                [&](const QString &file, QString *error) {
                                    openedPaths << file;
                                    *error = openerError;
                                    return openerError.isEmpty();
                                });
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Message"));
    QCOMPARE(dialog.TextLabel()->text(), Text(ui::kListExportedText));
    QCOMPARE(dialog.OpenBox()->text(), QStringLiteral("Open exported file."));
    dialog.show();
    // Space toggles the check box.
    if (checked)
        QTest::keyClick(dialog.OpenBox(), Qt::Key_Space);
    QTest::mouseClick(pressOk ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);

    // The dialog closes in every case.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(openedPaths, opened ? QStringList{path} : QStringList{});
    QCOMPARE(f->messages.shown, shown);
}

void ImportExportTest::desktopOpen_data()
{
    QTest::addColumn<bool>("withTools");
    QTest::addColumn<QString>("association"); // what xdg-mime answers
    QTest::addColumn<bool>("ok");
    QTest::newRow("a program is set up") << true << QStringLiteral("calc.desktop") << true;
    // An empty answer means no default program is set.
    QTest::newRow("nothing set up") << true << QString() << false;
    // Neither script exists, so neither tool can be found on PATH.
    QTest::newRow("no desktop tools") << false << QString() << false;
}

void ImportExportTest::desktopOpen()
{
    QFETCH(bool, withTools);
    QFETCH(QString, association);
    QFETCH(bool, ok);
    // Stand-ins for the desktop's tools, found through PATH, that record their arguments.
    const QString bin = f->PathOf(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // Each script is written to bin and made executable by its owner.
    const auto script = [&](const QString &name, const QString &body) {
        QFile file(bin + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    if (withTools) {
        // The script saves its arguments and prints the association only when one is given, always
        // exiting 0, so empty output alone is what says nothing is set up.
        script(QStringLiteral("xdg-mime"),
               QStringLiteral("echo \"$@\" > '%1/mime-args'\n[ -n '%2' ] && echo '%2'\nexit 0").arg(bin, association));
        // Writing to a .part file and renaming it makes the record appear complete at once for the
        // polling check below.
        script(QStringLiteral("xdg-open"), QStringLiteral("echo \"$1\" > '%1/opened.part' && /bin/mv '%1/opened.part' '%1/opened'").arg(bin));
    }
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds only bin, so the tools are found there or not at all; it is restored right after
    // the call.
    qputenv("PATH", QFile::encodeName(bin));
    const QString file = f->Write(QStringLiteral("list.xls"), "x");
    QString error;
    const bool opened = platform::OpenWithDesktop(file, &error);
    qputenv("PATH", savedPath);

    QCOMPARE(opened, ok);
    QCOMPARE(error, ok ? QString() : Text(platform::kNoOpenerText));
    if (withTools) {
        QFile args(bin + QStringLiteral("/mime-args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The first arguments show the opener asked for the default application of a MIME type.
        QVERIFY2(args.readAll().startsWith("query default application/"), "the file's type is asked for");
    }
    if (ok) {
        QFile record(bin + QStringLiteral("/opened"));
        // The record is written by a separate process, so it is polled for up to 2000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(record.exists(), 2000);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll().trimmed(), QFile::encodeName(file));
    } else {
        // A failed open must not have run xdg-open.
        QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/opened")));
    }
}

QTEST_MAIN(ImportExportTest)
#include "ImportExportTest.moc"
