/*
 * Checks a job's devices by calling the caller's `open` on each port, keeping the ones that opened
 * and a "COMn: error" line for each that did not. ProbeDevices then sorts the result into one of
 * four kinds, and Message turns that kind into the text the caller shows, with the failure lines
 * in front.
 */
#include "sending/DeviceProbe.h"

namespace velmo::sending {

QString ProbeOutcome::Message() const
{
    // The failure lines are joined one per line, then a blank line separates them from the fixed
    // text; with no failures nothing is prefixed.
    const QString failed = failures.isEmpty() ? QString() : failures.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    switch (kind) {
    case Kind::AllOpened:
        return QString();
    case Kind::NoDevices:
        return QString::fromLatin1(kNoDeviceText);
    case Kind::AllFailed:
        return failed
               + QStringLiteral("All Device not connected properly or not functioning.\n\nPlease use Mobile Phone "
                                "Connection Wizard for finding device or establishing connection.");
    case Kind::SomeFailed:
        return failed
               + QStringLiteral("Device not connected properly or Device not functioning.\n\nPlease use Mobile Phone "
                                "Connection Wizard for finding device or establishing connection.\n\nOR\n\nDo you want "
                                "to continue sending process with other connected device?");
    }
    return QString();
}

ProbeOutcome ProbeDevices(const std::vector<DeviceAssignment> &devices, const std::function<QString(int port)> &open)
{
    ProbeOutcome outcome;
    for (const DeviceAssignment &device : devices) {
        const QString error = open(device.PortNumber);
        if (error.isEmpty()) {
            outcome.opened.push_back(device);
            // DeviceIndex becomes the device's position among the opened ones, so they run 0..n-1
            // without gaps: ports 3, 5 and 7 with port 5 failing give port 3 index 0 and port 7
            // index 1.
            outcome.opened.back().DeviceIndex = int(outcome.opened.size()) - 1;
        } else {
            outcome.failures << QStringLiteral("COM%1: %2").arg(device.PortNumber).arg(error);
        }
    }
    // An empty list is checked first, so it reads NoDevices rather than AllFailed.
    if (devices.empty())
        outcome.kind = ProbeOutcome::Kind::NoDevices;
    else if (outcome.opened.empty())
        outcome.kind = ProbeOutcome::Kind::AllFailed;
    else if (!outcome.failures.isEmpty())
        outcome.kind = ProbeOutcome::Kind::SomeFailed;
    else
        outcome.kind = ProbeOutcome::Kind::AllOpened;
    return outcome;
}

} // namespace velmo::sending
