/*
 * Turns a device's quota lines into the values the job and its traces use: the text of a line, one
 * port's type code and quota, the ticked totals, and the lines that take part. Each per-port
 * lookup goes through Find, which returns the first line with that port name, so a port named
 * twice is judged by its first line. A port that no line names counts as Auto and takes the whole
 * list.
 */
#include "sending/QuotaRules.h"

namespace velmo::sending {

QString QuotaTypeText(QuotaType type)
{
    return type == QuotaType::Manual ? QStringLiteral("Manual") : QStringLiteral("Auto");
}

QString QuotaCellOf(const QuotaLine &line)
{
    return line.Type == QuotaType::Manual ? QString::number(line.Quota) : QStringLiteral("Auto");
}

QString QuotaLineText(const QuotaLine &line)
{
    // Every field sits between semicolons, the first and last as well; a ticked Manual line on
    // COM7 with quota 25 gives ";COM7;<description>;Manual;25;Y;\n".
    return QStringLiteral(";%1;%2;%3;%4;%5;\n")
        .arg(line.PortName, line.Description, QuotaTypeText(line.Type), QuotaCellOf(line),
             line.Ticked ? QStringLiteral("Y") : QStringLiteral("N"));
}

namespace {
// The pointer points into `lines` and holds only while that list is unchanged; nullptr when no
// line matches.
const QuotaLine *Find(const QList<QuotaLine> &lines, const QString &portName)
{
    for (const QuotaLine &line : lines)
        if (line.PortName == portName)
            return &line;
    return nullptr;
}
bool IsAuto(const QuotaLine &line)
{
    return line.Type == QuotaType::Auto;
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
    // An Auto line, or no line, stands for the whole list: with 120 rows, an unnamed port gets
    // 120.
    return line && !IsAuto(*line) ? int(line->Quota) : rowCount;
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
            total += int(line.Quota);
    return total;
}

QList<QuotaLine> QualifyingLines(const QList<QuotaLine> &lines, const QString &singlePort)
{
    QList<QuotaLine> qualifying;
    for (const QuotaLine &line : lines) {
        // An empty singlePort lets every port through.
        if (!singlePort.isEmpty() && line.PortName != singlePort)
            continue;
        // A ticked Manual line with quota 0 is left out, while a ticked Auto line always takes
        // part.
        if (line.Ticked && (IsAuto(line) || line.Quota > 0))
            qualifying.append(line);
    }
    return qualifying;
}

QString QuotaShortfallQuestion(int rows, int assigned)
{
    // The third figure is rows - assigned: 500 rows with 320 assigned reads 180 unassigned.
    return QStringLiteral("Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in "
                          "your SMS list.\n\nThe Total number of SMS in list is %1\nBut only %2 messages have been "
                          "assigned to connected devices yet.\n%3 unassigned Messages in the SMS list will remain "
                          "unsent.\n\nDo you want to continue?")
        .arg(rows)
        .arg(assigned)
        .arg(rows - assigned);
}

} // namespace velmo::sending
