#pragma once
// velmo-cli scan: the connection wizard's scan without windows.

#include <QStringList>

namespace velmo::cli {

QString ScanUsage();
// Prints one line per device found and one per port skipped. Exit status 0
// when a device was found, 1 when none, 2 for bad arguments.
int RunScan(const QStringList &args);

} // namespace velmo::cli
