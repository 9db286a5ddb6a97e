/*
 * Presents a StatusList as a Qt table model. Each cell is read from the list on demand, and only
 * the row and column counts are cached. Refresh either resets the model when the row count
 * changed, or emits a single dataChanged spanning the lowest to the highest changed row.
 */
#include "sending/StatusListModel.h"

#include <algorithm>

namespace velmo::sending {

CStatusListModel::CStatusListModel(StatusList &list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
{
    m_rows = m_list.RowCount();
}

int CStatusListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CStatusListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant CStatusListModel::data(const QModelIndex &index, int role) const
{
    // The cached m_rows bounds reads, so rows added since the last Refresh stay hidden until the
    // next one.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= m_rows)
        return {};
    return m_list.Cell(index.row(), index.column());
}

QVariant CStatusListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const QStringList headers = StatusListHeaders(ShowsDelivery());
    return section >= 0 && section < headers.size() ? headers[section] : QVariant();
}

void CStatusListModel::ShowDelivery(bool show)
{
    // Delivery adds a ninth column. A real change resets the model, so views query the column
    // count and headers again.
    const int columns = show ? kStatusColumnCount + 1 : kStatusColumnCount;
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int CStatusListModel::Refresh()
{
    const int rows = m_list.RowCount();
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        // After a reset every cell is read again, so the pending changed rows are drained and
        // discarded.
        m_list.TakeChangedRows();
        return rows;
    }
    const QList<int> changed = m_list.TakeChangedRows();
    if (changed.isEmpty() || m_rows == 0)
        return 0;
    // One rectangle covers all changes: changes at rows 3 and 900 give one signal for rows 3 to
    // 900. Clamping keeps the indices within the cached count.
    const auto [low, high] = std::minmax_element(changed.begin(), changed.end());
    Q_EMIT dataChanged(index(std::clamp(*low, 0, m_rows - 1), 0),
                     index(std::clamp(*high, 0, m_rows - 1), m_columns - 1), {Qt::DisplayRole});
    return int(changed.size());
}

} // namespace velmo::sending
