#pragma once
// The sent items window's own copy of the store: rows in file order, the
// columns "Number", "Message", "Date", "Time", "Device", "Status", and
// whether the copy now differs from the file.
//
// A filter (outcome, dates) decides which rows are shown; row positions in
// this interface are positions among the shown rows, while Snapshot() and
// the store always hold every row.

#include "records/SentItems.h"
#include "records/SentItemsExport.h"

#include <QAbstractTableModel>
#include <QList>
#include <vector>

namespace velmo::records {

class CSentItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NumberColumn, MessageColumn, DateColumn, TimeColumn, DeviceColumn, StatusColumn, ColumnCount };

    explicit CSentItemsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The shown rows.
    int RowCount() const { return int(m_shown.size()); }
    const SentItemRecord &Row(int index) const { return m_rows.at(m_shown.at(index)); }
    // Every row, shown or not.
    int TotalCount() const { return int(m_rows.size()); }
    // A copy of every row that shares them, for a worker to read.
    QList<SentItemRecord> Snapshot() const { return m_rows; }

    // Replaces every row (after a load); not a change of the file.
    void Reset(QList<SentItemRecord> rows);
    // Removes the shown rows at these positions (any order); sets the
    // modified flag.
    void RemoveRows(std::vector<int> rows);
    // Empties the list; the caller has emptied the file.
    void Clear();

    // Shows only the rows the filter matches; not a change of the file.
    void SetFilter(const SentItemsFilter &filter);
    const SentItemsFilter &Filter() const { return m_filter; }

    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    void Refilter();

    QList<SentItemRecord> m_rows;
    std::vector<qsizetype> m_shown; // positions in m_rows, in order
    SentItemsFilter m_filter;
    bool m_modified = false;
};

// The details box text of one record.
QString SentItemDetails(const SentItemRecord &record);

} // namespace velmo::records
