#pragma once
// Several simulated modems on real pseudo-terminals, mapped to COM400,
// COM401, ... through the real serial layer; ports mapped to paths that do
// not exist stand for absent ports.

#include "SimModemServer.h"
#include "SimProfile.h"
#include "platform/ComPortMap.h"
#include "platform/PosixSerial.h"

#include <QString>
#include <memory>
#include <vector>

namespace velmo::test {

class CSimPorts {
public:
    static constexpr unsigned kFirstPort = 400;

    // One modem per profile, on COM400 upwards. ok() says whether all started.
    explicit CSimPorts(const std::vector<sim::SimProfile> &profiles);
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Maps `port` to a path where nothing is.
    void AddAbsentPort(unsigned port);
    const platform::CComPortMap &Map() const { return m_map; }
    const platform::CSerialOpener &Opener() const { return *m_opener; }
    sim::CSimModemServer &Server(std::size_t index) { return *m_servers.at(index); }
    std::vector<unsigned> Ports() const;
    // A folder with no ports at all, for the system's port list.
    const QString &EmptySysRoot() const;

private:
    void Rebuild();
    std::vector<std::unique_ptr<sim::CSimModemServer>> m_servers;
    platform::CComPortMap m_map;
    std::unique_ptr<platform::CPosixSerialOpener> m_opener;
    QString m_error;
    QString m_emptyRoot;
};

// A profile with the given model and IMEI (and everything else by default).
sim::SimProfile Phone(const char *model, const char *imei);

} // namespace velmo::test
