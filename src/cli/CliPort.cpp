#include "cli/CliPort.h"

#include <QFileInfo>

namespace velmo::cli {

std::optional<unsigned> ResolvePortArgument(const QString &name, platform::CComPortMap &map)
{
    if (const auto port = platform::CComPortMap::ParsePortName(name))
        return port;
    if (!name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (const auto port = map.PortOf(name))
        return port;
    // The bands give every number a node name; a number whose node this
    // machine does not have is free (the highest first, the rarest kinds).
    for (unsigned port = platform::kMaxPort; port >= platform::kMinPort; --port) {
        const std::optional<QString> path = map.DevicePathOf(port);
        if (!path || (map.Explicit().count(port) == 0 && !QFileInfo::exists(*path))) {
            map.Map(port, name);
            return port;
        }
    }
    return std::nullopt;
}

} // namespace velmo::cli
