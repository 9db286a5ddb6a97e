#pragma once
// The flags and counters that one send job shares across its device threads,
// the job's own control thread, the views and the modem layer. Written by
// one side, polled by the others; counters that several threads advance are
// atomic, and the two small collections have a lock each.

#include "modem/PduEncoder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <set>

namespace velmo::sending {

struct CSendingState {
    // True from the start of a send job until its end; the device tables refuse
    // changes while it is set.
    std::atomic<bool> SendingActive{false};
    // Polled by the modem layer before a message begins (never between its
    // parts), and by the device threads before every row and every second
    // of a pause.
    std::atomic<bool> StopSendingFlag{false};
    // One step per PDU-mode message, whatever the device; its low 16 bits
    // tie the parts of a long message together.
    modem::CConcatReference ConcatReference;

    std::atomic<int> RunId{0};             // one more for every job; a thread of an older job stops
    std::atomic<bool> PauseActive{false};  // a delayed-delivery pause holds the whole job
    std::atomic<int> PauseRemainingMs{0};  // what is left of it; 0 ends it early
    std::atomic<int> SentSincePause{0};    // rows finished since the last pause, all devices
    std::atomic<int> PausesTaken{0};       // pauses this job has made, for the views
    std::atomic<int> FinishedRows{0};      // rows that reached an end state or wait for a retry
    std::atomic<int> RetryPass{0};         // 0 in the first pass
    std::atomic<int> MaxRetryPasses{0};    // 0: no retries
    std::atomic<bool> RetryMode{false};    // a retry pass is running

    // DeviceThreads: the device indexes whose thread runs.
    bool AddDeviceThread(int deviceIndex);
    bool EndDeviceThread(int deviceIndex);
    bool HasDeviceThreads() const;
    int DeviceThreadCount() const;
    void ClearDeviceThreads();

    // QuotaUsage: "%d|%d" of port number and messages sent, one per thread
    // that ended under the quota switch.
    void ClearQuotaUsage();
    void AppendQuotaUsage(int portNumber, int sent);
    // Removes every entry whose "COM" + port occurs in `entry`.
    void RemoveQuotaUsageOf(const QString &entry);
    QStringList QuotaUsage() const;
    // The messages a port has sent in this job so far.
    int QuotaAlreadySent(const QString &portName) const;

private:
    mutable std::mutex m_threadsMutex;
    std::set<int> m_deviceThreads;
    mutable std::mutex m_quotaMutex;
    QStringList m_quotaUsage;
};

} // namespace velmo::sending
