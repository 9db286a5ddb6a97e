/*
 * Tells whether a fault prefix covers a received line. A match at the line's start counts;
 * otherwise each ';'-chained command after the first is tried with "AT" before it, with quoted ';'
 * left whole.
 */
#include "SimFaults.h"

#include "SimCommandLine.h"

namespace velmo::sim {

bool FaultPrefixMatches(const QString &prefix, const QString &line)
{
    if (line.startsWith(prefix, Qt::CaseInsensitive))
        return true;
    const QStringList parts = SplitOutsideQuotes(line, ';');
    if (parts.size() < 2)
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString command = QStringLiteral("AT") + parts[i].trimmed();
        if (command.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace velmo::sim
