/*
 * Keeps the set of running device-thread indexes and the quota-usage list, each behind its own
 * mutex, so threads and views can call these at the same time. Quota entries are "port|sent"
 * strings.
 */
#include "sending/SendingState.h"

namespace velmo::sending {

bool CSendingState::AddDeviceThread(int deviceIndex)
{
    std::lock_guard lock(m_threadsMutex);
    // Returns false when the index is already running, so a second start of the same device is
    // refused.
    return m_deviceThreads.insert(deviceIndex).second;
}

bool CSendingState::EndDeviceThread(int deviceIndex)
{
    std::lock_guard lock(m_threadsMutex);
    // Returns false when no thread of that index was recorded.
    return m_deviceThreads.erase(deviceIndex) > 0;
}

bool CSendingState::HasDeviceThreads() const
{
    std::lock_guard lock(m_threadsMutex);
    return !m_deviceThreads.empty();
}

int CSendingState::DeviceThreadCount() const
{
    std::lock_guard lock(m_threadsMutex);
    return int(m_deviceThreads.size());
}

void CSendingState::ClearDeviceThreads()
{
    std::lock_guard lock(m_threadsMutex);
    m_deviceThreads.clear();
}

void CSendingState::ClearQuotaUsage()
{
    std::lock_guard lock(m_quotaMutex);
    m_quotaUsage.clear();
}

void CSendingState::AppendQuotaUsage(int portNumber, int sent)
{
    std::lock_guard lock(m_quotaMutex);
    m_quotaUsage << QStringLiteral("%1|%2").arg(portNumber).arg(sent);
}

void CSendingState::RemoveQuotaUsageOf(const QString &entry)
{
    std::lock_guard lock(m_quotaMutex);
    m_quotaUsage.removeIf([&](const QString &usage) {
        // For usage "7|40", this matches an entry containing "COM7 - ". The trailing " - " keeps
        // it from matching "COM70 - ".
        return entry.contains(QStringLiteral("COM") + usage.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" - "));
    });
}

QStringList CSendingState::QuotaUsage() const
{
    std::lock_guard lock(m_quotaMutex);
    return m_quotaUsage;
}

int CSendingState::QuotaAlreadySent(const QString &portName) const
{
    std::lock_guard lock(m_quotaMutex);
    int sent = 0;
    // Adds up every entry of the port, so a port with several ended threads counts all of them; a
    // count that fails to parse adds 0.
    for (const QString &usage : m_quotaUsage)
        if (QStringLiteral("COM") + usage.section(QLatin1Char('|'), 0, 0) == portName)
            sent += usage.section(QLatin1Char('|'), 1).toInt();
    return sent;
}

} // namespace velmo::sending
