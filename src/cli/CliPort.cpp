#include "cli/CliPort.h"

namespace velmo::cli {

std::optional<unsigned> ResolvePortArgument(const QString &name, platform::CComPortMap &map)
{
    if (const auto port = platform::CComPortMap::ParsePortName(name))
        return port;
    if (!name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (const auto port = map.PortOf(name))
        return port;
    for (unsigned port = platform::kMaxPort; port >= platform::kMinPort; --port) {
        if (!map.DevicePathOf(port)) {
            map.Map(port, name);
            return port;
        }
    }
    return std::nullopt;
}

} // namespace velmo::cli
