/*
 * Serves the inbox table lazily. Reload fetches only the matching message ids, and Find turns a
 * row into a page of kPageRows ids, which it loads from the store on first use and caches. At most
 * kPagesKept pages stay cached, the one loaded earliest is evicted first, and Reload empties the
 * cache.
 */
#include "records/CInboxModel.h"

#include "records/InboxExport.h"

#include <algorithm>

namespace velmo::records {
namespace {

// 16 pages of 256 rows: at most 4096 messages held at once.
constexpr std::size_t kPagesKept = 16;
constexpr int kShownTextChars = 300;

} // namespace

CInboxModel::CInboxModel(CInboxStore &store, QObject *parent) : QAbstractTableModel(parent), m_store(store) {}

int CInboxModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int CInboxModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CInboxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QStringList names = InboxColumnNames();
    return section >= 0 && section < names.size() ? QVariant(names[section]) : QVariant();
}

bool CInboxModel::Reload(const QString &search, QString *error)
{
    QString why;
    std::vector<qint64> ids = m_store.MessageIds(search, &why);
    // Read once per reload, so every Status cell is judged by the same setting.
    m_incompleteAfterMinutes = m_store.ReadSettings().incompleteAfterMinutes;
    // The model resets even when the query failed; `why` then holds the reason, and the table
    // shows whatever ids came back.
    beginResetModel();
    m_ids = std::move(ids);
    m_search = search;
    m_pages.clear();
    m_pageOrder.clear();
    endResetModel();
    if (error)
        *error = why;
    return why.isEmpty();
}

const InboxMessage *CInboxModel::Find(int row) const
{
    if (row < 0 || std::size_t(row) >= m_ids.size())
        return nullptr;
    // For example, row 600 falls in page 2, which holds ids 512..767, at slot 600 % 256 = 88.
    const int page = row / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        const std::size_t begin = std::size_t(page) * kPageRows;
        const std::size_t end = std::min(m_ids.size(), begin + kPageRows);
        const std::vector<qint64> ids(m_ids.begin() + qsizetype(begin), m_ids.begin() + qsizetype(end));
        QString error;
        std::vector<InboxMessage> loaded = m_store.Load(ids, &error);
        // A message deleted meanwhile leaves a gap: rows stay where they are.
        std::vector<InboxMessage> rows(ids.size());
        std::size_t at = 0;
        // Walks both lists in step, so messages must come back in id order; an id absent from the
        // result keeps a default message.
        for (std::size_t i = 0; i < ids.size() && at < loaded.size(); ++i)
            if (loaded[at].id == ids[i])
                rows[i] = std::move(loaded[at++]);
        // Evicts the page read longest ago, not the one used longest ago: a cache hit does not
        // move a page in m_pageOrder.
        if (m_pageOrder.size() >= kPagesKept) {
            m_pages.erase(m_pageOrder.front());
            m_pageOrder.erase(m_pageOrder.begin());
        }
        it = m_pages.emplace(page, std::move(rows)).first;
        m_pageOrder.push_back(page);
    }
    const InboxMessage &message = it->second[std::size_t(row % kPageRows)];
    // Gap slots have id 0, so their rows show empty.
    return message.id ? &message : nullptr;
}

std::optional<InboxMessage> CInboxModel::MessageAt(int row) const
{
    const InboxMessage *message = Find(row);
    return message ? std::optional<InboxMessage>(*message) : std::nullopt;
}

QVariant CInboxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const InboxMessage *message = Find(index.row());
    if (!message)
        return {};
    switch (Column(index.column())) {
    case SenderColumn:
        return message->sender;
    case SentColumn:
        return SentAtText(message->sentAt);
    case DeviceColumn:
        return message->device;
    case MessageColumn: {
        if (role == Qt::ToolTipRole)
            return message->text;
        // One line in the table; the whole text is in the window's detail pane.
        QString text = message->text.left(kShownTextChars);
        // Each CR and LF becomes a space, so "a\r\nb" shows as "a  b".
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }
    case StatusColumn:
        // m_now is asked for each cell, so a message can turn Incomplete on a repaint without a
        // reload.
        return InboxStatusText(*message, m_now(), m_incompleteAfterMinutes);
    case ColumnCount:
        break;
    }
    return {};
}

} // namespace velmo::records
