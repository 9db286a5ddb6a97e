// The main window under the offscreen platform, driven through its buttons:
// start states, options, counters, reset and exit.

#include "support/TestSupport.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace velmo;
using test::Msg;

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test function gets a fresh fixture, so options, rows and recorded messages never carry
    // over. cleanup destroys the fixture before the next init builds another.
    void init() { f = std::make_unique<test::CWindowFixture>(); }
    void cleanup() { f.reset(); }

    void startStates();
    void hiddenControlsStayHidden();
    void everyOptionChangeReachesTheOptions();
    void delayedDeliveryPreselectsAndClears();
    void retryListFollowsItsSwitch();
    void countersFollowListAndComposer();
    void composerStopsAt1600Characters();
    void composerShowsWhatTheTextCosts();
    void exclusionRulesLoadTheStoreWhenSwitchedOn();
    void exclusionRulesReportAMissingIndex();
    void commandsThatNeedRowsRefuseAnEmptyList();
    void deviceStatusFollowsTheDeviceSelector();
    void resetAsksThenClearsEverything();
    void resetDoesNothingWhileTheListIsBusy();
    void exitAsksAndRunsTheExitRoutineOnYes();

private:
    // Owned here and rebuilt by init for every test, so each test starts from the window as first
    // constructed.
    std::unique_ptr<test::CWindowFixture> f;
};

void MainWindowTest::startStates()
{
    const auto &ui = f->Ui();
    QCOMPARE(ui.number->text(), QString());
    QCOMPARE(ui.number->maxLength(), 40);
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 0"));
    QCOMPARE(ui.characters->text(), QStringLiteral("0 Characters"));
    QCOMPARE(ui.composer->MaxLength(), 1600);
    // There are two entries. Index 0 is "Notification", yet the current one is "Standard SMS", so
    // the default is not the first item.
    QCOMPARE(ui.messageType->count(), 2);
    QCOMPARE(ui.messageType->itemText(0), QStringLiteral("Notification"));
    QCOMPARE(ui.messageType->currentText(), QStringLiteral("Standard SMS"));
    QCOMPARE(ui.deviceStatus->text(), QStringLiteral("No Mobile Phone Device is selected."));
    QCOMPARE(ui.deviceList->count(), 0);
    // The link shows while no device is chosen. deviceStatusFollowsTheDeviceSelector checks that
    // it hides once devices are listed.
    QVERIFY(ui.deviceLink->isVisible());

    // Switches: off except "Save Sent Items"; the lists behind them disabled and empty.
    struct Switch {
        QCheckBox *box;
        const char *text;
        bool on;
    };
    // Each entry pairs a box with its expected label and start state. A null text skips the label
    // check, as for quota.
    const Switch switches[] = {
        {ui.unicode, "Enable non-English (Unicode) characters support", false},
        {ui.skipDuplicates, "Skip Duplicate Numbers", false},
        {ui.delayed, "Delayed Delivery Option", false},
        {ui.retry, "Retry attempts on Failed SMS", false},
        {ui.useExclusion, "Use Exclusion Rules", false},
        {ui.saveSentItems, "Save Sent Items", true},
        {ui.saveToTemplates, "Save sent message to Templates", false},
        {ui.quota, nullptr, false},
    };
    for (const Switch &s : switches) {
        if (s.text)
            QCOMPARE(s.box->text(), QString::fromLatin1(s.text));
        QCOMPARE(s.box->isChecked(), s.on);
    }
    // The combos behind delayed delivery and retry start disabled with no current item (-1),
    // matching their unchecked switches.
    for (QComboBox *box : {ui.pauseCount, ui.pauseDuration, ui.retryCount}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->currentIndex(), -1);
    }

    // Buttons and links with their exact texts, all usable.
    const QList<QPair<QWidget *, QString>> labelled = {
        {ui.add, QStringLiteral("Add")},
        {ui.loadContacts, QStringLiteral("Load Contacts From File")},
        {ui.addOrPaste, QStringLiteral("Add or Paste numbers Manually")},
        {ui.personalised, QStringLiteral("Send unique or personalized SMS to every Contact using Excel")},
        {ui.updateSelected, QStringLiteral("Update Selected Messages")},
        {ui.exportList, QStringLiteral("Export")},
        {ui.clearSelected, QStringLiteral("Clear Selected")},
        {ui.clearAll, QStringLiteral("Clear All")},
        {ui.applyMessage, QStringLiteral("Apply this message to list items")},
        {ui.exclusionWizard, QStringLiteral("Exclusion List Wizard")},
        {ui.viewTemplates, QStringLiteral("View Templates")},
        {ui.connectionWizard, QStringLiteral("Mobile Phone Connection Wizard")},
        {ui.send, QStringLiteral("Send")},
        {ui.reset, QStringLiteral("Reset")},
        {ui.sentItems, QStringLiteral("Sent Items")},
        {ui.aboutUs, QStringLiteral("About Us")},
        {ui.help, QStringLiteral("Help")},
        {ui.exit, QStringLiteral("Exit")},
    };
    // Every entry is read as a QPushButton for its text. The label is also the failure message, so
    // a hidden or disabled control names itself.
    for (const auto &[widget, text] : labelled) {
        QCOMPARE(qobject_cast<QPushButton *>(widget)->text(), text);
        QVERIFY2(widget->isVisible() && widget->isEnabled(), qPrintable(text));
    }
    // These three are compared outside the loop above.
    QCOMPARE(ui.quotaLink->text(), QStringLiteral("Click here Quota Management"));
    QCOMPARE(ui.contactUs->text(), QStringLiteral("Contact us"));
    QCOMPARE(ui.needHelp->text(), QStringLiteral("Need help? Click here to contact us."));
    QCOMPARE(ui.deviceLink->text(),
             QStringLiteral("No Mobile Phone Device is selected. Click here to start Mobile Phone Connection Wizard."));

    // The list: two columns with their headers, whole rows, several at once.
    QCOMPARE(ui.list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Number"));
    QCOMPARE(ui.list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Message"));
    // Selection works on whole rows, and ExtendedSelection allows several rows at once, as the
    // selected-messages dialog needs.
    QCOMPARE(ui.list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(ui.list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(ui.list->showGrid());
}

// These controls are built but kept out of sight. They still carry their texts and, for
// messageSource, a checked state.
void MainWindowTest::hiddenControlsStayHidden()
{
    const auto &ui = f->Ui();
    QCOMPARE(ui.loadPhoneBook->text(), QStringLiteral("Load Phone Book"));
    QVERIFY(!ui.loadPhoneBook->isVisible());
    QVERIFY(!ui.messageSource->isVisible());
    QVERIFY(ui.messageSource->isChecked());
    // The hidden messageSource box is checked and its option already reads true, so the option is
    // set even though the user can never click the box.
    QVERIFY(f->state->Options().MessageSourceList.load());
    QCOMPARE(ui.sentNonOverlapped->text(), QStringLiteral("Sent Non Overlapped"));
    QVERIFY(!ui.sentNonOverlapped->isVisible());
}

void MainWindowTest::everyOptionChangeReachesTheOptions()
{
    const auto &ui = f->Ui();
    settings::CMainOptions &options = f->state->Options();
    // Each checkbox is mapped to the atomic flag it drives. delayed and retry are left out because
    // they feed the combo-based options tested at the end.
    const QList<QPair<QCheckBox *, std::atomic<bool> *>> switches = {
        {ui.unicode, &options.Unicode},
        {ui.skipDuplicates, &options.SkipDuplicates},
        {ui.useExclusion, &options.UseExclusion},
        {ui.saveSentItems, &options.SaveSentItems},
        {ui.saveToTemplates, &options.SaveToTemplates},
        {ui.quota, &options.UseQuota},
        {ui.messageSource, &options.MessageSourceList},
        {ui.sentNonOverlapped, &options.SentNonOverlapped},
    };
    for (const auto &[box, option] : switches) {
        // Before any change the option must already equal the box, so start states are copied into
        // the options at construction.
        QCOMPARE(option->load(), box->isChecked());
        const bool before = box->isChecked();
        // A visible box gets a real click at x=6, on the indicator near its left edge. The hidden
        // ones (messageSource, sentNonOverlapped) cannot take clicks, so their state is flipped
        // directly.
        if (box->isVisible())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        else
            box->setChecked(!before);
        QVERIFY2(box->isChecked() != before, qPrintable(box->text()));
        QVERIFY2(option->load() != before, qPrintable(box->text()));
        // Restoring through setChecked, not a click, shows that the option also follows changes
        // made in code.
        box->setChecked(before);
        QCOMPARE(option->load(), before);
    }

    // "Notification" sets Flash, and FlashSelected reports it. Returning to "Standard SMS" clears
    // Flash again.
    ui.messageType->setCurrentIndex(ui.messageType->findText(QStringLiteral("Notification")));
    QVERIFY(options.Flash.load());
    QVERIFY(options.FlashSelected());
    ui.messageType->setCurrentIndex(ui.messageType->findText(QStringLiteral("Standard SMS")));
    QVERIFY(!options.Flash.load());

    // Durations are stored in seconds: "12 Hours" becomes 12 * 3600 = 43200. Count and retry
    // entries store the number they show. Each switch is turned on first, so its combos are in
    // their enabled state.
    ui.delayed->setChecked(true);
    ui.pauseDuration->setCurrentIndex(ui.pauseDuration->findText(QStringLiteral("12 Hours")));
    QCOMPARE(options.PauseSeconds.load(), 12 * 3600);
    ui.pauseCount->setCurrentIndex(ui.pauseCount->findText(QStringLiteral("1000")));
    QCOMPARE(options.PauseEvery.load(), 1000);
    ui.retry->setChecked(true);
    ui.retryCount->setCurrentIndex(ui.retryCount->findText(QStringLiteral("10")));
    QCOMPARE(options.RetryAttempts.load(), 10);
}

void MainWindowTest::delayedDeliveryPreselectsAndClears()
{
    const auto &ui = f->Ui();
    settings::CMainOptions &options = f->state->Options();

    // Switching on preselects 15 and " 2  Minutes", whose spacing is part of the text and compared
    // exactly. The options become 15 and 2 * 60 = 120.
    QTest::mouseClick(ui.delayed, Qt::LeftButton, {}, QPoint(6, ui.delayed->height() / 2));
    QVERIFY(ui.delayed->isChecked());
    QVERIFY(ui.pauseCount->isEnabled() && ui.pauseDuration->isEnabled());
    QCOMPARE(ui.pauseCount->currentText(), QStringLiteral("15"));
    QCOMPARE(ui.pauseDuration->currentText(), QStringLiteral(" 2  Minutes"));
    QCOMPARE(options.PauseEvery.load(), 15);
    QCOMPARE(options.PauseSeconds.load(), 120);
    QVERIFY(f->window->DelayedDeliveryOn());

    // A choice cleared while the option is on leaves nothing chosen for it.
    ui.pauseDuration->setCurrentIndex(-1);
    // Clearing only the duration zeroes PauseSeconds and leaves PauseEvery at 15, so each combo
    // feeds its own option.
    QCOMPARE(options.PauseSeconds.load(), 0);
    QCOMPARE(options.PauseEvery.load(), 15);

    // Switching off disables both combos, sets both to -1 and zeroes both options.
    QTest::mouseClick(ui.delayed, Qt::LeftButton, {}, QPoint(6, ui.delayed->height() / 2));
    QVERIFY(!ui.delayed->isChecked());
    for (QComboBox *box : {ui.pauseCount, ui.pauseDuration}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->currentIndex(), -1);
    }
    QCOMPARE(options.PauseEvery.load(), 0);
    QCOMPARE(options.PauseSeconds.load(), 0);

    // Switched on again, the defaults come back whatever was chosen before.
    ui.delayed->setChecked(true);
    // Turned on through setChecked rather than a click, the defaults 15 and " 2  Minutes" still
    // return. They therefore come from the state change, not from the mouse.
    QCOMPARE(ui.pauseCount->currentText(), QStringLiteral("15"));
    QCOMPARE(ui.pauseDuration->currentText(), QStringLiteral(" 2  Minutes"));
}

void MainWindowTest::retryListFollowsItsSwitch()
{
    const auto &ui = f->Ui();
    // Entries run from "1" to "10", so index i stores i + 1 attempts: index 4 gives 5 below.
    QCOMPARE(ui.retryCount->count(), 10);
    QCOMPARE(ui.retryCount->itemText(0), QStringLiteral("1"));
    QCOMPARE(ui.retryCount->itemText(9), QStringLiteral("10"));

    // Switching retry on selects the first entry, "1", and stores 1 at once.
    QTest::mouseClick(ui.retry, Qt::LeftButton, {}, QPoint(6, ui.retry->height() / 2));
    QVERIFY(ui.retryCount->isEnabled());
    QCOMPARE(ui.retryCount->currentText(), QStringLiteral("1"));
    QCOMPARE(f->state->Options().RetryAttempts.load(), 1);
    ui.retryCount->setCurrentIndex(4);
    QCOMPARE(f->state->Options().RetryAttempts.load(), 5);

    // The second click switches retry off: the combo is disabled, nothing is chosen and
    // RetryAttempts is back to 0.
    QTest::mouseClick(ui.retry, Qt::LeftButton, {}, QPoint(6, ui.retry->height() / 2));
    QVERIFY(!ui.retryCount->isEnabled());
    QCOMPARE(ui.retryCount->currentIndex(), -1);
    QCOMPARE(f->state->Options().RetryAttempts.load(), 0);
}

void MainWindowTest::countersFollowListAndComposer()
{
    const auto &ui = f->Ui();
    // Typed key by key, "Hello" shows 5, so the label updates on each edit, not only on
    // setPlainText.
    QTest::keyClicks(ui.composer, QStringLiteral("Hello"));
    QCOMPARE(ui.characters->text(), QStringLiteral("5 Characters"));
    // UTF-16 code units: one character outside the basic plane counts two.
    ui.composer->setPlainText(QStringLiteral("\u00e9\U0001F600"));
    // U+00E9 is one UTF-16 unit and U+1F600 is a surrogate pair of two, giving 3.
    QCOMPARE(ui.characters->text(), QStringLiteral("3 Characters"));
    ui.composer->clear();
    QCOMPARE(ui.characters->text(), QStringLiteral("0 Characters"));

    // The three Fill entries make three rows, and one Add makes four, so the total follows both
    // ways of adding rows.
    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|b"), QStringLiteral("3|c")});
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 3"));
    ui.number->setText(QStringLiteral("4"));
    QTest::mouseClick(ui.add, Qt::LeftButton);
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 4"));
}

void MainWindowTest::composerStopsAt1600Characters()
{
    const auto &ui = f->Ui();
    // 1599 characters leave room for one more. With the cursor at the start, only "a" of "abc" is
    // kept, so the text begins "ax" and stops at 1600.
    ui.composer->setPlainText(QString(1599, QLatin1Char('x')));
    ui.composer->moveCursor(QTextCursor::Start);
    QTest::keyClicks(ui.composer, QStringLiteral("abc"));
    QCOMPARE(ui.composer->toPlainText().size(), 1600);
    QVERIFY(ui.composer->toPlainText().startsWith(QStringLiteral("ax")));
    QCOMPARE(ui.characters->text(), QStringLiteral("1600 Characters"));
    // 1600 GSM characters show 11 parts. That fits the 153 characters of a part in a multi-part
    // message: 10 parts hold only 1530.
    QCOMPARE(ui.cost->text(), QStringLiteral("11 parts (GSM)"));

    // A long paste keeps what fits.
    ui.composer->clear();
    // A 2000-character insert is cut to its first 1600 characters rather than refused.
    ui.composer->insertPlainText(QString(2000, QLatin1Char('y')));
    QCOMPARE(ui.composer->toPlainText(), QString(1600, QLatin1Char('y')));
}

void MainWindowTest::composerShowsWhatTheTextCosts()
{
    const auto &ui = f->Ui();
    ui.composer->clear();
    QTest::keyClicks(ui.composer, QStringLiteral("Hello"));
    // Five GSM characters fit in one part.
    QCOMPARE(ui.cost->text(), QStringLiteral("1 part (GSM)"));
    // A character the GSM alphabet lacks, typed over one it has: same length, new cost.
    ui.composer->moveCursor(QTextCursor::End);
    // Backspace removes the final "o" and U+0416 takes its place. The length stays 5, but the new
    // character is outside the GSM alphabet, so with Unicode off the cost warns that characters
    // are lost.
    QTest::keyClick(ui.composer, Qt::Key_Backspace);
    ui.composer->insertPlainText(QStringLiteral("\u0416")); // as an input method types it
    QCOMPARE(ui.cost->text(), QStringLiteral("1 part (GSM, some characters lost)"));
    // Switching Unicode on changes the cost label without any retyping.
    QTest::mouseClick(ui.unicode, Qt::LeftButton, {}, QPoint(6, ui.unicode->height() / 2));
    QVERIFY(ui.unicode->isChecked());
    QCOMPARE(ui.cost->text(), QStringLiteral("1 part (Unicode)"));
    // 71 characters are one more than the 70 that fit a single UCS-2 part, giving 2 parts.
    ui.composer->setPlainText(QString(71, QLatin1Char('z')));
    QCOMPARE(ui.cost->text(), QStringLiteral("2 parts (Unicode)"));
    // With Unicode off, the same 71 plain letters fit in one GSM part.
    QTest::mouseClick(ui.unicode, Qt::LeftButton, {}, QPoint(6, ui.unicode->height() / 2));
    QCOMPARE(ui.cost->text(), QStringLiteral("1 part (GSM)"));
}

void MainWindowTest::exclusionRulesLoadTheStoreWhenSwitchedOn()
{
    const auto &ui = f->Ui();
    // The index is UTF-16 LE text with CRLF line ends, naming one list per line. Each name has a
    // file of that name in the exclusion folder holding the numbers.
    QVERIFY(test::WriteAll(f->paths.AppExclusionStore(), test::Utf16Le(QStringLiteral("Blocked\r\nOthers\r\n"))));
    QVERIFY(test::WriteAll(f->paths.ExclusionFolder() + QStringLiteral("/Blocked.kavri"),
                           test::Utf16Le(QStringLiteral("+15550001\r\n5550002\r\n"))));
    QVERIFY(test::WriteAll(f->paths.ExclusionFolder() + QStringLiteral("/Others.kavri"),
                           test::Utf16Le(QStringLiteral("777\r\n"))));

    // Switching on reads the index and each named file: 2 numbers in Blocked plus 1 in Others give
    // 3. No message is shown, and the wait window is closed again afterwards.
    QTest::mouseClick(ui.useExclusion, Qt::LeftButton, {}, QPoint(6, ui.useExclusion->height() / 2));
    QVERIFY(ui.useExclusion->isChecked());
    QCOMPARE(f->List().ExclusionCount(), 3);
    QVERIFY(f->messages.shown.isEmpty());
    QVERIFY(!f->window->WaitWindow().isVisible());

    // 777 comes from Others, so Add refuses it with a message and the list stays empty.
    ui.number->setText(QStringLiteral("777"));
    QTest::mouseClick(ui.add, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Entered number is in exclusion list.")});
    QCOMPARE(f->List().RowCount(), 0);

    // The store is read afresh each time the rules are switched on.
    QVERIFY(test::WriteAll(f->paths.AppExclusionStore(), test::Utf16Le(QStringLiteral("Others\r\n"))));
    ui.useExclusion->setChecked(false);
    // Off then on triggers a fresh read. The count falls to 1, so the earlier numbers are
    // replaced, not kept.
    ui.useExclusion->setChecked(true);
    QCOMPARE(f->List().ExclusionCount(), 1);
}

void MainWindowTest::exclusionRulesReportAMissingIndex()
{
    // With the index file gone, switching on shows one message, and the number preset by
    // SetExclusionNumbers is dropped to 0.
    QVERIFY(QFile::remove(f->paths.AppExclusionStore()));
    f->List().SetExclusionNumbers({QStringLiteral("1")});
    f->Ui().useExclusion->setChecked(true);
    QCOMPARE(f->messages.shown.size(), 1);
    QVERIFY(f->messages.shown.at(0).startsWith(QStringLiteral("Message: ")));
    // The message must carry text beyond its prefix. Its exact wording is not fixed here.
    QVERIFY(f->messages.shown.at(0).size() > int(strlen("Message: ")));
    QCOMPARE(f->List().ExclusionCount(), 0);
    QVERIFY(!f->window->WaitWindow().isVisible());
}

void MainWindowTest::commandsThatNeedRowsRefuseAnEmptyList()
{
    const auto &ui = f->Ui();
    // Export, Send and the quota link each show one message, in click order. With no device
    // selected, Send reports the device and never reaches its list check.
    QTest::mouseClick(ui.exportList, Qt::LeftButton);
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QTest::mouseClick(ui.quotaLink, Qt::LeftButton);
    const QString empty = Msg("Phone numbers-Messages list is empty.");
    // Send asks for a device before it looks at the list.
    const QString noDevice = Msg("Either Mobile Device is not connected properly or No Mobile Phone Device is "
                                 "selected.\n\nPlease use Mobile Phone Connection Wizard for finding device or "
                                 "establishing connection.");
    QCOMPARE(f->messages.shown, (QStringList{empty, noDevice, empty}));

    // Send does nothing at all while the list is busy.
    f->window->SetListBusy(true);
    // While the list is busy, Send shows nothing, so the count stays at 3.
    QTest::mouseClick(ui.send, Qt::LeftButton);
    QCOMPARE(f->messages.shown.size(), 3);
}

void MainWindowTest::deviceStatusFollowsTheDeviceSelector()
{
    const auto &ui = f->Ui();
    // Three entries show "(2)" in the status, so the figure is not the raw item count.
    ui.deviceList->addItems({QStringLiteral("COM7 - Phone"), QStringLiteral("COM8 - Modem"),
                             QStringLiteral("All Device")});
    // The refresh is called directly; adding items is not relied on to update the label.
    f->window->UpdateDeviceStatus();
    QCOMPARE(ui.deviceStatus->text(), QStringLiteral("(2) Mobile Phone Device selected."));
    QVERIFY(!ui.deviceLink->isVisible());

    ui.deviceList->clear();
    // With one entry, the status shows that entry's text instead of a count.
    ui.deviceList->addItem(QStringLiteral("COM7 - Phone"));
    f->window->UpdateDeviceStatus();
    QCOMPARE(ui.deviceStatus->text(), QStringLiteral("COM7 - Phone"));

    ui.deviceList->clear();
    f->window->UpdateDeviceStatus();
    // An empty selector brings back the no-device text and shows the wizard link again.
    QCOMPARE(ui.deviceStatus->text(), QStringLiteral("No Mobile Phone Device is selected."));
    QVERIFY(ui.deviceLink->isVisible());
}

void MainWindowTest::resetAsksThenClearsEverything()
{
    const auto &ui = f->Ui();
    settings::CMainOptions &options = f->state->Options();
    // Every control Reset touches is moved off its default first. saveSentItems and quota are
    // changed too, to show Reset leaves them. Messages are then cleared, so only Reset's question
    // is recorded.
    f->Fill({QStringLiteral("1|a"), QStringLiteral("2|")});
    f->List().SetLastAppliedMessage(QStringLiteral("a"));
    ui.number->setText(QStringLiteral("123"));
    ui.composer->setPlainText(QStringLiteral("Hello"));
    ui.messageType->setCurrentIndex(0);
    for (QCheckBox *box : {ui.skipDuplicates, ui.useExclusion, ui.unicode, ui.saveToTemplates, ui.delayed, ui.retry})
        box->setChecked(true);
    ui.saveSentItems->setChecked(false);
    ui.quota->setChecked(true);
    // Number, composer and Add are disabled here, so the test can show Reset enables them again.
    ui.number->setEnabled(false);
    ui.composer->setEnabled(false);
    ui.add->setEnabled(false);
    f->messages.Clear();

    // No: nothing changes.
    QTest::mouseClick(ui.reset, Qt::LeftButton);
    // The question comes with the Question icon. After it, the rows, the typed number and the
    // switches are unchanged.
    QCOMPARE(f->messages.shown, QStringList{test::Confirm("Are you sure you want to continue to reset?")});
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Question});
    QCOMPARE(f->List().RowCount(), 2);
    QCOMPARE(ui.number->text(), QStringLiteral("123"));
    QVERIFY(ui.delayed->isChecked());

    // One Yes is queued for the next question. The click then clears the rows, the last applied
    // message, both inputs, the counters, the message type and the six switches.
    f->messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(ui.reset, Qt::LeftButton);
    QCOMPARE(f->List().RowCount(), 0);
    QCOMPARE(f->List().LastAppliedMessage(), QString());
    QCOMPARE(ui.number->text(), QString());
    QCOMPARE(ui.composer->toPlainText(), QString());
    QCOMPARE(ui.characters->text(), QStringLiteral("0 Characters"));
    QCOMPARE(ui.totalNumbers->text(), QStringLiteral("Total Numbers : 0"));
    QCOMPARE(ui.messageType->currentText(), QStringLiteral("Standard SMS"));
    for (QCheckBox *box : {ui.skipDuplicates, ui.useExclusion, ui.unicode, ui.saveToTemplates, ui.delayed, ui.retry})
        QVERIFY2(!box->isChecked(), qPrintable(box->text()));
    for (QComboBox *box : {ui.pauseCount, ui.pauseDuration, ui.retryCount}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->currentIndex(), -1);
    }
    QVERIFY(ui.number->isEnabled() && ui.composer->isEnabled() && ui.add->isEnabled());
    // Focus goes back to the number field so typing can start again.
    QCOMPARE(f->window->focusWidget(), static_cast<QWidget *>(ui.number));
    // The options the sending side reads follow the controls.
    QVERIFY(!options.SkipDuplicates && !options.UseExclusion && !options.Unicode && !options.SaveToTemplates);
    QVERIFY(!options.Flash);
    QCOMPARE(options.PauseEvery.load(), 0);
    QCOMPARE(options.RetryAttempts.load(), 0);
    // Reset leaves what it does not name.
    QVERIFY(!ui.saveSentItems->isChecked());
    QVERIFY(ui.quota->isChecked());
}

void MainWindowTest::resetDoesNothingWhileTheListIsBusy()
{
    const auto &ui = f->Ui();
    f->Fill({QStringLiteral("1|a")});
    ui.number->setText(QStringLiteral("9"));
    // With Yes as the fallback answer, any question would have led to a reset. An empty record and
    // an unchanged row and number show that Reset returned before asking.
    f->messages.otherwise = app::MessageAnswer::Yes;
    f->window->SetListBusy(true);
    QTest::mouseClick(ui.reset, Qt::LeftButton);
    QVERIFY(f->messages.shown.isEmpty());
    QCOMPARE(f->List().RowCount(), 1);
    QCOMPARE(ui.number->text(), QStringLiteral("9"));

    f->window->SetListBusy(false);
    // Once the list is no longer busy, the same click asks, gets the fallback Yes and clears the
    // row.
    QTest::mouseClick(ui.reset, Qt::LeftButton);
    QCOMPARE(f->List().RowCount(), 0);
}

void MainWindowTest::exitAsksAndRunsTheExitRoutineOnYes()
{
    test::CWindowFixture &fx = *f;
    // A message.txt in the home folder is expected to survive a No and be deleted on Yes.
    QVERIFY(test::WriteAll(fx.home.path() + QStringLiteral("/message.txt"), "scratch"));

    // No: the program keeps running and nothing is cleaned up.
    QTest::mouseClick(fx.Ui().exit, Qt::LeftButton);
    QCOMPARE(fx.messages.shown, QStringList{test::Confirm("Do you want to exit from KAVRI Velmo Software?")});
    QVERIFY(fx.window->isVisible());
    QVERIFY(QFile::exists(fx.home.path() + QStringLiteral("/message.txt")));
    // No process kill is recorded while the answer is No.
    QCOMPARE(fx.processes.kills, 0);

    // While a list operation runs, Exit does nothing.
    fx.window->SetListBusy(true);
    QTest::mouseClick(fx.Ui().exit, Qt::LeftButton);
    // While the list is busy, Exit asks nothing, so the count stays at 1.
    QCOMPARE(fx.messages.shown.size(), 1);
    fx.window->SetListBusy(false);

    // Closing the window and Esc ask the same question.
    fx.window->close();
    // Both close() and Esc go through the same question, each adding one entry. With no Yes, the
    // window stays visible.
    QCOMPARE(fx.messages.shown.size(), 2);
    QTest::keyClick(fx.window.get(), Qt::Key_Escape);
    QCOMPARE(fx.messages.shown.size(), 3);
    QVERIFY(fx.window->isVisible());

    // A single Yes hides the window with result 0, deletes message.txt and records exactly one
    // kill.
    fx.messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(fx.Ui().exit, Qt::LeftButton);
    QVERIFY(!fx.window->isVisible());
    QCOMPARE(fx.window->result(), 0);
    QVERIFY(!QFile::exists(fx.home.path() + QStringLiteral("/message.txt")));
    QCOMPARE(fx.processes.kills, 1);
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
