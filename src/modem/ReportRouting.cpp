/*
 * Turns a modem's answer to AT+CNMI=? into one AT+CNMI command and sends it over a CSmsLine.
 * GroupsOf parses the answer into one value set per parameter, and Pick chooses a preferred value
 * from one set. ReportRoutingCommand assembles the command from those picks, and Route asks the
 * question first, then says the command only when one was built.
 */
#include "modem/ReportRouting.h"

#include "modem/SmsLine.h"

#include <QRegularExpression>

#include <set>
#include <vector>

namespace velmo::modem {
namespace {

// "(0-2),(0-3),(0,2)" -> {0,1,2},{0,1,2,3},{0,2}; a bare value is a group of one.
std::vector<std::set<int>> GroupsOf(const QString &offered)
{
    std::vector<std::set<int>> groups;
    const qsizetype colon = offered.indexOf(QLatin1Char(':'));
    // Only the text after the first colon and before the first line break is parsed, so a trailing
    // OK or a second line adds no groups.
    const QString text = (colon >= 0 ? offered.mid(colon + 1) : offered).section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression group(QStringLiteral("\\(([^)]*)\\)|([0-9]+)"));
    for (auto it = group.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        std::set<int> values;
        const QString inside = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
        for (const QString &item : inside.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList range = item.trimmed().split(QLatin1Char('-'));
            bool okLow = false, okHigh = false;
            const int low = range.value(0).toInt(&okLow);
            const int high = range.size() > 1 ? range.value(1).toInt(&okHigh) : low;
            // A range adds at most 16 values, so "0-99999" gives 0 to 15. An item that is not a
            // number or a range adds nothing, but its group is still pushed and keeps its
            // position.
            if (okLow && (range.size() == 1 || okHigh))
                for (int v = low; v <= high && v - low < 16; ++v)
                    values.insert(v);
        }
        groups.push_back(values);
    }
    return groups;
}

// Returns the first of `preferred` found in group `at`, or -1 when that group is missing or holds
// none of them.
int Pick(const std::vector<std::set<int>> &groups, std::size_t at, std::initializer_list<int> preferred)
{
    if (at >= groups.size())
        return -1;
    for (const int value : preferred)
        if (groups[at].count(value))
            return value;
    return -1;
}

} // namespace

QByteArray ReportRoutingCommand(const QString &offered, bool keep)
{
    const std::vector<std::set<int>> groups = GroupsOf(offered);
    // With "(0-2),(0-3),(0,2),(0-2),(0,1)" and keep false, ds is 1, mode 2, mt 1, bm 0 and bfr 0,
    // giving "AT+CNMI=2,1,0,1,0".
    const int ds = keep ? Pick(groups, 3, {2, 1}) : Pick(groups, 3, {1, 2});
    if (ds < 0)
        return {};
    const int mode = Pick(groups, 0, {2, 1});
    const int mt = Pick(groups, 1, {1, 0});
    const int bm = Pick(groups, 2, {0});
    // Parameters the modem does not offer fall back to mode 2, mt 0 and bm 0 rather than failing
    // the command.
    QByteArray command = "AT+CNMI=" + QByteArray::number(mode < 0 ? 2 : mode) + ','
                         + QByteArray::number(mt < 0 ? 0 : mt) + ',' + QByteArray::number(bm < 0 ? 0 : bm) + ','
                         + QByteArray::number(ds);
    // <bfr> is appended only when a fifth group exists and offers 0.
    if (Pick(groups, 4, {0}) == 0)
        command += ",0";
    return command;
}

namespace {

bool Route(CSmsLine &line, bool keep)
{
    // The byte-wise channel reads one line of a question: its answer, not the OK after it.
    QString offered;
    line.Command("AT+CNMI=?", &offered);
    const QByteArray command = ReportRoutingCommand(offered, keep);
    // A failed or empty query yields no groups, so no command is built and false returns without a
    // second command.
    return !command.isEmpty() && line.Command(command);
}

} // namespace

bool RouteReports(CSmsLine &line)
{
    return Route(line, false);
}

bool KeepReports(CSmsLine &line)
{
    return Route(line, true);
}

} // namespace velmo::modem
