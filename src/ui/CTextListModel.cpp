/*
 * Keeps a header and a list of texts as a one-column table model. Each change is wrapped in the
 * matching begin/end model calls so attached views follow it, and each change that can alter the
 * row count also emits CountChanged with the new count. SetTexts resets the whole list, InsertAll
 * adds a block, and Remove deletes runs of adjacent rows. For display, data shows line breaks as
 * spaces; for tooltips and editing it gives the full text.
 */
#include "ui/CTextListModel.h"

namespace velmo::ui {

CTextListModel::CTextListModel(QString header, QObject *parent) : QAbstractTableModel(parent), m_header(std::move(header))
{
}

void CTextListModel::SetTexts(const QStringList &texts)
{
    beginResetModel();
    m_texts = texts;
    endResetModel();
    // Emitted after every reset, even when the count is the same as before.
    Q_EMIT CountChanged(Count());
}

void CTextListModel::Insert(int row, const QString &text)
{
    InsertAll(row, {text});
}

void CTextListModel::InsertAll(int row, const QStringList &texts)
{
    // An empty list returns early, so no insert notification and no CountChanged are sent.
    if (texts.isEmpty())
        return;
    // Announces rows row to row+n-1; for example, row 2 with three texts inserts rows 2, 3 and 4
    // in the order given.
    beginInsertRows(QModelIndex(), row, row + int(texts.size()) - 1);
    for (qsizetype i = 0; i < texts.size(); ++i)
        m_texts.insert(row + i, texts.at(i));
    endInsertRows();
    Q_EMIT CountChanged(Count());
}

void CTextListModel::Replace(int row, const QString &text)
{
    // `row` must be an existing position. The count does not change, so only dataChanged is
    // emitted.
    m_texts[row] = text;
    Q_EMIT dataChanged(index(row, 0), index(row, 0));
}

void CTextListModel::Remove(const std::vector<int> &rows)
{
    if (rows.empty())
        return;
    // From the last up, so the positions still hold; one signal per run.
    for (auto it = rows.rbegin(); it != rows.rend();) {
        // Collects one run of adjacent rows going downward. For rows {1,2,3,7}: the first pass
        // removes 7..7, because 3 is not 6; the next pass takes 3, then 2, then 1, and removes
        // 1..3 with a single signal.
        const int last = *it;
        int first = last;
        for (++it; it != rows.rend() && *it == first - 1; ++it)
            first = *it;
        beginRemoveRows(QModelIndex(), first, last);
        m_texts.remove(first, last - first + 1);
        endRemoveRows();
    }
    Q_EMIT CountChanged(Count());
}

int CTextListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: child indexes have no rows and no columns.
    return parent.isValid() ? 0 : int(m_texts.size());
}

int CTextListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant CTextListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or one past the end gives an empty variant.
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    if (role == Qt::DisplayRole) {
        QString shown = m_texts.at(index.row());
        // Works on a copy, so the stored text keeps its line breaks.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return shown;
    }
    if (role == Qt::ToolTipRole || role == Qt::EditRole)
        return m_texts.at(index.row());
    return {};
}

QVariant CTextListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0)
        return m_header;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace velmo::ui
