#pragma once
// The StatusList as a table model for a view. It keeps no copy of the rows:
// a view asks only for the cells it paints. Changes reach the view only when
// the owner calls Refresh (the sending window does every 50 ms), as one
// batch, so a million rows never flood the window thread with notifications.

#include "sending/StatusList.h"

#include <QAbstractTableModel>

namespace velmo::sending {

class CStatusListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CStatusListModel(StatusList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Brings the view up to the table: a new row count resets it; changed
    // rows are announced as one span. Returns the number of rows announced.
    int Refresh();
    // A job that asked for delivery reports shows their "Delivery" column.
    void ShowDelivery(bool show);
    bool ShowsDelivery() const { return m_columns > kStatusColumnCount; }

private:
    StatusList &m_list;
    int m_rows = 0;
    int m_columns = kStatusColumnCount;
};

} // namespace velmo::sending
