/*
 * A Qt table model over sent-item records that keeps every record in m_rows and, in m_shown, the
 * m_rows positions of the records the current filter passes. Each row position the model takes or
 * gives is an index into m_shown, so Row(i) reads m_rows[m_shown[i]]. Every change to the rows or
 * the filter runs inside beginResetModel/endResetModel and ends with Refilter or an emptied
 * m_shown, so views never see the two lists out of step. Only RemoveRows sets the modified flag,
 * while Reset and Clear clear it.
 */
#include "records/CSentItemsModel.h"

#include <algorithm>

namespace velmo::records {

CSentItemsModel::CSentItemsModel(QObject *parent) : QAbstractTableModel(parent) {}

int CSentItemsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : RowCount();
}

int CSentItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CSentItemsModel::data(const QModelIndex &index, int role) const
{
    // Rows past the shown count and roles other than display and tooltip give an empty value, so a
    // tooltip shows the same text as its cell.
    if (!index.isValid() || index.row() >= RowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const SentItemRecord &row = Row(index.row());
    switch (index.column()) {
    case NumberColumn:
        return row.Number;
    case MessageColumn:
        return row.Message;
    case DateColumn:
        return row.Date;
    case TimeColumn:
        // Time and device are not stored fields but text built from the record by helpers.
        return SentItemTimeText(row);
    case DeviceColumn:
        return SentItemDeviceText(row);
    case StatusColumn:
        return row.Status;
    default:
        return {};
    }
}

QVariant CSentItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The order of these names must follow the Column enum, which also sizes the array.
    static const char *const names[ColumnCount] = {"Number", "Message", "Date", "Time", "Device", "Status"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void CSentItemsModel::Reset(QList<SentItemRecord> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_modified = false;
    // Refilter runs before endResetModel so the current filter already applies to the new rows
    // when views re-read.
    Refilter();
    endResetModel();
}

void CSentItemsModel::RemoveRows(std::vector<int> shown)
{
    // Shown positions are turned into m_rows positions, and positions outside the shown range are
    // dropped.
    std::vector<qsizetype> rows;
    rows.reserve(shown.size());
    for (int r : shown)
        if (r >= 0 && r < RowCount())
            rows.push_back(m_shown[size_t(r)]);
    // Sorting and removing duplicates lets one forward cursor drop each row once; shown {3, 1, 3}
    // with m_shown {0, 2, 5, 7} becomes {7, 2, 7}, then {2, 7}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    // One pass that keeps the others in order, however many go.
    beginResetModel();
    QList<SentItemRecord> kept;
    kept.reserve(m_rows.size() - qsizetype(rows.size()));
    auto next = rows.cbegin();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // As rows is sorted, comparing only its next entry with i is enough to find every row to
        // drop.
        if (next != rows.cend() && *next == i) {
            ++next;
            continue;
        }
        kept.append(std::move(m_rows[i]));
    }
    m_rows = std::move(kept);
    m_modified = true;
    Refilter();
    endResetModel();
}

void CSentItemsModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    // With no rows there is nothing to filter, so m_shown is emptied directly instead of through
    // Refilter.
    m_shown.clear();
    m_modified = false;
    endResetModel();
}

void CSentItemsModel::SetFilter(const SentItemsFilter &filter)
{
    beginResetModel();
    m_filter = filter;
    Refilter();
    endResetModel();
}

void CSentItemsModel::Refilter()
{
    m_shown.clear();
    m_shown.reserve(size_t(m_rows.size()));
    // ShowsAll is checked once so an open filter skips Matches for every row.
    const bool all = m_filter.ShowsAll();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (all || m_filter.Matches(m_rows.at(i)))
            m_shown.push_back(i);
}

QString SentItemDetails(const SentItemRecord &record)
{
    // A record with neither number nor message gives no details, even if it has a date or status.
    if (record.Number.isEmpty() && record.Message.isEmpty())
        return QString();
    return QStringLiteral("Number\t:  ") + record.Number + QStringLiteral("\r\n\r\nMessage\t:  ") + record.Message
        + QStringLiteral("\r\n\r\nDate\t:  ") + record.Date + QStringLiteral("\r\n\r\nStatus\t:  ") + record.Status;
}

} // namespace velmo::records
