// "Sent Items": the window over a scratch store, driven through its real
// buttons and dialogs, with services that answer and record every message.

#include "records/SentItems.h"
#include "records/SentItemsExport.h"
#include "support/TestSupport.h"
#include "ui/CListExport.h"
#include "ui/CListView.h"
#include "ui/CSent_Items.h"
#include "ui/CSent_Items_Export_Dlg.h"
#include "ui/CStatus_Export_Opt.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace velmo;
using app::MessageAnswer;
using records::SentItemRecord;
using test::Confirm;
using test::Msg;

namespace {

// kOk is built from the same text the records code writes for a sent message, so statuses match
// what the window reads back; kFail is the status given to failed rows.
const QString kOk = QString::fromLatin1(records::kSentSuccessfullyText);
const QString kFail = QStringLiteral("Error : +CMS ERROR: 38");

// Builds the expected start of a warning as the recording message service shows it, so tests can
// match a warning without knowing its full text.
QString Warning(const QString &text)
{
    return QStringLiteral("Warning: ") + text;
}

// A sent items window over the fixture's store and recipient list.
struct CSentItemsFixture : test::CWindowFixture {
    // Created by Open and parented to the fixture's main window; empty until a test calls Open.
    std::unique_ptr<ui::CSent_Items> items;
    // Filled by the showDone hook that Open installs, so an empty list means no export reached its
    // ending.
    QStringList done; // "text|path" of each completed export

    QString Store() const { return paths.SentItemStore(); }
    // Every appended record is stamped 09:30:00 on the given date and, by default, marked Sent on
    // port 3; the tests later expect "09:30:00" and "COM3" from these defaults.
    void Append(const char *number, const QString &message, const QDate &date, const QString &status,
                records::SentItemOutcome outcome = records::SentItemOutcome::Sent, int port = 3)
    {
        AppendRecord(records::NewSentItem(QString::fromLatin1(number), message, status, outcome, port,
                                          QDateTime(date, QTime(9, 30, 0))));
    }
    // Writes through the same store locks the window uses, so a record appended while the window
    // is open behaves like one written by a send job.
    void AppendRecord(const SentItemRecord &record)
    {
        QString error;
        QVERIFY2(records::AppendSentItem(state->StoreLocks(), Store(), record, &error), qPrintable(error));
    }
    // Records appended before this call are the ones listed; QTRY_VERIFY waits because loading
    // finishes after show(), as the LoadFinished signal used further down shows.
    void Open()
    {
        items = std::make_unique<ui::CSent_Items>(*state, List(), messages, files, window.get());
        // Replaces the window's ending report with a recorder, so a finished export adds
        // "text|path" to done.
        items->showDone = [this](const QString &text, const QString &path) { done << text + "|" + path; };
        items->show();
        QTRY_VERIFY(items->IsLoaded());
    }
    const ui::CSent_Items::Controls &Items() const { return items->Ui(); }
    // Reads the store from disk rather than the model, so it shows what "Close" or "Clear All"
    // actually wrote.
    QStringList StoredNumbers()
    {
        QStringList numbers;
        for (const SentItemRecord &row : records::LoadSentItems(state->StoreLocks(), Store()).rows)
            numbers << row.Number;
        return numbers;
    }
    // Row numbers are model rows, which under a filter are positions among the shown rows; an
    // empty list leaves nothing selected.
    void SelectRows(std::initializer_list<int> rows)
    {
        Items().list->clearSelection();
        for (int row : rows)
            Items().list->selectionModel()->select(items->Model().index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Three records on 1, 2 and 5 March 2026; the middle one is failed and has a two-line message,
    // used to check line breaks in the details.
    void FillThree()
    {
        Append("111", QStringLiteral("one"), QDate(2026, 3, 1), kOk);
        Append("222", QStringLiteral("two\nlines"), QDate(2026, 3, 2), kFail, records::SentItemOutcome::Failed);
        Append("333", QStringLiteral("three"), QDate(2026, 3, 5), kOk);
    }
    // Walks the model in order, so under a filter it returns only the rows the window shows.
    QStringList ShownNumbers()
    {
        QStringList numbers;
        for (int row = 0; row < items->Model().RowCount(); ++row)
            numbers << items->Model().Row(row).Number;
        return numbers;
    }
    // Picks a status filter as a keyboard user does: focus, then Down or Up.
    void PickStatus(records::ExportOutcome outcome)
    {
        QComboBox *box = Items().statusFilter;
        box->setFocus();
        // The combo box items carry each outcome as int data; a missing outcome gives -1 and fails
        // the test here.
        const int wanted = box->findData(int(outcome));
        QVERIFY(wanted >= 0);
        // One key press moves one item toward the wanted one, so each step changes the current
        // index as a user's key press would.
        while (box->currentIndex() != wanted)
            QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
};

// Answers the outcome dialog, then the range dialog.
void AnswerExportDialogs(records::ExportOutcome outcome, records::SentItemsFormat format, QDate start = {},
                         QDate end = {})
{
    // Handlers are queued for the next modal dialog of each type: the outcome dialog opens first,
    // then the range dialog.
    test::WhenModal<ui::CStatus_Export_Opt>([outcome](ui::CStatus_Export_Opt *dialog) {
        dialog->Choice(outcome)->setChecked(true);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    test::WhenModal<ui::CSent_Items_Export_Dlg>([format, start, end](ui::CSent_Items_Export_Dlg *dialog) {
        // A default-constructed date is invalid, so the range dialog keeps its preset dates, which
        // cover the span of the records.
        if (start.isValid())
            dialog->StartDate()->setDate(start);
        if (end.isValid())
            dialog->EndDate()->setDate(end);
        dialog->FormatChoice(format)->setChecked(true);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
}

} // namespace

// Each slot builds its own fixture, so no slot sees another's store, answers or recorded messages.
class SentItemsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ListCountersAndDetails();
    void RefusalsOfAnEmptyList();
    void ClearSelectedAndCloseKeepRecordsSentMeanwhile();
    void ClearAllAsksFirst();
    void FiltersAndTheTimeAndDeviceOfSending();
    void SendSelectedToComposer();
    void ExportRefusalsAndEndings();
    void XlsAsksBeforeASecondSheet();
    void ExportFileProblems();
    void AFailedRewriteIsReported();
    void ADamagedStoreIsShownAndLeftAlone();
    void MainWindowButtonOpensTheWindow();
};

void SentItemsWindowTest::ListCountersAndDetails()
{
    CSentItemsFixture f;
    f.FillThree();
    f.Open();
    QCOMPARE(f.items->windowTitle(), QStringLiteral("Sent Items"));
    QCOMPARE(f.items->Model().RowCount(), 3);
    // Column 5 holds the status text.
    QCOMPARE(f.items->Model().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Status"));
    // A 15-digit international number fits its column whole.
    QVERIFY(f.Items().list->columnWidth(0)
            > f.Items().list->fontMetrics().horizontalAdvance(QStringLiteral("+447700900123456")));
    // The counter text is compared whole, so any change to its wording breaks these checks.
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 3"));
    // The first row comes selected, with its details.
    QCOMPARE(f.Items().selected->text(), QStringLiteral("Selected Items : 1"));
    // The shown details use line feeds and the date in day/month/year, so QDate(2026, 3, 1)
    // appears as 01/03/2026.
    QCOMPARE(f.Items().details->toPlainText(),
             QStringLiteral("Number\t:  111\n\nMessage\t:  one\n\nDate\t:  01/03/2026\n\nStatus\t:  ") + kOk);
    // With rows 1 and 2 selected, the details follow row 1 and its message keeps its own single
    // line feed.
    f.SelectRows({1, 2});
    QCOMPARE(f.Items().selected->text(), QStringLiteral("Selected Items : 2"));
    QVERIFY(f.Items().details->toPlainText().contains(QStringLiteral("Message\t:  two\nlines")));
    // SentItemDetails itself separates fields with CR LF pairs, unlike the text shown in the
    // window.
    QCOMPARE(records::SentItemDetails(f.items->Model().Row(1)),
             QStringLiteral("Number\t:  222\r\n\r\nMessage\t:  two\nlines\r\n\r\nDate\t:  02/03/2026\r\n\r\nStatus\t:  ")
                 + kFail);
    // With no selection the details box becomes empty.
    f.Items().list->clearSelection();
    QCOMPARE(f.Items().details->toPlainText(), QString());
    // Loading and selecting must not show any message box.
    QVERIFY(f.messages.shown.isEmpty());
}

void SentItemsWindowTest::RefusalsOfAnEmptyList()
{
    CSentItemsFixture f;
    f.Open();
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 0"));
    // The click order matters: export and "Clear All" report the empty list, while "Clear
    // Selected" and "Send to Composer" ask for a selection, in that order.
    for (QPushButton *button : {f.Items().exportItems, f.Items().clearAll, f.Items().clearSelected,
                                f.Items().sendToComposer})
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.messages.shown, (QStringList{Msg(records::kSentItemsEmptyText), Msg(records::kSentItemsEmptyText),
                                            Msg(ui::kSelectSentItemText), Msg(ui::kSelectSentItemText)}));
    // Nothing changed, so "Close" leaves the store as it was.
    const QByteArray before = test::ReadAll(f.Store());
    // Close with nothing removed must leave the store byte for byte as it was.
    QTest::mouseClick(f.Items().close, Qt::LeftButton);
    QVERIFY(!f.items->isVisible());
    QCOMPARE(test::ReadAll(f.Store()), before);
}

void SentItemsWindowTest::ClearSelectedAndCloseKeepRecordsSentMeanwhile()
{
    CSentItemsFixture f;
    f.FillThree();
    f.Open();
    f.SelectRows({0});
    // The button removes 111; then Delete on row 1 of the remaining 222 and 333 removes 333, so
    // the total goes 3, 2, 1.
    QTest::mouseClick(f.Items().clearSelected, Qt::LeftButton);
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 2"));
    f.SelectRows({1});
    f.Items().list->setFocus();
    QTest::keyClick(f.Items().list, Qt::Key_Delete);
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 1"));
    // The model is marked modified, yet the store still holds all three records until "Close".
    QVERIFY(f.items->Model().Modified());
    // The store is untouched until "Close".
    QCOMPARE(f.StoredNumbers(), (QStringList{"111", "222", "333"}));
    // A send job finishes a message while the window is open.
    f.Append("444", QStringLiteral("sent meanwhile"), QDate(2026, 3, 6), kOk);
    // Close applies the removals to the store as it is now rather than writing the model over it,
    // so 444, written while the window was open, survives: 222 and 444 remain.
    QTest::mouseClick(f.Items().close, Qt::LeftButton);
    QVERIFY(!f.items->isVisible());
    QCOMPARE(f.StoredNumbers(), (QStringList{"222", "444"}));
    QVERIFY(f.messages.shown.isEmpty());
}

void SentItemsWindowTest::ClearAllAsksFirst()
{
    CSentItemsFixture f;
    f.FillThree();
    f.Open();
    // Answers are consumed in order: the first "Clear All" gets No and keeps all three rows, the
    // second gets Yes.
    f.messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
    QTest::mouseClick(f.Items().clearAll, Qt::LeftButton);
    QCOMPARE(f.items->Model().RowCount(), 3);
    QTest::mouseClick(f.Items().clearAll, Qt::LeftButton);
    QCOMPARE(f.messages.shown, (QStringList{Confirm(ui::kClearAllSentItemsText), Confirm(ui::kClearAllSentItemsText)}));
    // The confirmation carries a warning icon.
    QCOMPARE(f.messages.icons.first(), app::MessageIcon::Warning);
    // Enter keeps the records.
    QCOMPARE(f.messages.questions.first().byDefault, MessageAnswer::No);
    QCOMPARE(f.items->Model().RowCount(), 0);
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 0"));
    QCOMPARE(f.Items().details->toPlainText(), QString());
    // Clear All rewrites the store at once, without "Close", leaving only these two bytes.
    QCOMPARE(test::ReadAll(f.Store()), QByteArray("\xFF\xFE"));
}

// The filters in the window decide on each record's outcome, never on its
// words; positions under a filter are those of the shown rows; the time and
// device show where the record knows them.
void SentItemsWindowTest::FiltersAndTheTimeAndDeviceOfSending()
{
    CSentItemsFixture f;
    f.FillThree();
    // A message that may have gone out, whose words quote a modem's "Error".
    f.Append("444", QStringLiteral("four"), QDate(2026, 3, 6),
             QStringLiteral("No answer after the message (Error 5 on the line): it may have been sent"),
             records::SentItemOutcome::Unknown, 12);
    // A record written before times and devices were kept.
    f.AppendRecord({"555", "five", "07/03/2026", kFail, records::SentItemOutcome::Failed});
    f.Open();

    using Column = records::CSentItemsModel::Column;
    // Reads a cell's display text from the model.
    auto cell = [&f](int row, Column column) { return f.items->Model().index(row, column).data().toString(); };
    QCOMPARE(f.items->Model().headerData(Column::TimeColumn, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QCOMPARE(f.items->Model().headerData(Column::DeviceColumn, Qt::Horizontal).toString(), QStringLiteral("Device"));
    // Row 0 is 111 with the fixture's default time and port 3; row 3 is 444 on port 12.
    QCOMPARE(cell(0, Column::TimeColumn), QStringLiteral("09:30:00"));
    QCOMPARE(cell(0, Column::DeviceColumn), QStringLiteral("COM3"));
    QCOMPARE(cell(3, Column::DeviceColumn), QStringLiteral("COM12"));
    // Record 555 has neither time nor device, so both cells are empty.
    QCOMPARE(cell(4, Column::TimeColumn), QString());
    QCOMPARE(cell(4, Column::DeviceColumn), QString());

    // The filters start showing everything, the dates set to the whole span.
    QCOMPARE(f.Items().statusFilter->currentText(), QStringLiteral("All Items"));
    // The date boxes stay disabled until the dates filter is checked; their span runs from the
    // earliest record, 1 March, to 555's date, 7 March.
    QVERIFY(!f.Items().fromDate->isEnabled());
    QCOMPARE(f.Items().fromDate->date(), QDate(2026, 3, 1));
    QCOMPARE(f.Items().toDate->date(), QDate(2026, 3, 7));

    // Record 444's status quotes an "Error", yet it appears only under Unknown, so the filter
    // reads the outcome field and not the status text.
    const struct {
        records::ExportOutcome outcome;
        QStringList shown;
    } byStatus[] = {
        {records::ExportOutcome::Failed, {"222", "555"}},
        {records::ExportOutcome::Unknown, {"444"}},
        {records::ExportOutcome::Successful, {"111", "333"}},
        {records::ExportOutcome::All, {"111", "222", "333", "444", "555"}},
    };
    for (const auto &c : byStatus) {
        f.PickStatus(c.outcome);
        QCOMPARE(f.ShownNumbers(), c.shown);
        // A filtered count shows the whole: Failed gives "Total Items : 2 of 5".
        QCOMPARE(f.Items().total->text(), c.shown.size() == 5 ? QStringLiteral("Total Items : 5")
                                                              : QStringLiteral("Total Items : %1 of 5").arg(c.shown.size()));
        // The first shown row comes selected, with its details.
        QVERIFY(f.Items().details->toPlainText().startsWith(QStringLiteral("Number\t:  ") + c.shown.first()));
    }

    // Dates: both ends included; off again shows every date.
    QTest::mouseClick(f.Items().datesFilter, Qt::LeftButton);
    // Turning the dates on with the full span still shows all five.
    QVERIFY(f.Items().fromDate->isEnabled());
    QCOMPARE(f.ShownNumbers().size(), 5);
    // From 2 to 6 March inclusive: 222, 333 and 444 stay; 111 on the 1st and 555 on the 7th drop
    // out.
    f.Items().fromDate->setDate(QDate(2026, 3, 2));
    f.Items().toDate->setDate(QDate(2026, 3, 6));
    QCOMPARE(f.ShownNumbers(), (QStringList{"222", "333", "444"}));
    // The status and date filters combine: 555 is failed but outside the dates, so only 222 shows.
    f.PickStatus(records::ExportOutcome::Failed);
    QCOMPARE(f.ShownNumbers(), QStringList{"222"});
    // With the dates off again, Failed shows 222 and 555.
    QTest::mouseClick(f.Items().datesFilter, Qt::LeftButton);
    QCOMPARE(f.ShownNumbers(), (QStringList{"222", "555"}));

    // "Clear Selected" under a filter removes the record selected, not the
    // one at its place in the whole list.
    f.SelectRows({1});
    // Row 1 among the shown 222 and 555 is 555, so that record is removed and the whole list drops
    // to 4.
    QTest::mouseClick(f.Items().clearSelected, Qt::LeftButton);
    QCOMPARE(f.ShownNumbers(), QStringList{"222"});
    QCOMPARE(f.Items().total->text(), QStringLiteral("Total Items : 1 of 4"));
    // The export offers what the window shows.
    bool offered = false;
    // The outcome dialog opens preset to the window's current filter; Cancel ends the export
    // there.
    test::WhenModal<ui::CStatus_Export_Opt>([&offered](ui::CStatus_Export_Opt *dialog) {
        offered = dialog->Choice(records::ExportOutcome::Failed)->isChecked();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QVERIFY(offered);
    QTest::mouseClick(f.Items().close, Qt::LeftButton);
    // Close writes only the removal of 555.
    QCOMPARE(f.StoredNumbers(), (QStringList{"111", "222", "333", "444"}));
    QVERIFY(f.messages.shown.isEmpty());
}

void SentItemsWindowTest::SendSelectedToComposer()
{
    CSentItemsFixture f;
    f.Append("+44 (11)", QStringLiteral("hello"), QDate(2026, 3, 1), kOk);
    f.Append("not a number", QStringLiteral("x"), QDate(2026, 3, 1), kOk);
    f.Append("0022", QStringLiteral("second"), QDate(2026, 3, 1), kFail, records::SentItemOutcome::Failed);
    // The recipient list starts with one row, and duplicate skipping is switched on.
    f.Fill({"9|already here"});
    f.Ui().skipDuplicates->setChecked(true);
    f.Open();
    f.SelectRows({0, 1, 2});
    QTest::mouseClick(f.Items().sendToComposer, Qt::LeftButton);
    // Through the number rule: normalised, the invalid one left out, at the top.
    QCOMPARE(f.Rows(), (QStringList{"+4411|hello", "0022|second", "9|already here"}));
    f.SelectRows({0});
    // With duplicates skipped, sending 111 again adds no row, and the second message reports that
    // nothing was inserted.
    QTest::mouseClick(f.Items().sendToComposer, Qt::LeftButton);
    QCOMPARE(f.Rows().size(), 3);
    QCOMPARE(f.messages.shown, (QStringList{Msg(ui::kSentItemsInsertedText), Msg(ui::kNoSentItemInsertedText)}));
}

void SentItemsWindowTest::ExportRefusalsAndEndings()
{
    CSentItemsFixture f;
    f.Append("111", QStringLiteral("one <b>"), QDate(2026, 3, 1), kOk);
    f.Append("333", QStringLiteral("three"), QDate(2026, 3, 5), kOk);
    f.Open();
    // The target has no extension; the export adds one matching the chosen format.
    const QString target = f.home.filePath(QStringLiteral("report"));

    // No failed message at all: the range dialog never opens.
    test::WhenModal<ui::CStatus_Export_Opt>([](ui::CStatus_Export_Opt *dialog) {
        dialog->Choice(records::ExportOutcome::Failed)->setChecked(true);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // Only the outcome dialog gets a handler; with no failed record the export stops with
    // kNoItemForOptionText.
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QCOMPARE(f.messages.shown, QStringList{Msg(records::kNoItemForOptionText)});

    // An end before the start is refused in the dialog, which stays open;
    // then a duration without records leaves no file.
    f.messages.Clear();
    // The recording file service returns this path as the save dialog's answer.
    f.files.saveAnswer = target;
    test::WhenModal<ui::CStatus_Export_Opt>(
        [](ui::CStatus_Export_Opt *dialog) { QTest::mouseClick(dialog->OkButton(), Qt::LeftButton); });
    test::WhenModal<ui::CSent_Items_Export_Dlg>([](ui::CSent_Items_Export_Dlg *dialog) {
        // The range dialog opens preset to the span of the records, 1 to 5 March.
        QCOMPARE(dialog->StartDate()->date(), QDate(2026, 3, 1));
        QCOMPARE(dialog->EndDate()->date(), QDate(2026, 3, 5));
        dialog->StartDate()->setDate(QDate(2026, 3, 3));
        dialog->EndDate()->setDate(QDate(2026, 3, 2));
        // An end before the start shows kEndBeforeStartText and keeps the dialog open for another
        // try.
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // 3 to 4 March holds no record, so the export stops with kNoRecordForDurationText and
        // writes no file.
        dialog->EndDate()->setDate(QDate(2026, 3, 4));
        dialog->FormatChoice(records::SentItemsFormat::Html)->setChecked(true);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QCOMPARE(f.messages.shown, (QStringList{Msg(records::kEndBeforeStartText), Msg(records::kNoRecordForDurationText)}));
    QVERIFY(!QFile::exists(target + QStringLiteral(".html")));
    QVERIFY(f.done.isEmpty());

    // The whole duration: written, with the extension added, and the ending.
    f.messages.Clear();
    // Default dates cover the whole span, and Successful matches both records, so the file is
    // written as "report.xlsx".
    AnswerExportDialogs(records::ExportOutcome::Successful, records::SentItemsFormat::Xlsx);
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.done, QStringList{QString::fromLatin1(records::kSentItemsExportedText) + "|" + target + ".xlsx"});
    QVERIFY(QFile::exists(target + QStringLiteral(".xlsx")));
    // After the ending, the selection is cleared and the window is enabled again.
    QVERIFY(!f.Items().list->HasSelectedRows());
    QVERIFY(f.items->isEnabled());
}

void SentItemsWindowTest::XlsAsksBeforeASecondSheet()
{
    CSentItemsFixture f;
    f.Open();
    // The model is loaded directly with 65536 identical records, bypassing the store, so the
    // export reaches the capacity question.
    QList<SentItemRecord> rows(65536, SentItemRecord{"1", "m", "01/03/2026", kOk});
    f.items->Model().Reset(rows);
    const QString target = f.home.filePath(QStringLiteral("big.xls"));
    f.files.saveAnswer = target;
    AnswerExportDialogs(records::ExportOutcome::All, records::SentItemsFormat::Xls);
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton); // No: nothing written
    QCOMPARE(f.messages.shown, QStringList{Confirm(ui::kXlsCapacityText)});
    QVERIFY(!QFile::exists(target));
    QVERIFY(f.done.isEmpty());
}

void SentItemsWindowTest::ExportFileProblems()
{
    CSentItemsFixture f;
    f.Append("111", QStringLiteral("one"), QDate(2026, 3, 1), kOk);
    f.Open();
    // A target that cannot be opened for writing: the system's own text.
    const QString folder = f.home.filePath(QStringLiteral("taken.txt"));
    QVERIFY(QDir().mkpath(folder));
    f.files.saveAnswer = folder;
    AnswerExportDialogs(records::ExportOutcome::All, records::SentItemsFormat::Text);
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QCOMPARE(f.messages.shown, QStringList{Msg("Is a directory")});
    // A file that cannot be written.
    f.messages.Clear();
    // A path inside a folder that does not exist gives kExportWriteErrorText instead, and no
    // ending is reported.
    f.files.saveAnswer = f.home.filePath(QStringLiteral("no such folder/out.txt"));
    AnswerExportDialogs(records::ExportOutcome::All, records::SentItemsFormat::Text);
    QTest::mouseClick(f.Items().exportItems, Qt::LeftButton);
    QCOMPARE(f.messages.shown, QStringList{Msg(records::kExportWriteErrorText)});
    QVERIFY(f.done.isEmpty());
}

void SentItemsWindowTest::AFailedRewriteIsReported()
{
    CSentItemsFixture f;
    f.FillThree();
    f.Open();
    f.SelectRows({0});
    QTest::mouseClick(f.Items().clearSelected, Qt::LeftButton);
    // The data folder went away under the window.
    QVERIFY(QDir(f.paths.dataFolder).removeRecursively());
    // The window still closes, and the failed rewrite shows exactly one warning.
    QTest::keyClick(f.items.get(), Qt::Key_Escape); // Esc acts as "Close"
    QVERIFY(!f.items->isVisible());
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.shown.first().startsWith(QStringLiteral("Warning: ")));
}

void SentItemsWindowTest::ADamagedStoreIsShownAndLeftAlone()
{
    CSentItemsFixture f;
    // The damaged store holds one good line, one line that cannot be read, and a trailing odd byte
    // after the UTF-16LE text.
    const QString good = records::FormatSentItemLine({"5", "kept", "01/03/2026", kOk});
    const QByteArray damaged = test::Utf16Le(good + QStringLiteral("\r\ngarbage line\r\n")) + QByteArray("\x01");
    QVERIFY(test::WriteAll(f.Store(), damaged));
    f.Open();
    // The good record is listed, and one warning names the sent items file.
    QCOMPARE(f.items->Model().RowCount(), 1);
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.shown.first().startsWith(Warning(QStringLiteral("The sent items file"))));
    QTest::mouseClick(f.Items().close, Qt::LeftButton);
    // With nothing removed, Close leaves the damaged bytes untouched.
    QCOMPARE(test::ReadAll(f.Store()), damaged);
}

void SentItemsWindowTest::MainWindowButtonOpensTheWindow()
{
    CSentItemsFixture f;
    f.FillThree();
    int rows = -1;
    // The main window opens the Sent Items window modally, so the handler runs inside that
    // window's own loop.
    test::WhenModal<ui::CSent_Items>([&rows](ui::CSent_Items *window) {
        // Closed from the window's own loop once the list is in.
        auto close = [window, &rows] {
            rows = window->Model().RowCount();
            QTest::mouseClick(window->Ui().close, Qt::LeftButton);
        };
        // The list may already be loaded when the handler runs; otherwise the close waits for
        // LoadFinished, queued so it runs from the window's loop after loading ends.
        if (window->IsLoaded())
            close();
        else
            QObject::connect(window, &ui::CSent_Items::LoadFinished, window, close, Qt::QueuedConnection);
    });
    QTest::mouseClick(f.Ui().sentItems, Qt::LeftButton);
    QCOMPARE(rows, 3);
}

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(SentItemsWindowTest)
#include "SentItemsWindowTest.moc"
