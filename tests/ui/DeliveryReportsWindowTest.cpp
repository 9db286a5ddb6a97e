// Delivery reports in the windows: the main window's "Ask for delivery
// reports" reaches the options a job is made with, and a stored job that
// asked for them is shown with its "Delivery" column and counts as the
// reports applied to the store left it (the screenshot the manual shows).

#include "sending/DeliveryReports.h"
#include "sending/JobJournal.h"
#include "sending/SqliteJobStore.h"
#include "support/TestSupport.h"
#include "ui/CResume_Job_Dlg.h"
#include "ui/CSMS_Sending.h"
#include "ui/WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

using namespace velmo;

namespace {

// Checks the delivery-report option and what a stored job shows after reports arrive. The first
// test ties the main window's check box to the shared option flag. The second writes a job with
// the option on straight into the SQLite store, settles five of its six rows through a journal and
// applies four status reports. It then opens the job through the unfinished-job offer and reads
// the "Delivery" column and the counts line from the sending view, saving a screenshot. Report
// builds one modem::StatusReport from a reference, a recipient and a status.
modem::StatusReport Report(int reference, const QString &recipient, int status)
{
    modem::StatusReport report;
    report.reference = reference;
    report.recipient = recipient;
    report.status = status;
    return report;
}

} // namespace

class DeliveryReportsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt's cross-platform Fusion style gives the screenshot the same look on every platform.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void checkBoxIsTheJobsOption();
    void storedJobShowsWhatTheReportsSaid();
};

void DeliveryReportsWindowTest::checkBoxIsTheJobsOption()
{
    test::CWindowFixture f;
    // The box is found by its object name, so a renamed widget fails here.
    QCheckBox *box = f.window->findChild<QCheckBox *>(QStringLiteral("deliveryReports"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Ask for delivery reports"));
    QVERIFY(!box->isChecked()); // off unless asked
    // The flag is atomic, and it must follow the box in both directions: one click sets it and a
    // second click clears it.
    QVERIFY(!f.state->Options().DeliveryReports.load());
    box->click();
    QVERIFY(f.state->Options().DeliveryReports.load());
    box->click();
    QVERIFY(!f.state->Options().DeliveryReports.load());
}

void DeliveryReportsWindowTest::storedJobShowsWhatTheReportsSaid()
{
    test::CWindowFixture f;
    // Opened on the fixture's job store path, so the window later reads this same job.
    auto store = sending::CSqliteJobStore::Open(f.paths.JobStore(), nullptr);
    QVERIFY(store);
    const QStringList numbers = {"+447700900101", "+447700900102", "+447700900103", "+447700900104",
                                 "+447700900105", "+447700900106"};
    QList<messages::RecipientRow> rows;
    for (const QString &number : numbers)
        rows.append({number, QStringLiteral("Your order has shipped.")});
    sending::JobHeader header;
    header.created = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    header.origin = QStringLiteral("window");
    header.devices = QStringList{QStringLiteral("COM400 - Sim Modem")};
    // This message option marks the job as one that asked for delivery reports.
    header.message = QJsonObject{{"deliveryReports", true}};
    const qint64 id = store->CreateJob(header, rows, nullptr).value_or(0);
    QVERIFY(id > 0);
    {
        // Six rows start waiting. Rows 0 to 4 are handed to port 400 and settled as sent with
        // references 20 to 24, while row 5 is never handed over.
        sending::CJobJournal journal(*store, id, std::vector<sending::JobRowState>(6, sending::JobRowState::Waiting));
        journal.AwaitReports(true);
        for (int i = 0; i < 5; ++i) {
            journal.HandOver(i, 400, nullptr);
            journal.Settle(i, sending::JobRowState::Sent, QStringLiteral("Message sent successfully."), 1, true,
                           QString::number(20 + i));
        }
        // The journal is flushed, then destroyed at the end of the block, before the reports are
        // applied.
        QVERIFY(journal.Flush());
    }
    // The network's words: two delivered (one naming the number nationally), one still trying, one lost.
    QString error;
    // All four reports must be matched. Report 21 names the number in national form and still
    // reaches row 1. Reference 24 gets no report, so row 4 awaits one.
    QCOMPARE(sending::ApplyStatusReports(*store, 400,
                                         {Report(20, numbers[0], 0x00), Report(21, QStringLiteral("07700900102"), 0x00),
                                          Report(22, numbers[2], 0x30), Report(23, numbers[3], 0x41)},
                                         &error),
             4);
    // The store is closed before the window opens it.
    store.reset();

    QStringList cells;
    QString counts, header8;
    bool saved = false;
    // The offer's Show button opens the sending view, whose handler reads it and closes it. The
    // handler registered next answers the offer that comes back with Later.
    test::WhenModal<ui::CResume_Job_Dlg>([&](ui::CResume_Job_Dlg *offer) {
        test::WhenModal<ui::CSMS_Sending>([&](ui::CSMS_Sending *view) {
            header8 = view->Model().headerData(sending::kDeliveryColumn, Qt::Horizontal).toString();
            for (int row = 0; row < view->Model().rowCount(); ++row)
                cells << view->Model().index(row, sending::kDeliveryColumn).data().toString();
            counts = view->findChild<QLabel *>(QStringLiteral("deliveryText"))->text();
            view->resize(1000, 420);
            const QImage image = view->grab().toImage();
            const QString path = QDir::current().filePath(QStringLiteral("delivery_reports.png"));
            saved = !image.isNull() && image.save(path);
            if (saved)
                qInfo("screenshot: %s", qPrintable(path));
            view->close();
        });
        QTest::mouseClick(offer->ShowButton(), Qt::LeftButton);
        test::WhenModal<ui::CResume_Job_Dlg>([](ui::CResume_Job_Dlg *again) { again->LaterButton()->click(); });
    });
    f.window->OfferUnfinishedJob();
    QCOMPARE(header8, QStringLiteral("Delivery"));
    // Rows 0 and 1 are delivered, row 2 is pending, row 3 is not delivered, row 4 awaits its
    // report and row 5, never sent, is empty.
    QCOMPARE(cells, (QStringList{"Delivered", "Delivered", "Pending", "Not delivered", "Awaiting report", ""}));
    QCOMPARE(counts, QStringLiteral("Delivery reports: 2 delivered, 1 pending, 1 not delivered, 1 awaiting a report."));
    QVERIFY(saved);
}

QTEST_MAIN(DeliveryReportsWindowTest)
#include "DeliveryReportsWindowTest.moc"
