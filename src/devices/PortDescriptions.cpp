/*
 * Gives each opened port a display name by pairing it with one system-listed name that mentions
 * its "(COMn)". Ports without a match keep the provisional form.
 */
#include "devices/PortDescriptions.h"

#include "devices/DeviceTables.h"

namespace velmo::devices {

QString NormalisedPortName(const NamedPort &named)
{
    if (named.name.contains(QLatin1String("(COM")))
        return named.name;
    return QStringLiteral("%1 on (COM%2)").arg(named.name).arg(named.port);
}

std::vector<QString> MatchDescriptions(const std::vector<unsigned> &opened, const std::vector<NamedPort> &named)
{
    std::vector<QString> remaining;
    remaining.reserve(named.size());
    for (const NamedPort &item : named)
        remaining.push_back(NormalisedPortName(item));

    std::vector<QString> descriptions;
    descriptions.reserve(opened.size());
    for (unsigned port : opened) {
        const QString provisional = CDeviceTables::ProvisionalDescription(port);
        QString description = provisional;
        // Erasing the match removes that name from later ports. The `break` right after the erase
        // keeps the invalidated iterator from being used.
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            if (it->contains(provisional)) {
                description = *it;
                remaining.erase(it);
                break;
            }
        }
        descriptions.push_back(description);
    }
    return descriptions;
}

QString RealDescription(const QString &description)
{
    // A string of up to 8 characters that starts with "(COM" is a bare provisional label. Example:
    // "(COM7)" has 6 characters and yields an empty result, while "Modem on (COM7)" is returned as
    // it is.
    if (description.size() <= 8 && description.startsWith(QLatin1String("(COM")))
        return {};
    return description;
}

} // namespace velmo::devices
