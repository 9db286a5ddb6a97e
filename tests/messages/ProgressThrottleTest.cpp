// Progress of a long read reaches the window a few times a second, and the
// last record always arrives.

#include "messages/ProgressThrottle.h"

#include <gtest/gtest.h>

#include <QList>

using velmo::messages::CProgressThrottle;

TEST(ProgressThrottle, FirstAtOnceThenOnlyAfterTheIntervalAndTheLastOnFlush)
{
    QList<qint64> posted;
    CProgressThrottle throttle([&posted](qint64 row, qint64, const QString &, const QString &) { posted << row; },
                               60 * 60 * 1000); // an interval no test run reaches
    for (qint64 row = 1; row <= 1000; ++row)
        throttle.Record(row, 1000, QStringLiteral("111"), QString());
    EXPECT_EQ(posted, QList<qint64>{1});
    throttle.Flush();
    EXPECT_EQ(posted, (QList<qint64>{1, 1000}));
    throttle.Flush(); // nothing new: nothing posted
    EXPECT_EQ(posted.size(), 2);
}

TEST(ProgressThrottle, NoIntervalPostsEveryRecord)
{
    int posts = 0;
    CProgressThrottle throttle([&posts](qint64, qint64, const QString &, const QString &) { ++posts; }, 0);
    for (int row = 1; row <= 5; ++row)
        throttle.Record(row, 5, QString(), QString());
    EXPECT_EQ(posts, 5);
}
