#include "support/SimLine.h"

namespace velmo::test {

// Starts the simulator on a pseudo-terminal and maps kPort to it. On failure, error says why and
// the map stays empty.
CSimLine::CSimLine(const sim::SimProfile &profile)
{
    server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
    platform::CComPortMap map;
    if (server)
        map.Map(kPort, server->DevicePath());
    opener = std::make_unique<platform::CPosixSerialOpener>(map);
}

} // namespace velmo::test
