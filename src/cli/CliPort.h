#pragma once
// How the command line names a port: "COM7" or a device path.

#include "platform/ComPortMap.h"

#include <QString>
#include <optional>

namespace velmo::cli {

// The COM number for `name`. A device path outside every band is given an
// explicit number in `map` that no device of this machine holds. Nothing when
// the name is neither.
std::optional<unsigned> ResolvePortArgument(const QString &name, platform::CComPortMap &map);

} // namespace velmo::cli
