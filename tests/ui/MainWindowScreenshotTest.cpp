// Writes main_window.png (and the list dialogs) into the test's working
// folder, so a reviewer can look at the window as a user would see it.

#include "ui/CLimitedTextEdit.h"
#include "ui/CUpdate_Dlg.h"
#include "ui/CUpdate_Selected_Messages_Dlg.h"
#include "ui/CApply_Message_Dlg.h"
#include "ui/CListView.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

using namespace velmo;

class MainWindowScreenshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fusion is set once, before any window is built, so the saved images look the same whatever
    // native style the host platform would otherwise apply.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void mainWindowWithRows();
    void dialogs();

private:
    // Renders the widget into an image without a real screen and writes it to the working folder,
    // with the format taken from the file extension. Returns false if the grab gives an empty
    // image or the write fails.
    static bool Save(QWidget *widget, const QString &name)
    {
        const QImage image = widget->grab().toImage();
        return !image.isNull() && image.save(QDir::current().filePath(name));
    }
};

void MainWindowScreenshotTest::mainWindowWithRows()
{
    test::CWindowFixture f;
    // Waiting until the window is exposed means the later grab shows a laid-out, painted window.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const auto &ui = f.Ui();
    ui.composer->setPlainText(QStringLiteral("Dear customer, your order is ready for collection. Thank you."));
    // The numbers are typed and added one at a time through the Add button. They mix spaces,
    // brackets and dashes, so the picture shows each format as it lands in the list.
    for (const char *number : {"+44 20 7946 0018", "+1 (555) 010-0199", "0049 30 1234567", "98 76-54"}) {
        ui.number->setText(QString::fromLatin1(number));
        QTest::mouseClick(ui.add, Qt::LeftButton);
    }
    // Four clicks plus this one entry give the five rows checked below. This entry's message part
    // is empty.
    f.Fill({QStringLiteral("+33142685300|")});
    ui.skipDuplicates->setChecked(true);
    ui.delayed->setChecked(true);
    ui.retry->setChecked(true);
    ui.list->selectRow(1);
    // Five rows and no shown messages confirm that every number was accepted before the picture is
    // taken.
    QCOMPARE(f.List().RowCount(), 5);
    QVERIFY(f.messages.shown.isEmpty());

    const QString path = QDir::current().filePath(QStringLiteral("main_window.png"));
    // The full path is the failure text, so a failed save reports where it tried to write.
    QVERIFY2(Save(f.window.get(), QStringLiteral("main_window.png")), qPrintable(path));
    qInfo("screenshot: %s", qPrintable(path));
}

void MainWindowScreenshotTest::dialogs()
{
    test::CWindowFixture f;
    f.Fill({QStringLiteral("+442079460018|Hello"), QStringLiteral("5550100|"), QStringLiteral("777|Hi")});
    f.Ui().composer->setPlainText(QStringLiteral("Hello"));
    // There is one flag per dialog. A flag stays false if its handler never ran or its save
    // failed, so a dialog that did not open also fails the final check.
    bool saved[3] = {};

    // The handler is set up before the action that opens the modal dialog. Rejecting the dialog
    // closes it, so the test carries on.
    test::WhenModal<ui::CUpdate_Dlg>([&](ui::CUpdate_Dlg *dialog) {
        saved[0] = Save(dialog, QStringLiteral("update_dialog.png"));
        dialog->reject();
    });
    f.window->EditRow(0);

    test::WhenModal<ui::CApply_Message_Dlg>([&](ui::CApply_Message_Dlg *dialog) {
        saved[1] = Save(dialog, QStringLiteral("apply_message_dialog.png"));
        dialog->reject();
    });
    QTest::mouseClick(f.Ui().applyMessage, Qt::LeftButton);

    // Rows 0 and 2 are selected and row 1 is left out, so the dialog opens for a selection of two
    // rows that are not next to each other.
    f.Ui().list->selectRow(0);
    f.Ui().list->selectionModel()->select(f.Ui().list->model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    test::WhenModal<ui::CUpdate_Selected_Messages_Dlg>([&](ui::CUpdate_Selected_Messages_Dlg *dialog) {
        saved[2] = Save(dialog, QStringLiteral("update_selected_dialog.png"));
        dialog->reject();
    });
    QTest::mouseClick(f.Ui().updateSelected, Qt::LeftButton);
    QVERIFY(saved[0] && saved[1] && saved[2]);
}

QTEST_MAIN(MainWindowScreenshotTest)
#include "MainWindowScreenshotTest.moc"
