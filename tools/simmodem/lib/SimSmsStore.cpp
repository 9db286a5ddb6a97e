/*
 * Holds the SIM message storage as an ordered map from place index to message. Because of that,
 * listings and Indexes come out in ascending index order, and Used is simply the map size. Add
 * fills the lowest free place. List and Read hand out copies and mark received-unread messages as
 * read. Delete removes one place, or a whole class of messages chosen by AT+CMGD's flag.
 */
#include "SimSmsStore.h"

namespace velmo::sim {

namespace {

// Indexed by stat value, so the order must match SimStoredStat, with "ALL" at position kSimStatAll
// (4).
constexpr const char *kStatNames[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT", "ALL"};

} // namespace

QString SimStatName(int stat)
{
    // A stat below 0 or above 4 gives an empty string instead of reading past the table.
    return stat >= 0 && stat <= kSimStatAll ? QString::fromLatin1(kStatNames[stat]) : QString();
}

int SimStatFromName(const QString &name)
{
    // Matching ignores case, so "rec read" gives 1.
    for (int stat = 0; stat <= kSimStatAll; ++stat)
        if (name.compare(QLatin1String(kStatNames[stat]), Qt::CaseInsensitive) == 0)
            return stat;
    return -1;
}

std::optional<int> CSimSmsStore::Add(const SimStoredMessage &message)
{
    // Scans upward from 1, so after place 2 of 1..3 is deleted, the next message lands in 2.
    // Places above the current capacity are never filled, even if they are free.
    for (int index = 1; index <= m_capacity; ++index) {
        if (!m_places.count(index)) {
            m_places[index] = message;
            return index;
        }
    }
    return std::nullopt;
}

const SimStoredMessage *CSimSmsStore::At(int index) const
{
    const auto it = m_places.find(index);
    return it == m_places.end() ? nullptr : &it->second;
}

std::vector<std::pair<int, SimStoredMessage>> CSimSmsStore::List(int stat)
{
    std::vector<std::pair<int, SimStoredMessage>> listed;
    for (auto &[index, message] : m_places) {
        if (stat != kSimStatAll && int(message.stat) != stat)
            continue;
        // The copy is taken before the stat changes, so the listing still shows the message as
        // unread while the stored one becomes read.
        listed.emplace_back(index, message);
        if (message.stat == SimStoredStat::ReceivedUnread)
            message.stat = SimStoredStat::ReceivedRead;
    }
    return listed;
}

std::optional<SimStoredMessage> CSimSmsStore::Read(int index)
{
    const auto it = m_places.find(index);
    if (it == m_places.end())
        return std::nullopt;
    // Copied before marking, so the caller sees the stat the message had before this read.
    const SimStoredMessage read = it->second;
    if (it->second.stat == SimStoredStat::ReceivedUnread)
        it->second.stat = SimStoredStat::ReceivedRead;
    return read;
}

void CSimSmsStore::Delete(int index, int flag)
{
    if (flag == 0) {
        m_places.erase(index);
        return;
    }
    for (auto it = m_places.begin(); it != m_places.end();) {
        const SimStoredStat stat = it->second.stat;
        // Flag 1 removes received-read messages, 2 also removes stored-sent, and 3 also removes
        // stored-unsent. Flag 4 or higher removes everything, unread included. The index is
        // ignored whenever the flag is not 0.
        const bool gone = flag >= 4 || stat == SimStoredStat::ReceivedRead
                          || (flag >= 2 && stat == SimStoredStat::StoredSent)
                          || (flag >= 3 && stat == SimStoredStat::StoredUnsent);
        // erase returns the following iterator, which keeps the walk valid while entries are
        // removed.
        it = gone ? m_places.erase(it) : std::next(it);
    }
}

std::vector<int> CSimSmsStore::Indexes() const
{
    std::vector<int> indexes;
    for (const auto &entry : m_places)
        indexes.push_back(entry.first);
    return indexes;
}

} // namespace velmo::sim
