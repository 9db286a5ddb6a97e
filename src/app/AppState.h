#pragma once
// The process-wide state of one run: made once at start-up and handed to
// whoever needs it. Tests make their own. There are no hidden singletons.

#include "app/DataFolder.h"
#include "devices/DeviceTables.h"
#include "modem/Pacing.h"
#include "platform/ComPortMap.h"
#include "platform/SerialDevice.h"
#include "storage/StoreFile.h"
#include "settings/MainOptions.h"
#include "sending/JobClock.h"
#include "sending/JobSchedule.h"
#include "sending/SendingState.h"

#include <QString>

#include <map>
#include <memory>

namespace velmo::sending {
class CJobStore;
class CSharedJobStore;
}

namespace velmo::app {

using settings::CMainOptions;

class CAppState {
public:
    // `opener` reaches the serial ports (the real one goes through `comPortMap`).
    CAppState(CAppPaths paths, platform::CComPortMap comPortMap, std::unique_ptr<platform::CSerialOpener> opener,
              const modem::Pacing &pacing = modem::Pacing::Default());
    ~CAppState();
    CAppState(const CAppState &) = delete;
    CAppState &operator=(const CAppState &) = delete;

    // Real serial ports reached through `comPortMap`.
    static std::unique_ptr<CAppState> WithSerialPorts(const CAppPaths &paths, platform::CComPortMap comPortMap,
                                                      const modem::Pacing &pacing = modem::Pacing::Default());

    const CAppPaths &Paths() const { return m_paths; }
    const platform::CComPortMap &ComPortMap() const { return m_comPortMap; }
    const platform::CSerialOpener &SerialOpener() const { return *m_opener; }
    const modem::Pacing &GetPacing() const { return m_pacing; }
    // The pacing of "Fast sending": the modem's own answers, no fixed pauses.
    const modem::Pacing &GetFastPacing() const { return m_fastPacing; }
    void SetFastPacing(const modem::Pacing &pacing) { m_fastPacing = pacing; }
    // The clock of a send job's pauses (tests run it faster).
    const sending::CJobClock &JobClock() const { return m_jobClock; }
    void SetJobClock(const sending::CJobClock &clock) { m_jobClock = clock; }
    // The local time a job's start and allowed hours are judged by
    // (platform::LocalNow; tests set their own).
    const sending::JobClockNow &LocalClock() const { return m_localClock; }
    void SetLocalClock(sending::JobClockNow clock) { m_localClock = std::move(clock); }
    sending::CSendingState &Sending() { return m_sending; }
    devices::CDeviceTables &Devices() { return *m_devices; }
    // The main window's options, kept current as the user changes its controls.
    CMainOptions &Options() { return m_options; }
    // One lock per store file, shared by the send threads and the windows.
    storage::CStoreLocks &StoreLocks() { return m_storeLocks; }
    // The job store of the data folder, opened at its first use (on the
    // window thread); null with *error when it cannot be opened.
    sending::CJobStore *JobStore(QString *error);
    // The shared job database `target` names (a connection string or a
    // service name), opened at its first use and kept open for the jobs
    // after; null with *error (which never holds a password) when the target
    // is refused, the database cannot be reached, or it cannot share a job.
    // On the window thread, or on a worker while the window waits for it.
    sending::CSharedJobStore *SharedJobStore(const QString &target, QString *error);
    // This computer as the rows of a shared job name it ("host1: COM7 - ...").
    QString HostName() const;

private:
    CAppPaths m_paths;
    platform::CComPortMap m_comPortMap;
    std::unique_ptr<platform::CSerialOpener> m_opener;
    modem::Pacing m_pacing;
    modem::Pacing m_fastPacing = modem::Pacing::Fast();
    sending::CJobClock m_jobClock;
    sending::JobClockNow m_localClock;
    sending::CSendingState m_sending;
    CMainOptions m_options;
    storage::CStoreLocks m_storeLocks;
    std::unique_ptr<devices::CDeviceTables> m_devices;
    std::unique_ptr<sending::CJobStore> m_jobStore;
    std::map<QString, std::unique_ptr<sending::CJobStore>> m_sharedStores; // by target
};

} // namespace velmo::app
