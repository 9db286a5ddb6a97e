#include "sending/QuotaRules.h"

#include <QStringList>

namespace velmo::sending {

QList<QuotaLine> ParseQuotaAssignment(const QString &text)
{
    QList<QuotaLine> lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char(';')))
            line.remove(0, 1);
        QStringList fields = line.split(QLatin1Char(';'));
        // A description may hold ";" itself: it is everything between the
        // port and the last three fields, so a device keeps its own quota.
        if (line.endsWith(QLatin1Char(';')))
            fields.removeLast();
        while (fields.size() > 5)
            fields[1] += QLatin1Char(';') + fields.takeAt(2);
        const auto field = [&](int i) { return i < fields.size() ? fields[i].trimmed() : QString(); };
        lines.append({field(0), field(1), field(2), field(3), field(4) == QLatin1String("Y")});
    }
    return lines;
}

namespace {
const QuotaLine *Find(const QList<QuotaLine> &lines, const QString &portName)
{
    for (const QuotaLine &line : lines)
        if (line.PortName == portName)
            return &line;
    return nullptr;
}
bool IsAuto(const QuotaLine &line)
{
    return line.Type == QLatin1String("Auto");
}
} // namespace

QString QuotaTypeCode(const QList<QuotaLine> &lines, const QString &portName)
{
    const QuotaLine *line = Find(lines, portName);
    return line && !IsAuto(*line) ? QStringLiteral("M") : QStringLiteral("A");
}

int QuotaFor(const QList<QuotaLine> &lines, const QString &portName, int rowCount)
{
    const QuotaLine *line = Find(lines, portName);
    return line && !IsAuto(*line) ? line->Quota.toInt() : rowCount;
}

bool AnyAutoTicked(const QList<QuotaLine> &lines)
{
    for (const QuotaLine &line : lines)
        if (IsAuto(line))
            return line.Ticked;
    return false;
}

int AssignedTotal(const QList<QuotaLine> &lines)
{
    int total = 0;
    for (const QuotaLine &line : lines)
        if (!IsAuto(line) && line.Ticked)
            total += line.Quota.toInt();
    return total;
}

QList<QuotaLine> QualifyingLines(const QList<QuotaLine> &lines, const QString &singlePort)
{
    QList<QuotaLine> qualifying;
    for (const QuotaLine &line : lines) {
        if (!singlePort.isEmpty() && line.PortName != singlePort)
            continue;
        if (line.Ticked && (line.Type != QLatin1String("Manual") || line.Quota.toInt() > 0))
            qualifying.append(line);
    }
    return qualifying;
}

QString QuotaShortfallQuestion(int rows, int assigned)
{
    return QStringLiteral("Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in "
                          "your SMS list.\n\nThe Total number of SMS in list is %1\nBut only %2 messages have been "
                          "assigned to connected devices yet.\n%3 unassigned Messages in the SMS list will remain "
                          "unsent.\n\nDo you want to continue?")
        .arg(rows)
        .arg(assigned)
        .arg(rows - assigned);
}

} // namespace velmo::sending
