#include "app/AppState.h"

#include "sending/SqliteJobStore.h"

#include "platform/LocalTime.h"
#include "platform/PosixSerial.h"

namespace velmo::app {

CAppState::CAppState(CAppPaths paths, platform::CComPortMap comPortMap,
                     std::unique_ptr<platform::CSerialOpener> opener, const modem::Pacing &pacing)
    : m_paths(std::move(paths)), m_comPortMap(std::move(comPortMap)), m_opener(std::move(opener)), m_pacing(pacing),
      m_localClock(&platform::LocalNow)
{
    m_devices = std::make_unique<devices::CDeviceTables>(m_opener.get(), m_pacing, &m_sending.SendingActive);
}

CAppState::~CAppState() = default;

std::unique_ptr<CAppState> CAppState::WithSerialPorts(const CAppPaths &paths, platform::CComPortMap comPortMap,
                                                      const modem::Pacing &pacing)
{
    auto opener = std::make_unique<platform::CPosixSerialOpener>(comPortMap);
    return std::make_unique<CAppState>(paths, std::move(comPortMap), std::move(opener), pacing);
}

} // namespace velmo::app

namespace velmo::app {

sending::CJobStore *CAppState::JobStore(QString *error)
{
    if (!m_jobStore)
        m_jobStore = sending::CSqliteJobStore::Open(m_paths.JobStore(), error);
    return m_jobStore.get();
}

} // namespace velmo::app
