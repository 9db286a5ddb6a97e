#pragma once
// The SIM's message storage ("SM"): numbered places from 1 to its capacity,
// each empty or holding one received message part or one status report.
// No I/O; the storage commands (AT+CPMS, AT+CMGL, AT+CMGR, AT+CMGD) and the
// arrival of messages work on it.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace velmo::sim {

// <stat> as AT+CMGL takes and gives it in PDU mode.
enum class SimStoredStat {
    ReceivedUnread = 0,
    ReceivedRead = 1,
    StoredUnsent = 2,
    StoredSent = 3,
};
constexpr int kSimStatAll = 4;

// The text-mode names of the stats: "REC UNREAD", "REC READ", "STO UNSENT",
// "STO SENT", and "ALL" for kSimStatAll.
QString SimStatName(int stat);
// The reverse; -1 for an unknown name.
int SimStatFromName(const QString &name);

enum class SimStoredKind { Deliver, StatusReport };

struct SimStoredMessage {
    SimStoredKind kind = SimStoredKind::Deliver;
    SimStoredStat stat = SimStoredStat::ReceivedUnread;
    QByteArray pdu;          // hex, the service-centre field first
    int tpduLength = 0;      // octets after the service-centre field
    // Text mode: the fields after <stat> in a listing, and (for a message)
    // the text line under it.
    QString textFields;
    QString textBody;
};

class CSimSmsStore {
public:
    explicit CSimSmsStore(int capacity = 30) : m_capacity(capacity) {}

    int Capacity() const { return m_capacity; }
    // A smaller capacity keeps what is stored above it until it is deleted.
    void SetCapacity(int capacity) { m_capacity = capacity; }
    int Used() const { return int(m_places.size()); }
    bool Full() const { return Used() >= m_capacity; }

    // Into the lowest free place; its index, or nothing when the store is full.
    std::optional<int> Add(const SimStoredMessage &message);
    const SimStoredMessage *At(int index) const;
    // The messages with `stat` (kSimStatAll: all), by index; those unread
    // become read once listed, as on a real SIM.
    std::vector<std::pair<int, SimStoredMessage>> List(int stat);
    // The message at `index`, marked read; nothing when the place is empty.
    std::optional<SimStoredMessage> Read(int index);
    // AT+CMGD's <delflag>: 0 the message at `index`; 1 every read one; 2 read
    // and sent; 3 read, sent and unsent; 4 all.
    void Delete(int index, int flag = 0);
    std::vector<int> Indexes() const;

private:
    int m_capacity;
    std::map<int, SimStoredMessage> m_places;
};

} // namespace velmo::sim
