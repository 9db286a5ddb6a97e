#pragma once
// A sent items store as a busy installation has it: one job's worth of
// records a day, one in ten failed.

#include "records/SentItems.h"

#include <QDate>
#include <QList>
#include <QString>

namespace velmo::bench {

// Writes `count` records to `path`; false when it cannot.
inline bool WriteSentItemsStore(const QString &path, int count)
{
    using namespace velmo::records;
    QList<SentItemRecord> rows;
    rows.reserve(count);
    const QDate first(2026, 1, 1);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+4477009%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("Dear customer %1, your appointment is on Monday at 10:30.").arg(i % 1000),
                     SentItemDate(first.addDays(i / 20000)),
                     i % 10 ? QString::fromLatin1(kSentSuccessfullyText) : QStringLiteral("Error : +CMS ERROR: 38")});
    CStoreLocks locks;
    StoreMark mark;
    QString error;
    return RewriteSentItems(locks, path, rows, &mark, &error);
}

} // namespace velmo::bench
