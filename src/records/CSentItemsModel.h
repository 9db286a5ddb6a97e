#pragma once
// The sent items window's own copy of the store: rows in file order, the
// columns "Number", "Message", "Date", "Status", and whether the copy now
// differs from the file.

#include "records/SentItems.h"

#include <QAbstractTableModel>
#include <QList>
#include <vector>

namespace velmo::records {

class CSentItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CSentItemsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int RowCount() const { return int(m_rows.size()); }
    const SentItemRecord &Row(int index) const { return m_rows.at(index); }
    // A copy that shares the rows, for a worker to read.
    QList<SentItemRecord> Snapshot() const { return m_rows; }

    // Replaces every row (after a load); not a change of the file.
    void Reset(QList<SentItemRecord> rows);
    // Removes the rows at these positions (any order); sets the modified flag.
    void RemoveRows(std::vector<int> rows);
    // Empties the list; the caller has emptied the file.
    void Clear();

    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    QList<SentItemRecord> m_rows;
    bool m_modified = false;
};

// The details box text of one record.
QString SentItemDetails(const SentItemRecord &record);

} // namespace velmo::records
