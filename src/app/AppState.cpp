/*
 * Builds the per-run application state and opens its job stores lazily: the local store once, and
 * the shared stores one per trimmed target name. The state owns every store it opens and keeps it
 * until the state is destroyed.
 */
#include "app/AppState.h"

#include "sending/JobStoreTarget.h"
#include "sending/SharedJobStore.h"
#include "sending/SqliteJobStore.h"

#include "platform/LocalTime.h"
#include "platform/PosixSerial.h"

#include <QSysInfo>

namespace velmo::app {

CAppState::CAppState(CAppPaths paths, platform::CComPortMap comPortMap,
                     std::unique_ptr<platform::CSerialOpener> opener, const modem::Pacing &pacing)
    : m_paths(std::move(paths)), m_comPortMap(std::move(comPortMap)), m_opener(std::move(opener)), m_pacing(pacing),
      m_localClock(&platform::LocalNow)
{
    // Made in the body, after every member it points into (opener, pacing, sending state) has been
    // constructed.
    m_devices = std::make_unique<devices::CDeviceTables>(m_opener.get(), m_pacing, &m_sending.SendingActive);
}

// Defined here because the header only declares the job store types, and the unique_ptr members
// need them complete to delete them.
CAppState::~CAppState() = default;

std::unique_ptr<CAppState> CAppState::WithSerialPorts(const CAppPaths &paths, platform::CComPortMap comPortMap,
                                                      const modem::Pacing &pacing)
{
    // The opener is built from the map before the map is moved into the state; the other order
    // would give it a moved-from map.
    auto opener = std::make_unique<platform::CPosixSerialOpener>(comPortMap);
    return std::make_unique<CAppState>(paths, std::move(comPortMap), std::move(opener), pacing);
}

} // namespace velmo::app

namespace velmo::app {

sending::CJobStore *CAppState::JobStore(QString *error)
{
    // A failed open leaves the pointer null, so the next call tries again.
    if (!m_jobStore)
        m_jobStore = sending::CSqliteJobStore::Open(m_paths.JobStore(), error);
    return m_jobStore.get();
}

sending::CSharedJobStore *CAppState::SharedJobStore(const QString &target, QString *error)
{
    const QString key = target.trimmed();
    auto found = m_sharedStores.find(key);
    if (found == m_sharedStores.end()) {
        if (!sending::IsSharedTarget(key)) {
            *error = QStringLiteral("No shared job database is named.");
            return nullptr;
        }
        std::unique_ptr<sending::CJobStore> store = sending::OpenJobStore(key, m_paths.JobStore(), error);
        if (!store)
            return nullptr;
        // A store that opens but cannot share is destroyed on return and is not cached, so a later
        // call opens it again.
        if (!sending::SharedOf(store.get())) {
            *error = QStringLiteral("The job database cannot share a job with other hosts.");
            return nullptr;
        }
        found = m_sharedStores.emplace(key, std::move(store)).first;
    }
    return sending::SharedOf(found->second.get());
}

QString CAppState::HostName() const
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

} // namespace velmo::app
