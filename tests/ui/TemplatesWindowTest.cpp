// The "Templates" window and its "Add Template"/"Update Template" dialog,
// driven through their buttons over a scratch data folder: every refusal in
// order, the store written when each command writes it (and only when
// something changed), "Use Template" into the main window's composer, the
// import from a workbook and the exports.

#include "messages/TemplateStore.h"
#include "support/TestSupport.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CSelect_Excel_Sheet_Dlg.h"
#include "ui/CUpdateTemp.h"
#include "ui/CViewTemplates.h"
#include "ui/WindowFixture.h"
#include "workbook/WorkbookWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace velmo;
using app::MessageAnswer;
using test::Confirm;
using test::Msg;

namespace {

QString T(const char *text)
{
    return QString::fromUtf8(text);
}

// Types `text` into the next add/update dialog and presses its confirm
// button; when the dialog refuses, presses Cancel too.
void AnswerDialog(const QString &text, bool *refused = nullptr)
{
    test::WhenModal<ui::CUpdateTemp>([text, refused](ui::CUpdateTemp *dialog) {
        dialog->TextEdit()->setPlainText(text);
        QTest::mouseClick(dialog->ConfirmButton(), Qt::LeftButton);
        if (refused)
            *refused = dialog->isVisible();
        if (dialog->isVisible())
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
}

// Answers the next sheet dialog with the first column of the first sheet.
void ChooseFirstColumnOfFirstSheet()
{
    test::WhenModal<ui::CSelect_Excel_Sheet_Dlg>([](ui::CSelect_Excel_Sheet_Dlg *dialog) {
        QListWidget *sheets = dialog->SheetList();
        QTest::mouseClick(sheets->viewport(), Qt::LeftButton, {}, sheets->visualItemRect(sheets->item(0)).center());
        dialog->ColumnList()->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
}

} // namespace

class TemplatesWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        f = std::make_unique<test::CWindowFixture>();
        Open();
    }
    void cleanup()
    {
        w.reset();
        f.reset();
    }

    void refusalsOnAnEmptyList();
    void addKeepsNewestFirstAndWritesAtOnce();
    void addDialogRefusesBlankAndDuplicateTexts();
    void updateAndClearSelectedReachTheStoreOnClose();
    void clearAllAsksAndEmptiesTheStoreAtOnce();
    void useTemplateGoesInAtTheCaretAndAsksPast1600();
    void damagedStoreIsNotRewrittenWhenNothingChanged();
    void sentMessagesKeptWhileTheWindowIsOpenSurviveItsWriteBack();
    void importTakesNewCellTextsFromAWorkbook();
    void exportWritesTheChosenFormat();
    void mainWindowButtonOpensTheWindow();

private:
    void Open()
    {
        w = std::make_unique<ui::CViewTemplates>(*f->state, f->messages, f->files, f->Ui().composer, f->window.get());
        w->LoadStore(f->window.get());
        w->show();
    }
    void Reopen()
    {
        w->Ui().close->click();
        Open();
    }
    void Click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Select(std::initializer_list<int> rows)
    {
        w->Ui().list->clearSelection();
        for (int row : rows)
            w->Ui().list->selectionModel()->select(w->Ui().list->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void Add(const QString &text)
    {
        AnswerDialog(text);
        Click(w->Ui().addNew);
    }
    QByteArray Store() const { return test::ReadAll(f->paths.TemplatesStore()); }

    std::unique_ptr<test::CWindowFixture> f;
    std::unique_ptr<ui::CViewTemplates> w;
};

void TemplatesWindowTest::refusalsOnAnEmptyList()
{
    const auto &ui = w->Ui();
    QCOMPARE(w->windowTitle(), QStringLiteral("Templates"));
    QCOMPARE(ui.total->text(), QStringLiteral("Total Items : 0"));
    QCOMPARE(ui.list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Template Message"));
    for (QPushButton *button : {ui.update, ui.clearSelected, ui.clearAll, ui.useTemplate, ui.exportTemplates})
        Click(button);
    QCOMPARE(f->messages.shown,
             (QStringList{Msg(messages::kSelectTemplateToUpdateText), Msg(messages::kTemplateListEmptyText),
                          Msg(messages::kTemplateListEmptyText), Msg(messages::kTemplateListEmptyText),
                          Msg(messages::kTemplateListEmptyText)}));
}

void TemplatesWindowTest::addKeepsNewestFirstAndWritesAtOnce()
{
    Add(QStringLiteral("A"));
    Add(QStringLiteral("B"));
    Add(T("two\nlines 😀 Ελληνικά"));
    QCOMPARE(w->Templates(), (QStringList{T("two\nlines 😀 Ελληνικά"), "B", "A"}));
    QCOMPARE(w->Ui().total->text(), QStringLiteral("Total Items : 3"));
    // Written at once, newest last.
    QCOMPARE(Store(), test::Utf16Le(T("A\r\nB\r\ntwo|AP*|DX/lines 😀 Ελληνικά\r\n")));
    Reopen();
    QCOMPARE(w->Templates(), (QStringList{T("two\nlines 😀 Ελληνικά"), "B", "A"}));
    QCOMPARE(w->Ui().list->SelectedRows(), std::vector<int>{0});
    QVERIFY(f->messages.shown.isEmpty());
}

void TemplatesWindowTest::addDialogRefusesBlankAndDuplicateTexts()
{
    Add(QStringLiteral("Hello"));
    bool refused = false;
    test::WhenModal<ui::CUpdateTemp>([&refused](ui::CUpdateTemp *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add Template"));
        QCOMPARE(dialog->ConfirmButton()->text(), QStringLiteral("Add"));
        QCOMPARE(dialog->CharactersLabel()->text(), QStringLiteral("0 Characters"));
        dialog->TextEdit()->setPlainText(QStringLiteral("  \n "));
        QTest::mouseClick(dialog->ConfirmButton(), Qt::LeftButton);
        dialog->TextEdit()->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(dialog->ConfirmButton(), Qt::LeftButton);
        refused = dialog->isVisible();
        dialog->TextEdit()->setPlainText(QString(1700, QLatin1Char('x')));
        QCOMPARE(dialog->CharactersLabel()->text(), QStringLiteral("1600 Characters"));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    Click(w->Ui().addNew);
    QVERIFY(refused);
    QCOMPARE(f->messages.shown,
             (QStringList{Msg(messages::kTypeTemplateText), Msg(messages::kTemplateExistsText)}));
    QCOMPARE(w->Templates(), QStringList{"Hello"});
    // "hello" differs in case: not a duplicate.
    Add(QStringLiteral("hello"));
    QCOMPARE(w->Templates(), (QStringList{"hello", "Hello"}));
}

void TemplatesWindowTest::updateAndClearSelectedReachTheStoreOnClose()
{
    for (const char *text : {"A", "B", "C"})
        Add(QString::fromLatin1(text));
    const QByteArray before = Store();
    const auto &ui = w->Ui();

    Select({0, 1});
    Click(ui.update);
    QCOMPARE(f->messages.shown.takeLast(), Msg(messages::kSelectOneToUpdateText));

    // Row 1 is "B": "C" belongs to another row; its own text is accepted.
    Select({1});
    bool refused = false;
    test::WhenModal<ui::CUpdateTemp>([&refused](ui::CUpdateTemp *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Template"));
        QCOMPARE(dialog->TextEdit()->toPlainText(), QStringLiteral("B"));
        QCOMPARE(dialog->CharactersLabel()->text(), QStringLiteral("1 Characters"));
        dialog->TextEdit()->setPlainText(QStringLiteral("C"));
        QTest::mouseClick(dialog->ConfirmButton(), Qt::LeftButton);
        refused = dialog->isVisible();
        dialog->TextEdit()->setPlainText(QStringLiteral("B"));
        QTest::mouseClick(dialog->ConfirmButton(), Qt::LeftButton);
    });
    Click(ui.update);
    QVERIFY(refused);
    QCOMPARE(f->messages.shown.takeLast(), Msg(messages::kTemplateExistsText));
    AnswerDialog(QStringLiteral("B2\nsecond"));
    Click(ui.update);
    QCOMPARE(w->Templates(), (QStringList{"C", "B2\nsecond", "A"}));

    ui.list->clearSelection();
    Click(ui.clearSelected);
    QCOMPARE(f->messages.shown.takeLast(), Msg(messages::kSelectAtLeastOneTemplateText));
    Select({0});
    Click(ui.clearSelected);
    QCOMPARE(w->Templates(), (QStringList{"B2\nsecond", "A"}));
    QCOMPARE(ui.total->text(), QStringLiteral("Total Items : 2"));
    QCOMPARE(Store(), before); // not yet
    Click(ui.close);
    QVERIFY(!w->isVisible());
    QCOMPARE(Store(), test::Utf16Le(QStringLiteral("A\r\nB2|AP*|DX/second\r\n")));
    QVERIFY(f->messages.shown.isEmpty());
}

void TemplatesWindowTest::clearAllAsksAndEmptiesTheStoreAtOnce()
{
    Add(QStringLiteral("A"));
    f->messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Click(w->Ui().clearAll);
    QCOMPARE(w->Templates(), QStringList{"A"});
    Click(w->Ui().clearAll);
    QCOMPARE(f->messages.shown, (QStringList{Confirm(messages::kClearAllTemplatesText),
                                             Confirm(messages::kClearAllTemplatesText)}));
    QCOMPARE(f->messages.questions.first().byDefault, MessageAnswer::No); // Enter keeps them
    QVERIFY(w->Templates().isEmpty());
    QCOMPARE(Store(), QByteArray("\xFF\xFE"));
}

void TemplatesWindowTest::useTemplateGoesInAtTheCaretAndAsksPast1600()
{
    Add(QString(20, QLatin1Char('t')));
    Add(QStringLiteral("Hi "));
    const auto &ui = w->Ui();
    ui::CLimitedTextEdit *composer = f->Ui().composer;

    Select({0, 1});
    Click(ui.useTemplate);
    ui.list->clearSelection();
    Click(ui.useTemplate);
    QCOMPARE(f->messages.shown, (QStringList{Msg(messages::kSelectOneToUseText),
                                             Msg(messages::kSelectTemplateToUseText)}));
    f->messages.Clear();

    // Caret at the start: in front of the text.
    composer->setPlainText(QStringLiteral("there"));
    QTextCursor caret = composer->textCursor();
    caret.setPosition(0);
    composer->setTextCursor(caret);
    Select({0});
    Click(ui.useTemplate);
    QCOMPARE(composer->toPlainText(), QStringLiteral("Hi there"));
    QCOMPARE(f->Ui().characters->text(), QStringLiteral("8 Characters"));
    QVERIFY(!w->isVisible());

    // 1590 characters and a 20-character template: the question; No keeps all.
    Open();
    composer->setPlainText(QString(1590, QLatin1Char('c')));
    caret = composer->textCursor();
    caret.movePosition(QTextCursor::End);
    composer->setTextCursor(caret);
    Select({1});
    f->messages.answers = {MessageAnswer::No};
    Click(w->Ui().useTemplate);
    QCOMPARE(f->messages.shown.takeLast(), QStringLiteral("Confirm: ") + T(messages::kComposerLimitText));
    QCOMPARE(f->messages.icons.last(), app::MessageIcon::Warning);
    QCOMPARE(composer->toPlainText(), QString(1590, QLatin1Char('c')));
    QVERIFY(w->isVisible());
    f->messages.answers = {MessageAnswer::Yes};
    Click(w->Ui().useTemplate);
    QCOMPARE(composer->toPlainText().size(), 1600);
    QVERIFY(composer->toPlainText().endsWith(QString(10, QLatin1Char('t'))));
}

void TemplatesWindowTest::damagedStoreIsNotRewrittenWhenNothingChanged()
{
    w.reset();
    // No mark, an unfinished last line and an odd last byte.
    const QByteArray damaged = test::Utf16Le(QStringLiteral("one\r\n  \r\ntwo"), false) + "\x41";
    QVERIFY(test::WriteAll(f->paths.TemplatesStore(), damaged));
    Open();
    QCOMPARE(w->Templates(), (QStringList{"two", "one"}));
    Click(w->Ui().close);
    QCOMPARE(Store(), damaged);
    // A missing store is made again, empty, as at start.
    QVERIFY(QFile::remove(f->paths.TemplatesStore()));
    Open();
    QVERIFY(w->Templates().isEmpty());
    QVERIFY(f->messages.shown.isEmpty());
    QCOMPARE(Store(), QByteArray("\xFF\xFE"));
    // A store that cannot be read is shown and leaves an empty list.
    QVERIFY(QFile::remove(f->paths.TemplatesStore()));
    QVERIFY(QDir().mkpath(f->paths.TemplatesStore()));
    Open();
    QVERIFY(w->Templates().isEmpty());
    QCOMPARE(f->messages.shown.size(), 1);
    QVERIFY(f->messages.shown.first().startsWith(QStringLiteral("Message: Cannot ")));
    Click(w->Ui().close);
    QVERIFY(QFileInfo(f->paths.TemplatesStore()).isDir());
}

void TemplatesWindowTest::sentMessagesKeptWhileTheWindowIsOpenSurviveItsWriteBack()
{
    Add(QStringLiteral("A"));
    Add(QStringLiteral("B"));
    // A send thread keeps a sent message while the window is open.
    messages::CSentTemplates &sent = f->window->SentTemplates();
    QVERIFY(sent.Reload(nullptr));
    QCOMPARE(sent.KeepSentMessage(QStringLiteral("sent"), nullptr), messages::CSentTemplates::Keep::Added);
    QCOMPARE(sent.KeepSentMessage(QStringLiteral("B"), nullptr), messages::CSentTemplates::Keep::Skipped);

    Select({1}); // "A"
    Click(w->Ui().clearSelected);
    Click(w->Ui().close);
    QCOMPARE(Store(), test::Utf16Le(QStringLiteral("B\r\nsent\r\n")));

    // "Clear All" empties what the window shows; a text kept meanwhile stays and shows.
    Open();
    QVERIFY(sent.KeepSentMessage(QStringLiteral("later"), nullptr) == messages::CSentTemplates::Keep::Added);
    f->messages.answers = {MessageAnswer::Yes};
    Click(w->Ui().clearAll);
    QCOMPARE(w->Templates(), QStringList{"later"});
    QCOMPARE(Store(), test::Utf16Le(QStringLiteral("later\r\n")));
}

void TemplatesWindowTest::importTakesNewCellTextsFromAWorkbook()
{
    Add(QStringLiteral("known"));
    const QString book = f->home.filePath(QStringLiteral("t.xlsx"));
    const QStringList cells{"first", "known", "", "  ", T("второй 😀"), "first", "line\nbreak"};
    qsizetype next = 0;
    QVERIFY(workbook::WriteXlsxTable(book, {QStringLiteral("Texts")}, [&](QStringList &row) {
        if (next >= cells.size())
            return false;
        row << cells.at(next++);
        return true;
    }, -1).ok);

    // The wrong kind of file, then a missing one.
    f->files.openAnswer = f->home.filePath(QStringLiteral("x.txt"));
    QVERIFY(test::WriteAll(f->files.openAnswer, "x"));
    Click(w->Ui().importTemplates);
    f->files.openAnswer = f->home.filePath(QStringLiteral("missing.xlsx"));
    Click(w->Ui().importTemplates);
    QCOMPARE(f->messages.shown, (QStringList{Msg("Please select a valid file."),
                                             QStringLiteral("Warning: File does not exist on selected location.")}));
    f->messages.Clear();

    f->files.openAnswer = book;
    ChooseFirstColumnOfFirstSheet();
    Click(w->Ui().importTemplates);
    // The header cell "Texts" is a cell like the others.
    QCOMPARE(w->Templates(), (QStringList{"line\nbreak", T("второй 😀"), "first", "Texts", "known"}));
    QVERIFY(f->messages.shown.isEmpty());
    QCOMPARE(Store(), test::Utf16Le(T("known\r\nTexts\r\nfirst\r\nвторой 😀\r\nline|AP*|DX/break\r\n")));

    // Everything again: nothing new.
    ChooseFirstColumnOfFirstSheet();
    Click(w->Ui().importTemplates);
    QCOMPARE(f->messages.shown, QStringList{Msg(messages::kNoTemplateImportedText)});
}

void TemplatesWindowTest::exportWritesTheChosenFormat()
{
    Add(QStringLiteral("<script>alert(1)</script> & more"));
    const QString target = f->home.filePath(QStringLiteral("out"));
    f->files.saveAnswer = target;
    QString doneText;
    test::WhenModal<ui::CExport_Done_Dlg>([&doneText](ui::CExport_Done_Dlg *dialog) {
        doneText = dialog->TextLabel()->text();
        dialog->OpenBox()->setChecked(false);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // The first filter, .xls, is chosen unless the user picks another; the
    // name gets its extension.
    Click(w->Ui().exportTemplates);
    QCOMPARE(doneText, T(messages::kTemplatesExportedText));
    QVERIFY(QFile::exists(target + QStringLiteral(".xls")));

    f->files.saveFilter = QStringLiteral("Html Files(*.html)");
    test::WhenModal<ui::CExport_Done_Dlg>([](ui::CExport_Done_Dlg *dialog) { dialog->reject(); });
    Click(w->Ui().exportTemplates);
    QVERIFY(!QFile::exists(target + QStringLiteral(".html.xls")));
    const QByteArray page = test::ReadAll(target + QStringLiteral(".html"));
    QVERIFY(page.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(page.constData() + 2),
                                            (page.size() - 2) / 2);
    QVERIFY(text.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&nbsp;&amp;&nbsp;more<br>")));
    QVERIFY(!text.contains(QStringLiteral("<script>")));

    f->files.saveFilter = QStringLiteral("Text Files(*.txt)");
    f->files.saveAnswer = QStringLiteral("/nonexistent/folder/out.txt");
    Click(w->Ui().exportTemplates);
    QCOMPARE(f->messages.shown, QStringList{Msg("Error in file.\n\nOR\n\nThere is not enough space on the disk.")});
    QVERIFY(w->isEnabled());
}

void TemplatesWindowTest::mainWindowButtonOpensTheWindow()
{
    w.reset();
    QVERIFY(test::WriteAll(f->paths.TemplatesStore(), test::Utf16Le(QStringLiteral("A\r\nB\r\n"))));
    QStringList seen;
    test::WhenModal<ui::CViewTemplates>([&seen](ui::CViewTemplates *window) {
        seen = window->Templates();
        QTest::mouseClick(window->Ui().close, Qt::LeftButton);
    });
    QTest::mouseClick(f->Ui().viewTemplates, Qt::LeftButton);
    QCOMPARE(seen, (QStringList{"B", "A"}));
    QVERIFY(f->window->isEnabled());
}

QTEST_MAIN(TemplatesWindowTest)
#include "TemplatesWindowTest.moc"
