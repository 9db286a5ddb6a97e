/*
 * Holds the job's rows behind one mutex and tracks which rows changed since the view last
 * collected them. Writers go through Update or UpdateAll, which mark rows dirty and bump the
 * version; Publish then wakes WaitForChange callers and calls the listener once per batch.
 * TakeChangedRows closes the batch. Scans release the lock every kScanChunk rows. Fill also builds
 * a sorted (hash, row) index, so FirstOccurrence finds a number's first row by binary search.
 */
#include "sending/StatusList.h"

#include "sending/RowRules.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmo::sending {

const QStringList &StatusListHeaders()
{
    static const QStringList headers = {"Number", "Message", "Use Port", "Use Status", "Current Status",
                                        "Status", "Retry", "Sent_item"};
    return headers;
}

// Appends Delivery as the ninth header, at the index kDeliveryColumn names.
QStringList StatusListHeaders(bool withDelivery)
{
    QStringList headers = StatusListHeaders();
    if (withDelivery)
        headers << QStringLiteral("Delivery");
    return headers;
}

QString StatusRow::Cell(int column) const
{
    return StatusCellText(*this, column);
}

StatusRow WaitingRow(const messages::RecipientRow &row)
{
    StatusRow status;
    status.Number = row.Number;
    status.Message = row.Message;
    return status;
}

// Only text holding something other than digits, '+' or '-' is trimmed and case-folded. For
// example, "+44-20" is its own key, while " +4420" becomes "+4420".
QString StatusList::NumberKey(const QString &number)
{
    // Numbers are nearly always digits and "+"/"-" already: share the text
    // instead of making a folded copy of every one.
    bool plain = true;
    for (const QChar c : number)
        if (!(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            plain = false;
            break;
        }
    return plain ? number : number.trimmed().toCaseFolded();
}

void StatusList::Fill(const QList<messages::RecipientRow> &rows)
{
    // The rows and the index are built before the lock is taken, so readers wait only for the
    // moves.
    std::vector<StatusRow> filled;
    filled.reserve(std::size_t(rows.size()));
    std::vector<std::pair<std::size_t, int>> index;
    index.reserve(std::size_t(rows.size()));
    for (const messages::RecipientRow &row : rows) {
        // Each entry pairs the key's hash with the row's position. Rows A, B, A give (h(A),0),
        // (h(B),1), (h(A),2), and after sorting (h(A),0) comes before (h(A),2).
        index.emplace_back(qHash(NumberKey(row.Number)), int(filled.size()));
        filled.push_back(WaitingRow(row));
    }
    // Sorted by hash, then row: the first equal entry of a number is its
    // first occurrence. Much cheaper to build than a hash table of a
    // million strings.
    std::sort(index.begin(), index.end());
    std::unique_lock lock(m_mutex);
    m_rows = std::move(filled);
    m_firstOccurrence = std::move(index);
    // The dirty flags are resized to the new row count and the pending list is emptied, so no row
    // number from the old fill is reported.
    m_dirty.assign(m_rows.size(), false);
    m_dirtyRows.clear();
    ++m_version;
    Publish(lock);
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

std::vector<StatusRow> StatusList::Rows() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

// Precondition: row is in range, since m_dirty is indexed without a check. The flag keeps a row
// from entering m_dirtyRows twice, however often it changes within one batch.
void StatusList::MarkChanged(int row, std::unique_lock<std::mutex> &)
{
    ++m_version;
    if (!m_dirty[std::size_t(row)]) {
        m_dirty[std::size_t(row)] = true;
        m_dirtyRows.append(row);
    }
}

// Only the first publish after TakeChangedRows calls the listener; later ones in the same batch
// just wake waiters. The listener is copied under the lock and run after unlocking, so calling
// back into the list does not block on this lock.
void StatusList::Publish(std::unique_lock<std::mutex> &lock)
{
    const bool first = !m_batchOpen;
    m_batchOpen = true;
    const std::function<void()> listener = first ? m_listener : nullptr;
    lock.unlock();
    m_changed.notify_all();
    if (listener)
        listener();
}

bool StatusList::Update(int row, const std::function<bool(StatusRow &)> &change)
{
    std::unique_lock lock(m_mutex);
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return false;
    // A change that reports nothing altered leaves the version and the dirty flags untouched, so
    // no listener call or wake-up follows.
    if (!change(m_rows[std::size_t(row)]))
        return false;
    MarkChanged(row, lock);
    Publish(lock);
    return true;
}

int StatusList::UpdateAll(const std::function<bool(int, StatusRow &)> &change)
{
    std::unique_lock lock(m_mutex);
    int changed = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Rows 4096, 8192 and so on release the lock first, so another thread may change rows
        // before or after i between chunks.
        if (i > 0 && i % kScanChunk == 0)
            LetOthersIn(lock);
        if (change(int(i), m_rows[i])) {
            MarkChanged(int(i), lock);
            ++changed;
        }
    }
    // One publish covers the whole scan, and there is none when no row changed.
    if (changed > 0)
        Publish(lock);
    return changed;
}

void StatusList::ReadAll(const std::function<bool(int, const StatusRow &)> &visit) const
{
    std::unique_lock lock(m_mutex);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0 && i % kScanChunk == 0)
            LetOthersIn(lock);
        if (!visit(int(i), m_rows[i]))
            return;
    }
}

int StatusList::FindFrom(int from, const std::function<bool(const StatusRow &)> &match) const
{
    std::unique_lock lock(m_mutex);
    for (std::size_t i = std::size_t(std::max(0, from)); i < m_rows.size(); ++i) {
        // Yields only past the starting row, so a scan starting at 4096 does not release the lock
        // on its first row.
        if (i > std::size_t(from) && i % kScanChunk == 0)
            LetOthersIn(lock);
        if (match(m_rows[i]))
            return int(i);
    }
    return -1;
}

void StatusList::LetOthersIn(std::unique_lock<std::mutex> &lock)
{
    // A scan of a million rows would otherwise keep the window (and every
    // device thread) waiting for the whole of it. A bare yield would hand the
    // lock straight back to this thread: the pause lets a woken waiter take it.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    lock.lock();
}

int StatusList::FirstOccurrence(const QString &number) const
{
    // The key and its hash are computed before locking, which keeps the locked part short.
    const QString key = NumberKey(number);
    const std::size_t hash = qHash(key);
    std::lock_guard lock(m_mutex);
    // (hash, -1) sorts before every real entry with that hash, because rows are never negative, so
    // lower_bound lands on the first candidate. Candidates are compared by key to rule out hash
    // collisions, in row order, so the earliest matching row wins.
    auto it = std::lower_bound(m_firstOccurrence.begin(), m_firstOccurrence.end(), std::make_pair(hash, -1));
    for (; it != m_firstOccurrence.end() && it->first == hash; ++it)
        if (NumberKey(m_rows[std::size_t(it->second)].Number) == key)
            return it->second;
    return -1;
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
    // The swap hands over the list and leaves it empty in one step. The flags are cleared so that
    // later changes enter these rows again.
    rows.swap(m_dirtyRows);
    for (const int row : rows)
        if (std::size_t(row) < m_dirty.size())
            m_dirty[std::size_t(row)] = false;
    std::sort(rows.begin(), rows.end());
    // Reopens notification: the next change calls the listener again.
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
    // The predicate guards against spurious wake-ups, and it returns at once if the version
    // already differs from seen.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_version != seen; });
}

} // namespace velmo::sending
