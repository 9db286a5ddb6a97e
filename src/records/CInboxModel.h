#pragma once
// The inbox window's table: "Sender", "Time Sent", "Device", "Message",
// "Status", newest first. Lazy: it holds the ids of the rows it shows (8
// bytes a message) and reads the messages of a page only when a view asks
// for one, keeping a few pages; so a million messages open as fast as their
// ids can be read. Used on the window thread with its own store connection.

#include "records/InboxStore.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velmo::records {

class CInboxModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SenderColumn, SentColumn, DeviceColumn, MessageColumn, StatusColumn, ColumnCount };
    static constexpr int kPageRows = 256;

    explicit CInboxModel(CInboxStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the ids again (all, or those `search` finds) and forgets the pages.
    bool Reload(const QString &search, QString *error = nullptr);
    const QString &Search() const { return m_search; }
    const std::vector<qint64> &Ids() const { return m_ids; }
    std::optional<InboxMessage> MessageAt(int row) const;

    // The time "Waiting" turns "Incomplete" is judged by (tests set it).
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    const InboxMessage *Find(int row) const;

    CInboxStore &m_store;
    std::vector<qint64> m_ids;
    QString m_search;
    int m_incompleteAfterMinutes = 60;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    mutable std::map<int, std::vector<InboxMessage>> m_pages; // by page number
    mutable std::vector<int> m_pageOrder;                     // oldest read first
};

} // namespace velmo::records
