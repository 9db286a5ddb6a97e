#include "records/CSentItemsModel.h"

#include <algorithm>

namespace velmo::records {

namespace {
enum Column { NumberColumn, MessageColumn, DateColumn, StatusColumn, ColumnCount };
}

CSentItemsModel::CSentItemsModel(QObject *parent) : QAbstractTableModel(parent) {}

int CSentItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CSentItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CSentItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const SentItemRecord &row = m_rows.at(index.row());
    switch (index.column()) {
    case NumberColumn:
        return row.Number;
    case MessageColumn:
        return row.Message;
    case DateColumn:
        return row.Date;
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
    static const char *const names[ColumnCount] = {"Number", "Message", "Date", "Status"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void CSentItemsModel::Reset(QList<SentItemRecord> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_modified = false;
    endResetModel();
}

void CSentItemsModel::RemoveRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= m_rows.size(); }),
               rows.end());
    if (rows.empty())
        return;
    // One pass that keeps the others in order, however many go.
    beginResetModel();
    QList<SentItemRecord> kept;
    kept.reserve(m_rows.size() - qsizetype(rows.size()));
    auto next = rows.cbegin();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (next != rows.cend() && *next == i) {
            ++next;
            continue;
        }
        kept.append(std::move(m_rows[i]));
    }
    m_rows = std::move(kept);
    m_modified = true;
    endResetModel();
}

void CSentItemsModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_modified = false;
    endResetModel();
}

QString SentItemDetails(const SentItemRecord &record)
{
    if (record.Number.isEmpty() && record.Message.isEmpty())
        return QString();
    return QStringLiteral("Number\t:  ") + record.Number + QStringLiteral("\r\n\r\nMessage\t:  ") + record.Message
        + QStringLiteral("\r\n\r\nDate\t:  ") + record.Date + QStringLiteral("\r\n\r\nStatus\t:  ") + record.Status;
}

} // namespace velmo::records
