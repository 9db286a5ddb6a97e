// The shared window pieces on their own: link label, numeric field, limited
// text field, check-box header, list view, wait window and the delay lists.

#include "ui/CCheckHeaderView.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CNumericEdit.h"
#include "ui/CWaitWindow.h"
#include "ui/DelayChoices.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

using namespace velmo;

class WindowPiecesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hyperlinkClicksOnlyWhenReleasedOnIt();
    void numericEditTakesDigitsOnly();
    void limitedTextEditCutsWhatWasInserted();
    void checkHeaderToggles();
    void listViewSelectionAndKeys();
    void waitWindowShowsItsText();
    void delayListTexts();
};

void WindowPiecesTest::hyperlinkClicksOnlyWhenReleasedOnIt()
{
    ui::CHyperlinkLabel link(QStringLiteral("Click here"));
    link.resize(120, 20);
    link.show();
    QSignalSpy clicked(&link, &ui::CHyperlinkLabel::clicked);
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(&link, Qt::RightButton);
    QCOMPARE(clicked.count(), 1);
    // Pressed on the link, released outside it: no click.
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(500, 5));
    QCOMPARE(clicked.count(), 1);
    QTest::keyClick(&link, Qt::Key_Space);
    QCOMPARE(clicked.count(), 2);
    QVERIFY(link.font().underline());
}

void WindowPiecesTest::numericEditTakesDigitsOnly()
{
    ui::CNumericEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("1a2-3 .4"));
    QCOMPARE(edit.text(), QStringLiteral("1234"));
    QCOMPARE(edit.Value(), 1234);
    edit.clear();
    QCOMPARE(edit.Value(-1), -1);
    edit.SetValue(42);
    QCOMPARE(edit.text(), QStringLiteral("42"));
}

void WindowPiecesTest::limitedTextEditCutsWhatWasInserted()
{
    ui::CLimitedTextEdit edit;
    QSignalSpy lengths(&edit, &ui::CLimitedTextEdit::LengthChanged);
    edit.SetMaxLength(5);
    QTest::keyClicks(&edit, QStringLiteral("abcdefg"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("abcde"));
    QCOMPARE(edit.Length(), 5);
    QCOMPARE(lengths.last().at(0).toInt(), 5);

    // Pasted into the middle: the text around it stays, the paste is cut.
    edit.setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    edit.insertPlainText(QStringLiteral("XYZW"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("aXYZb"));

    // A surrogate pair is never split at the limit.
    edit.setPlainText(QStringLiteral("abcd"));
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(QStringLiteral("\U0001F600"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("abcd"));

    // No limit.
    edit.SetMaxLength(0);
    edit.setPlainText(QString(3000, QLatin1Char('z')));
    QCOMPARE(edit.Length(), 3000);
}

void WindowPiecesTest::checkHeaderToggles()
{
    QStandardItemModel model(3, 2);
    QTableView view;
    auto *header = new ui::CCheckHeaderView(0, &view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy toggled(header, &ui::CCheckHeaderView::CheckToggled);

    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
    QVERIFY(header->IsChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.last().at(0).toBool(), true);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
    QVERIFY(!header->IsChecked());

    // Another section is an ordinary header.
    const QRect other(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(toggled.count(), 2);

    header->SetChecked(true); // from code: no signal
    QVERIFY(header->IsChecked());
    QCOMPARE(toggled.count(), 2);
    QVERIFY(section.contains(header->CheckBoxRect(section)));
}

void WindowPiecesTest::listViewSelectionAndKeys()
{
    QStandardItemModel model(6, 2);
    ui::CListView view;
    view.setModel(&model);
    view.show();
    QSignalSpy deletes(&view, &ui::CListView::DeleteKeyPressed);

    QVERIFY(!view.HasSelectedRows());
    QVERIFY(view.SelectedRows().empty());
    view.SelectRow(4);
    view.selectionModel()->select(QItemSelection(model.index(1, 0), model.index(2, 1)), QItemSelectionModel::Select);
    QCOMPARE(view.SelectedRows(), (std::vector<int>{1, 2, 4}));
    view.SelectRow(99); // out of range: ignored
    QCOMPARE(view.SelectedRows(), (std::vector<int>{1, 2, 4}));

    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(deletes.count(), 1);
}

void WindowPiecesTest::waitWindowShowsItsText()
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    ui::CWaitWindow wait(&owner);
    QCOMPARE(wait.Text(), QStringLiteral("It may take a while, Please wait..."));
    QVERIFY(!wait.isVisible());
    wait.ShowWith(QStringLiteral("Importing contacts from file, Please wait ..."));
    QVERIFY(wait.isVisible());
    QCOMPARE(wait.Text(), QStringLiteral("Importing contacts from file, Please wait ..."));
    QVERIFY(!wait.isModal());
    QVERIFY(owner.isEnabled()); // the owner decides whether it is disabled
    wait.ShowWith();
    QCOMPARE(wait.Text(), QStringLiteral("It may take a while, Please wait..."));
}

void WindowPiecesTest::delayListTexts()
{
    auto texts = [](const std::vector<ui::DelayChoice> &choices) {
        QStringList list;
        for (const ui::DelayChoice &choice : choices)
            list << choice.text;
        return list;
    };
    QCOMPARE(texts(ui::PauseCountChoices()),
             (QStringList{"1", "2", "3", "4", "5", "10", "15", "20", "25", "50", "75", "100", "150", "200", "250",
                          "300", "400", "500", "1000"}));
    QCOMPARE(texts(ui::PauseDurationChoices()),
             (QStringList{" 5  Seconds", "10 Seconds", "15 Seconds", "20 Seconds", "25 Seconds", "30 Seconds",
                          "35 Seconds", "40 Seconds", "45 Seconds", "50 Seconds", "55 Seconds", " 1  Minute",
                          " 2  Minutes", " 3  Minutes", " 4  Minutes", " 5  Minutes", " 6  Minutes", " 7  Minutes",
                          " 8  Minutes", " 9  Minutes", "10 Minutes", "20 Minutes", "30 Minutes", "40 Minutes",
                          "50 Minutes", " 1  Hour", " 2  Hours", " 4  Hours", " 5  Hours", " 8  Hours", "10 Hours",
                          "12 Hours"}));
    // The values the sending side gets: counts as shown, durations in seconds.
    QCOMPARE(ui::PauseCountChoices().back().value, 1000);
    const std::vector<ui::DelayChoice> &durations = ui::PauseDurationChoices();
    const QList<QPair<QString, int>> seconds = {
        {" 5  Seconds", 5}, {"55 Seconds", 55}, {" 1  Minute", 60}, {" 2  Minutes", 120},
        {"50 Minutes", 3000}, {" 1  Hour", 3600}, {"12 Hours", 43200}};
    for (const auto &[text, value] : seconds) {
        const auto it = std::find_if(durations.begin(), durations.end(),
                                     [&](const ui::DelayChoice &choice) { return choice.text == text; });
        QVERIFY2(it != durations.end(), qPrintable(text));
        QCOMPARE(it->value, value);
    }
    QCOMPARE(texts(ui::RetryChoices()), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

QTEST_MAIN(WindowPiecesTest)
#include "WindowPiecesTest.moc"
