// A reader on a worker hands rows to the list's thread in order.

#include "messages/ImportJob.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

using namespace velmo::messages;

TEST(ImportJobTest, BatchesArriveOnTheOwningThreadInOrder)
{
    int argc = 0;
    // An application is made only if none exists yet. Deleting it at the end is a no-op when it is
    // null.
    QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    const QThread *owner = QThread::currentThread();
    // The reader hands over 50 one-row batches, then reports failure with a message.
    CImportJob job([](const auto &deliver) {
        for (int i = 0; i < 50; ++i)
            deliver({{QString::number(i), QString()}});
        return CImportJob::Outcome{false, QStringLiteral("done reading")};
    });
    QStringList numbers;
    bool onOwner = true;
    QObject::connect(&job, &CImportJob::Batch, [&](const QList<RecipientRow> &rows) {
        // Any batch handled off the owning thread makes onOwner false.
        onOwner = onOwner && QThread::currentThread() == owner;
        for (const auto &row : rows)
            numbers << row.Number;
    });
    QString finished;
    QEventLoop loop;
    QObject::connect(&job, &CImportJob::Finished, [&](bool ok, const QString &error) {
        // An outcome of false with text arrives as Finished(false, text).
        EXPECT_FALSE(ok);
        finished = error;
        loop.quit();
    });
    // If Finished never comes, the loop still stops after 5 seconds, so the test fails instead of
    // hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.Start();
    loop.exec();
    EXPECT_EQ(finished, QStringLiteral("done reading"));
    EXPECT_TRUE(onOwner);
    ASSERT_EQ(numbers.size(), 50);
    EXPECT_EQ(numbers.first(), QStringLiteral("0"));
    EXPECT_EQ(numbers.last(), QStringLiteral("49"));
    EXPECT_FALSE(job.IsRunning());
    delete app;
}
