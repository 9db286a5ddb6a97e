#pragma once
// The serial ports of this machine with readable descriptions, read from sysfs
// (and /dev/serial/by-id), so that it works without a udev daemon.

#include "platform/ComPortMap.h"
#include <QString>
#include <vector>

namespace velmo::platform {

struct PortInfo {
    unsigned port = 0;      // COM number
    QString devicePath;     // /dev/ttyUSB0
    QString description;    // "Huawei Technologies HUAWEI Mobile (/dev/ttyUSB0, usb-HUAWEI_...-if00-port0)"
};

// Ports present on the machine, ascending by COM number: tty nodes in the
// automatic bands that have a real device behind them (an 8250 port of unknown
// type is no port), plus every explicit map entry whose node exists.
// `sysRoot` and `devRoot` let tests point at a fake tree.
std::vector<PortInfo> ListSerialPorts(const CComPortMap &map,
                                      const QString &sysRoot = QStringLiteral("/sys"),
                                      const QString &devRoot = QStringLiteral("/dev"));

} // namespace velmo::platform
