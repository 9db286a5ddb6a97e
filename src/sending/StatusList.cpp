#include "sending/StatusList.h"

#include <algorithm>

namespace velmo::sending {

const QStringList &StatusListHeaders()
{
    static const QStringList headers = {"Number", "Message", "Use Port", "Use Status", "Current Status",
                                        "Status", "Retry", "Sent_item"};
    return headers;
}

QString &StatusRow::Cell(int column)
{
    switch (column) {
    case kNumberColumn: return Number;
    case kMessageColumn: return Message;
    case kUsePortColumn: return UsePort;
    case kUseStatusColumn: return UseStatus;
    case kCurrentStatusColumn: return CurrentStatus;
    case kStatusColumn: return Status;
    case kRetryColumn: return Retry;
    default: return SentItem;
    }
}

const QString &StatusRow::Cell(int column) const
{
    return const_cast<StatusRow *>(this)->Cell(column);
}

StatusRow WaitingRow(const messages::RecipientRow &row)
{
    StatusRow status;
    status.Number = row.Number;
    status.Message = row.Message;
    status.UseStatus = status.CurrentStatus = QString::fromLatin1(kWaitToDispatch);
    status.Retry = QStringLiteral("0");
    return status;
}

QString StatusList::NumberKey(const QString &number)
{
    return number.trimmed().toCaseFolded();
}

void StatusList::Fill(const QList<messages::RecipientRow> &rows)
{
    std::vector<StatusRow> filled;
    filled.reserve(std::size_t(rows.size()));
    QHash<QString, int> first;
    first.reserve(rows.size());
    for (const messages::RecipientRow &row : rows) {
        filled.push_back(WaitingRow(row));
    }
    // Walked backwards, so the first occurrence is the one kept.
    for (int i = int(filled.size()) - 1; i >= 0; --i)
        first.insert(NumberKey(filled[std::size_t(i)].Number), i);
    std::unique_lock lock(m_mutex);
    m_rows = std::move(filled);
    m_firstOccurrence = std::move(first);
    m_dirty.assign(m_rows.size(), false);
    m_dirtyRows.clear();
    ++m_version;
    const bool call = !m_batchOpen;
    m_batchOpen = true;
    lock.unlock();
    m_changed.notify_all();
    if (call && m_listener)
        m_listener();
}

void StatusList::Clear()
{
    Fill({});
}

int StatusList::RowCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_rows.size());
}

StatusRow StatusList::Row(int row) const
{
    std::lock_guard lock(m_mutex);
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)] : StatusRow();
}

QString StatusList::Cell(int row, int column) const
{
    std::lock_guard lock(m_mutex);
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)].Cell(column) : QString();
}

void StatusList::SetCell(int row, int column, const QString &value)
{
    Update(row, [&](StatusRow &r) {
        if (r.Cell(column) == value)
            return false;
        r.Cell(column) = value;
        return true;
    });
}

std::vector<StatusRow> StatusList::Rows() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

void StatusList::MarkChanged(int row, std::unique_lock<std::mutex> &)
{
    ++m_version;
    if (!m_dirty[std::size_t(row)]) {
        m_dirty[std::size_t(row)] = true;
        m_dirtyRows.append(row);
    }
}

bool StatusList::Update(int row, const std::function<bool(StatusRow &)> &change)
{
    std::unique_lock lock(m_mutex);
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return false;
    if (!change(m_rows[std::size_t(row)]))
        return false;
    MarkChanged(row, lock);
    const bool call = !m_batchOpen;
    m_batchOpen = true;
    lock.unlock();
    m_changed.notify_all();
    if (call && m_listener)
        m_listener();
    return true;
}

int StatusList::UpdateAll(const std::function<bool(int, StatusRow &)> &change)
{
    std::unique_lock lock(m_mutex);
    int changed = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (change(int(i), m_rows[i])) {
            MarkChanged(int(i), lock);
            ++changed;
        }
    }
    const bool call = changed > 0 && !m_batchOpen;
    if (changed > 0)
        m_batchOpen = true;
    lock.unlock();
    if (changed > 0)
        m_changed.notify_all();
    if (call && m_listener)
        m_listener();
    return changed;
}

void StatusList::ReadAll(const std::function<bool(int, const StatusRow &)> &visit) const
{
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!visit(int(i), m_rows[i]))
            return;
}

int StatusList::FirstOccurrence(const QString &number) const
{
    std::lock_guard lock(m_mutex);
    return m_firstOccurrence.value(NumberKey(number), -1);
}

void StatusList::SetChangeListener(std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

QList<int> StatusList::TakeChangedRows()
{
    std::lock_guard lock(m_mutex);
    QList<int> rows;
    rows.swap(m_dirtyRows);
    for (const int row : rows)
        if (std::size_t(row) < m_dirty.size())
            m_dirty[std::size_t(row)] = false;
    std::sort(rows.begin(), rows.end());
    m_batchOpen = false;
    return rows;
}

quint64 StatusList::Version() const
{
    std::lock_guard lock(m_mutex);
    return m_version;
}

bool StatusList::WaitForChange(quint64 seen, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_version != seen; });
}

} // namespace velmo::sending
