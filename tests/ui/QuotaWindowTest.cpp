// "Assign Quota" under the offscreen platform, driven through its controls:
// the rows it opens with, editing type and quota in place, the totals,
// Reset, the checks of OK, Cancel and the close box, and the main window's
// link that opens it.

#include "devices/DeviceSelection.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CQuota_Dlg.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace velmo;
using test::Confirm;
using test::Msg;
using Dlg = ui::CQuota_Dlg;

namespace {

// The exact shortfall text expected when 10 messages meet 7 assigned: 10 − 7 leaves 3 unsent.
const char *const kShortfall107 =
    "Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in your SMS list.\n\n"
    "The Total number of SMS in list is 10\nBut only 7 messages have been assigned to connected devices yet.\n"
    "3 unassigned Messages in the SMS list will remain unsent.\n\nDo you want to continue?";

// A row as "port|details|type|quota|last|Y or N".
QString RowText(const Dlg &window, int row)
{
    // One cell per model column in order, including the hidden "Last" column.
    QStringList cells;
    for (int column = 0; column < Dlg::kColumnCount; ++column)
        cells << window.Model()->item(row, column)->text();
    // The tick lives on the port column's item, so its check state supplies the final Y or N.
    cells << (window.Model()->item(row, Dlg::kPort)->checkState() == Qt::Checked ? "Y" : "N");
    return cells.join('|');
}

QStringList Totals(const Dlg &window)
{
    // Total, assigned and available, in that order; available is total minus assigned and can go
    // below zero.
    return {window.Ui().total->text(), window.Ui().assigned->text(), window.Ui().available->text()};
}

template <class Editor>
Editor *OpenEditor(Dlg &window, int row, int column)
{
    // Editors closed earlier are only deleted later. Flushing those pending deletions first stops
    // findChild from returning an old editor instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors closed before
    window.Ui().list->edit(window.Model()->index(row, column));
    // Item delegates parent their editors to the viewport; the result is null when the cell cannot
    // be edited.
    return window.Ui().list->viewport()->findChild<Editor *>();
}

// Picks a type in the row's "Quota Type" cell with the keyboard.
void ChooseType(Dlg &window, int row, const char *type)
{
    auto *choice = OpenEditor<QComboBox>(window, row, Dlg::kType);
    QVERIFY(choice);
    // Manual is reached with Down and any other type with Up, which relies on Auto being listed
    // above Manual.
    QTest::keyClick(choice, QLatin1String(type) == QLatin1String("Manual") ? Qt::Key_Down : Qt::Key_Up);
    // Lets the combo's change reach the model before the check below.
    QCoreApplication::processEvents();
    QCOMPARE(window.Model()->item(row, Dlg::kType)->text(), QString::fromLatin1(type));
}

// Types into the row's "Assign Quota" cell and leaves it with Enter.
void TypeQuota(Dlg &window, int row, const char *keys)
{
    auto *field = OpenEditor<QLineEdit>(window, row, Dlg::kQuota);
    QVERIFY(field);
    // Cleared first, so the keys replace the cell's value instead of adding to it.
    field->clear();
    QTest::keyClicks(field, QString::fromLatin1(keys));
    // Return commits the editor and closes it.
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Toggles the row's check box with Space.
void SetTicked(Dlg &window, int row, bool ticked)
{
    // Space toggles the current cell's box, so the caller passes the state expected after one
    // toggle.
    window.Ui().list->setCurrentIndex(window.Model()->index(row, Dlg::kPort));
    QTest::keyClick(window.Ui().list, Qt::Key_Space);
    QCOMPARE(window.Model()->item(row, Dlg::kPort)->checkState(), ticked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

class QuotaWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { f.reset(); }

    void opensWithTheSelectedDevicesAndTheSavedQuotas();
    void editingInPlaceMovesTheTotals();
    void resetAsksBeforeClearing();
    void okRefusesAndKeepsTheWindowOpen();
    void shortfallIsAskedWithItsNumbers();
    void cancelAndTheCloseBoxPutBackWhatWasSaved();
    void linkOpensTheWindowAndOkSwitchesTheQuotaOn();

private:
    // A window over the fixture's device tables, shown.
    std::unique_ptr<Dlg> Open(int totalMessages = 10)
    {
        // Default total of 10 messages. The fixture's recorder receives the dialog's messages, and
        // the main window is its parent.
        auto window = std::make_unique<Dlg>(Tables(), totalMessages, f->messages, f->window.get());
        window->show();
        window->activateWindow();
        return window;
    }
    devices::CDeviceTables &Tables() { return f->state->Devices(); }
    // A saved quota entry; the number only shows for Manual, since an Auto entry with 0 reads as
    // Auto.
    struct Quota {
        sending::QuotaType type;
        unsigned quota;
        bool ticked;
    };
    // The devices found and selected; the first ones with these quotas, the
    // rest Auto, ticked.
    void SelectDevices(const QList<std::pair<QString, QString>> &devices, const QList<Quota> &quotas = {})
    {
        std::vector<unsigned> ports;
        // Each device is added and its port number kept in order, so quota i goes to device i.
        for (const auto &[port, details] : devices) {
            devices::DeviceSetting device;
            // "COM7" becomes port 7, the number SetQuota is called with elsewhere.
            device.port = devices::PortNumberOf(port);
            device.description = details;
            QVERIFY(Tables().AddDevice(device));
            ports.push_back(device.port);
        }
        QVERIFY(Tables().SelectDevices(ports));
        // Only the first quotas.size() devices get saved entries; the rest keep the tables'
        // defaults.
        for (int i = 0; i < quotas.size(); ++i)
            QVERIFY(Tables().SetQuota(ports[std::size_t(i)], quotas[i].type, quotas[i].quota, quotas[i].ticked));
    }
    void SelectTwoPhones() { SelectDevices({{"COM7", "Phone A"}, {"COM8", "Phone B"}}); }
    // The selected devices' quota lines as one text.
    QString Assignment()
    {
        // Concatenates each line's text; two Auto ticked devices, for example, give kTwoAuto.
        QString text;
        for (const sending::QuotaLine &line : Tables().QuotaLines())
            text += sending::QuotaLineText(line);
        return text;
    }
    static constexpr auto kAuto = sending::QuotaType::Auto;
    static constexpr auto kManual = sending::QuotaType::Manual;

    // The saved form of two ticked Auto devices, as OK writes them by default.
    const QString kTwoAuto = ";COM7;Phone A;Auto;Auto;Y;\n;COM8;Phone B;Auto;Auto;Y;\n";
    std::unique_ptr<test::CWindowFixture> f;
};

void QuotaWindowTest::init()
{
    f = std::make_unique<test::CWindowFixture>();
}

void QuotaWindowTest::opensWithTheSelectedDevicesAndTheSavedQuotas()
{
    // COM9 was never given a quota.
    SelectDevices({{"COM7", "Phone A"}, {"COM8", "Phone B"}, {"COM9", "Modem C"}},
                  {{kManual, 3, true}, {kAuto, 0, false}});
    // Set before opening; the last check shows that opening the window clears it.
    QVERIFY(Tables().SetQuotaAssigned(true));
    auto window = Open();

    QCOMPARE(window->windowTitle(), QStringLiteral("Assign Quota"));
    QTableView *list = window->Ui().list;
    QStringList headers;
    QList<int> widths;
    for (int column = 0; column < Dlg::kColumnCount; ++column) {
        headers << window->Model()->headerData(column, Qt::Horizontal).toString();
        widths << list->columnWidth(column);
    }
    QCOMPARE(headers, (QStringList{"Com Port", "Com Port Details", "Quota Type", "Assign Quota", "Last"}));
    // Only four widths are compared, since the fifth column is hidden.
    QCOMPARE(widths.mid(0, 4), (QList<int>{100, 250, 120, 120}));
    QVERIFY(list->isColumnHidden(Dlg::kLast));
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

    QCOMPARE(window->Model()->rowCount(), 3);
    // With nothing set aside, the hidden "Last" cell reads Auto.
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Manual|3|Auto|Y"));
    // COM8 was saved Auto and unticked, hence N.
    QCOMPARE(RowText(*window, 1), QStringLiteral("COM8|Phone B|Auto|Auto|Auto|N"));
    // COM9 has no saved entry and opens as Auto and ticked.
    QCOMPARE(RowText(*window, 2), QStringLiteral("COM9|Modem C|Auto|Auto|Auto|Y"));
    QCOMPARE(list->currentIndex().row(), 0);
    // Only COM7's Manual 3 counts: 3 assigned and 10 − 3 = 7 available.
    QCOMPARE(Totals(*window), (QStringList{"10", "3", "7"}));
    const QString shot = QDir::current().filePath(QStringLiteral("quota_window.png"));
    QVERIFY(window->grab().toImage().save(shot));
    qInfo("screenshot: %s", qPrintable(shot));

    // While the window is open nothing is assigned.
    QVERIFY(!Tables().QuotaAssigned());
}

void QuotaWindowTest::editingInPlaceMovesTheTotals()
{
    SelectTwoPhones();
    auto window = Open();
    // Two Auto rows: nothing assigned, all 10 available.
    QCOMPARE(Totals(*window), (QStringList{"10", "0", "10"}));

    // An Auto row has no quota to edit.
    QVERIFY(!OpenEditor<QLineEdit>(*window, 0, Dlg::kQuota));

    // Manual starts at 0; only digits go in, at most nine of them.
    ChooseType(*window, 0, "Manual");
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Manual|0|Auto|Y"));
    // Non-digits are dropped, so "4a-2" gives 42; available becomes 10 − 42 = −32.
    TypeQuota(*window, 0, "4a-2");
    QCOMPARE(window->Model()->item(0, Dlg::kQuota)->text(), QStringLiteral("42"));
    QCOMPARE(Totals(*window), (QStringList{"10", "42", "-32"}));
    TypeQuota(*window, 0, "12345678901");
    // Eleven digits are cut to the first nine.
    QCOMPARE(window->Model()->item(0, Dlg::kQuota)->text(), QStringLiteral("123456789"));
    TypeQuota(*window, 0, "");
    // An emptied cell becomes 0.
    QCOMPARE(window->Model()->item(0, Dlg::kQuota)->text(), QStringLiteral("0"));
    TypeQuota(*window, 0, "6");

    ChooseType(*window, 1, "Manual");
    TypeQuota(*window, 1, "3");
    // Row 0 holds 6 and row 1 holds 3, so 9 are assigned and 1 is available.
    QCOMPARE(Totals(*window), (QStringList{"10", "9", "1"}));

    // An unticked row counts for nothing.
    SetTicked(*window, 1, false);
    // With row 1 unticked only row 0's 6 counts, leaving 4 available.
    QCOMPARE(Totals(*window), (QStringList{"10", "6", "4"}));
    SetTicked(*window, 1, true);

    // Back to Auto keeps the number aside; Manual again brings it back.
    ChooseType(*window, 0, "Auto");
    // Row 0's 6 moves to "Last"; only row 1's 3 is still assigned.
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Auto|Auto|6|Y"));
    QCOMPARE(Totals(*window), (QStringList{"10", "3", "7"}));
    ChooseType(*window, 0, "Manual");
    // Returning to Manual restores 6 from "Last", which keeps its copy.
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Manual|6|6|Y"));

    // A cell left open when OK is pressed is taken, cut back to its leading digits.
    auto *field = OpenEditor<QLineEdit>(*window, 0, Dlg::kQuota);
    QVERIFY(field);
    // setText places the text without key events, so the commit on OK has to deal with the "x"
    // itself.
    field->setText(QStringLiteral("5x9"));
    // OK commits the open editor's 5, so 5 + 3 = 8 of 10 are assigned, leaving 2; the recorded
    // question carries those numbers.
    QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Confirm("Currently assigned SMS Quota is lesser than the Total number of "
                                                    "Messages to be sent in your SMS list.\n\nThe Total number of "
                                                    "SMS in list is 10\nBut only 8 messages have been assigned to "
                                                    "connected devices yet.\n2 unassigned Messages in the SMS list "
                                                    "will remain unsent.\n\nDo you want to continue?")});
    QCOMPARE(window->Model()->item(0, Dlg::kQuota)->text(), QStringLiteral("5"));
}

void QuotaWindowTest::resetAsksBeforeClearing()
{
    // COM7 is Manual 3 and ticked; COM8 is Manual 4 but unticked, so only 3 counts.
    SelectDevices({{"COM7", "Phone A"}, {"COM8", "Phone B"}}, {{kManual, 3, true}, {kManual, 4, false}});
    auto window = Open();
    ChooseType(*window, 0, "Auto");
    // Switching away and back makes the hidden cell hold a value that Reset must clear as well.
    ChooseType(*window, 0, "Manual"); // "Last" now holds 3
    const QString question =
        Confirm("This option will clear the all assigned quota. Are you sure you want to continue?");

    // The recorder answers Reset's question with No.
    f->messages.answers = {app::MessageAnswer::No};
    QTest::mouseClick(window->Ui().reset, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{question});
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Warning});
    // The question is shown with a warning icon and No as its default.
    QCOMPARE(f->messages.defaults, QList<app::MessageAnswer>{app::MessageAnswer::No});
    // Answering No leaves the row, its "Last" copy and the totals unchanged.
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Manual|3|3|Y"));
    QCOMPARE(Totals(*window), (QStringList{"10", "3", "7"}));

    f->messages.answers = {app::MessageAnswer::Yes};
    QTest::mouseClick(window->Ui().reset, Qt::LeftButton);
    // Yes turns every row back to Auto and clears "Last".
    QCOMPARE(RowText(*window, 0), QStringLiteral("COM7|Phone A|Auto|Auto|Auto|Y"));
    QCOMPARE(RowText(*window, 1), QStringLiteral("COM8|Phone B|Auto|Auto|Auto|N")); // ticks stay
    QCOMPARE(Totals(*window), (QStringList{"10", "0", "10"}));
    // The number set aside went too.
    ChooseType(*window, 0, "Manual");
    // Manual now starts from 0, not from the 3 that was set aside.
    QCOMPARE(window->Model()->item(0, Dlg::kQuota)->text(), QStringLiteral("0"));
}

void QuotaWindowTest::okRefusesAndKeepsTheWindowOpen()
{
    {
        // No devices.
        auto window = Open();
        // No devices are selected, so the window has no rows.
        QCOMPARE(window->Model()->rowCount(), 0);
        QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
        QCOMPARE(f->messages.shown, QStringList{Msg("Please select a device.")});
        QVERIFY(window->isVisible());
        QVERIFY(!Tables().QuotaAssigned());
        // Rejected so that this window is closed before it is destroyed at the end of the block.
        window->reject();
    }
    // Forgets the first message, so the next comparison sees only the new one.
    f->messages.Clear();
    // 8 + 3 = 11 exceeds the 10 messages.
    SelectDevices({{"COM7", "Phone A"}, {"COM8", "Phone B"}}, {{kManual, 8, true}, {kManual, 3, true}});
    auto window = Open();
    QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Msg("Currently assigned SMS Quota should not be greater than the Total "
                                                "number of Messages to be sent in your SMS list.")});
    QVERIFY(window->isVisible());
    // The refusal keeps the dialog open with no accepted result.
    QCOMPARE(window->result(), int(QDialog::Rejected));
    // The rows are written, yet nothing counts as assigned.
    QCOMPARE(Assignment(), QStringLiteral(";COM7;Phone A;Manual;8;Y;\n;COM8;Phone B;Manual;3;Y;\n"));
    QVERIFY(!Tables().QuotaAssigned());

    // Exactly the total needs no question.
    TypeQuota(*window, 0, "7");
    QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    // Still only the earlier refusal has been recorded.
    QCOMPARE(f->messages.shown.size(), 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QCOMPARE(Assignment(), QStringLiteral(";COM7;Phone A;Manual;7;Y;\n;COM8;Phone B;Manual;3;Y;\n"));
    QVERIFY(Tables().QuotaAssigned());
}

void QuotaWindowTest::shortfallIsAskedWithItsNumbers()
{
    // Two Manual devices with 3 and 4 and ten rows.
    SelectTwoPhones();
    auto window = Open(10);
    ChooseType(*window, 0, "Manual");
    TypeQuota(*window, 0, "3");
    ChooseType(*window, 1, "Manual");
    TypeQuota(*window, 1, "4");
    // 3 + 4 = 7 assigned, leaving 3.
    QCOMPARE(Totals(*window), (QStringList{"10", "7", "3"}));

    // Cancel on the shortfall question keeps the window open and assigns nothing.
    f->messages.answers = {app::MessageAnswer::Cancel};
    QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    QCOMPARE(f->messages.shown, QStringList{Confirm(kShortfall107)});
    // This question carries the question icon, unlike Reset's warning.
    QCOMPARE(f->messages.icons, QList<app::MessageIcon>{app::MessageIcon::Question});
    QVERIFY(window->isVisible());
    QVERIFY(!Tables().QuotaAssigned());

    // Ok accepts the shortfall and closes the window.
    f->messages.answers = {app::MessageAnswer::Ok};
    QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    QCOMPARE(f->messages.shown.size(), 2);
    QVERIFY(!window->isVisible());
    QCOMPARE(Assignment(), QStringLiteral(";COM7;Phone A;Manual;3;Y;\n;COM8;Phone B;Manual;4;Y;\n"));
    QVERIFY(Tables().QuotaAssigned());

    // A ticked Auto device takes the rest: no question.
    f->messages.Clear();
    // Reopened over the lines just saved, 3 and 4.
    auto again = Open(10);
    // A ticked Auto row takes whatever is left, so no shortfall can arise.
    ChooseType(*again, 1, "Auto");
    QTest::mouseClick(again->Ui().ok, Qt::LeftButton);
    QVERIFY(f->messages.shown.isEmpty());
    QVERIFY(!again->isVisible());
}

void QuotaWindowTest::cancelAndTheCloseBoxPutBackWhatWasSaved()
{
    SelectTwoPhones();
    // The saved state every case must find again after closing.
    const QString confirmed = ";COM7;Phone A;Manual;6;Y;\n;COM8;Phone B;Auto;Auto;Y;\n";
    // Each case names how the window is closed, the assigned flag set beforehand, and the closing
    // action.
    const struct {
        const char *how;
        bool assigned;
        std::function<void(Dlg &)> close;
    } cases[] = {
        {"Cancel", true, [](Dlg &w) { QTest::mouseClick(w.Ui().cancel, Qt::LeftButton); }},
        {"close box", true, [](Dlg &w) { w.close(); }},
        {"Escape", false, [](Dlg &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        // OK refused first writes the rows; Cancel still puts the old ones back.
        {"Cancel after a refused OK", true,
         [this](Dlg &w) {
             // Whatever the refused OK writes, the Cancel that follows must still restore the
             // saved lines.
             TypeQuota(w, 0, "99");
             QTest::mouseClick(w.Ui().ok, Qt::LeftButton);
             QTest::mouseClick(w.Ui().cancel, Qt::LeftButton);
         }},
    };
    for (const auto &c : cases) {
        // Each case starts from the same saved lines and its own flag, so an earlier case cannot
        // leak into a later one.
        QVERIFY(Tables().SetQuota(7, kManual, 6, true));
        QVERIFY(Tables().SetQuota(8, kAuto, 0, true));
        QVERIFY(Tables().SetQuotaAssigned(c.assigned));
        auto window = Open();
        // Every field kind differs from the saved state: type, number and tick.
        ChooseType(*window, 1, "Manual");
        TypeQuota(*window, 1, "2");
        SetTicked(*window, 0, false);
        c.close(*window);
        QVERIFY2(!window->isVisible(), c.how);
        // Every way of leaving the window ends rejected.
        QCOMPARE(window->result(), int(QDialog::Rejected));
        QCOMPARE(Assignment(), confirmed);
        // The flag is left as it was before opening, whether it was true or false.
        QCOMPARE(Tables().QuotaAssigned(), c.assigned);
    }
}

// The main window's quota link opens the dialog over its selected devices and counts its list's
// rows.
void QuotaWindowTest::linkOpensTheWindowAndOkSwitchesTheQuotaOn()
{
    SelectTwoPhones();
    // Three list rows make the dialog's total 3.
    f->Fill({"100|a", "101|b", "102|c"});
    const auto &ui = f->Ui();
    QVERIFY(!ui.quota->isChecked());

    // Cancel leaves the quota switch off.
    int rows = -1;
    // Records the row count (one per selected device) and cancels.
    test::WhenModal<Dlg>([&rows](Dlg *window) {
        rows = window->Model()->rowCount();
        QTest::mouseClick(window->Ui().cancel, Qt::LeftButton);
    });
    // The click returns only after the modal dialog has closed.
    QTest::mouseClick(ui.quotaLink, Qt::LeftButton);
    QCOMPARE(rows, 2);
    QVERIFY(!ui.quota->isChecked());

    // OK switches it on; the window counted the list's rows.
    QString total;
    // Reads the total, then accepts with the default rows.
    test::WhenModal<Dlg>([&total](Dlg *window) {
        total = window->Ui().total->text();
        QTest::mouseClick(window->Ui().ok, Qt::LeftButton);
    });
    QTest::mouseClick(ui.quotaLink, Qt::LeftButton);
    QCOMPARE(total, QStringLiteral("3"));
    QVERIFY(ui.quota->isChecked());
    // The option is an atomic, read here with load().
    QVERIFY(f->state->Options().UseQuota.load());
    QVERIFY(Tables().QuotaAssigned());
    // Both devices stay Auto and ticked, which covers all 3 rows, so no question is asked.
    QCOMPARE(Assignment(), kTwoAuto);
    QVERIFY(f->messages.shown.isEmpty());

    // Nothing opens while a list operation runs.
    f->window->SetListBusy(true);
    // Stays false unless the dialog opens.
    bool opened = false;
    test::WhenModal<Dlg>([&opened](Dlg *window) {
        opened = true;
        window->reject();
    });
    // While the list is busy the link opens nothing, so the handler never runs.
    QTest::mouseClick(ui.quotaLink, Qt::LeftButton);
    QVERIFY(!opened);
}

// QTEST_MAIN runs the slots; the moc include is needed for the Q_OBJECT class declared in this
// .cpp file.
QTEST_MAIN(QuotaWindowTest)
#include "QuotaWindowTest.moc"
