#pragma once
// "velmo --demo": two simulated modems on pseudo-terminals inside this
// process, mapped to COM400 and COM401, so the whole program can be tried
// without hardware.

#include "platform/ComPortMap.h"

#include <QString>
#include <memory>
#include <vector>

namespace velmo::sim {
class CSimModemServer;
}

namespace velmo::ui {

class CDemoModems {
public:
    static constexpr unsigned kFirstPort = 400;
    CDemoModems();
    ~CDemoModems();
    // Starts the modems and maps them into `map`. False + *error when a
    // pseudo-terminal could not be made.
    bool Start(platform::CComPortMap &map, QString *error);
    std::size_t Count() const { return m_servers.size(); }
    // The modem at COM(kFirstPort + index), for the tests that read what it was sent.
    const sim::CSimModemServer &Modem(std::size_t index) const;

private:
    std::vector<std::unique_ptr<sim::CSimModemServer>> m_servers;
};

} // namespace velmo::ui
