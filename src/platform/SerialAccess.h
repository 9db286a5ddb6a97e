#pragma once
// Why a serial port cannot be used, in words a user can act on: ports the
// user may not open, and the modem service that holds modem ports.

#include "platform/ProcessList.h"

#include <QString>

namespace velmo::platform {

// The group that owns a device node ("dialout" on Debian), or empty.
QString OwningGroupOf(const QString &devicePath);

// A plain explanation for a port whose open was refused: the node, its group
// and how to join it.
QString AccessDeniedExplanation(const QString &devicePath);

// Whether the ModemManager service runs (it opens and probes modem ports, so a
// scan may find nothing or garbage while it does).
bool IsModemManagerRunning(const CProcessControl &processes);

// The information line the scan window shows while ModemManager runs.
QString ModemManagerAdvice();

} // namespace velmo::platform
