#pragma once
// The description of each port found by the scan. The system's port list
// names ports by their hardware (sysfs); a name is tied to a port number by
// its "(COM7)" part, so the rules below hold whatever the source of names.

#include <QString>
#include <utility>
#include <vector>

namespace velmo::devices {

// A named port as the system lists it.
struct NamedPort {
    unsigned port = 0;
    QString name;
};

// "Huawei Mobile" on COM7 -> "Huawei Mobile on (COM7)"; a name that carries
// "(COM" already stays as it is.
QString NormalisedPortName(const NamedPort &named);

// One description per opened port, in order: the first remaining normalised
// name that contains the port's "(COM%d)" (with the bracket, so COM1 never
// takes the name of COM12), else the provisional "(COM%d)". Each name is used
// once. Ports that were only named (not opened) are left out.
std::vector<QString> MatchDescriptions(const std::vector<unsigned> &opened, const std::vector<NamedPort> &named);

// The description the probe works with: a provisional "(COM7)" counts as none.
QString RealDescription(const QString &description);

} // namespace velmo::devices
