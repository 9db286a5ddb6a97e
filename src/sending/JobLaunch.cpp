/*
 * Turns the device selector, the quota lines and the service-centre lookup into the devices a job
 * runs on. PlanLaunch takes one of three paths: with quotas on, one device per qualifying quota
 * line; else, for All Device, every entry with a port; else the one entry chosen. Device builds
 * each assignment from its entry, and PlanLaunch numbers them by position at the end, or leaves a
 * refusal when none came out.
 */
#include "sending/JobLaunch.h"

#include "sending/DeviceProbe.h"
#include "sending/QuotaRules.h"

namespace velmo::sending {

int PortOfEntry(const QString &entry)
{
    // "COM7 - Modem" gives "COM7" and so 7, "com12" gives 12; "All Device", a name not starting
    // with COM, or a non-numeric rest gives 0.
    const QString port = entry.section(QStringLiteral(" - "), 0, 0).trimmed();
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int number = port.mid(3).toInt(&ok);
    return ok ? number : 0;
}

namespace {

unsigned ModeOf(const LaunchRequest &request, int entry)
{
    // Mode 1 when the entry is unknown, as for a quota line whose port is not in the selector
    // (EntryOfPort gave -1).
    return entry >= 0 && std::size_t(entry) < request.modes.size() ? request.modes[std::size_t(entry)] : 1;
}

int EntryOfPort(const LaunchRequest &request, const QString &portName)
{
    for (int i = 0; i < request.entries.size(); ++i)
        if (QStringLiteral("COM%1").arg(PortOfEntry(request.entries[i])) == portName)
            return i;
    return -1;
}

DeviceAssignment Device(const LaunchRequest &request, int entry, const QString &label)
{
    DeviceAssignment device;
    device.PortNumber = PortOfEntry(label);
    device.DeviceLabel = label;
    device.SmsMode = int(ModeOf(request, entry));
    QString number;
    if (request.customSmsc && request.customSmsc(QStringLiteral("COM%1").arg(device.PortNumber), number)) {
        device.UseCustomSmsc = true;
        device.CustomSmsc = number;
    }
    // Defaults of quota type "A" with a quota of every row; the quota path overrides both.
    device.QuotaType = QStringLiteral("A");
    device.Quota = request.rowCount;
    return device;
}

} // namespace

LaunchPlan PlanLaunch(const LaunchRequest &request)
{
    LaunchPlan plan;
    const QString choice = request.current >= 0 && request.current < request.entries.size()
                               ? request.entries[request.current].trimmed()
                               : QString();
    const bool all = choice == QLatin1String(kAllDeviceEntry);
    plan.allDevices = all;
    if (request.quotaSwitch) {
        const QList<QuotaLine> &lines = request.quotas;
        // An empty name when All Device or nothing is chosen; else the chosen port, such as
        // "COM7".
        const QString single = all || choice.isEmpty() ? QString() : QStringLiteral("COM%1").arg(PortOfEntry(choice));
        const QList<QuotaLine> qualifying = QualifyingLines(lines, single);
        if (qualifying.isEmpty()) {
            plan.refusal = QString::fromUtf8(kNoQualifyingQuotaText);
            return plan;
        }
        for (const QuotaLine &line : qualifying) {
            DeviceAssignment device =
                Device(request, EntryOfPort(request, line.PortName), line.PortName + QStringLiteral(" - ") + line.Description);
            device.QuotaType = QuotaTypeCode(lines, line.PortName);
            device.Quota = QuotaFor(lines, line.PortName, request.rowCount);
            plan.devices.push_back(device);
        }
        // More than one qualifying line counts as all devices, even with one device chosen.
        plan.allDevices = plan.devices.size() > 1 || all;
    } else if (all) {
        for (int i = 0; i < request.entries.size(); ++i)
            if (request.entries[i].trimmed() != QLatin1String(kAllDeviceEntry) && PortOfEntry(request.entries[i]) > 0)
                plan.devices.push_back(Device(request, i, request.entries[i]));
    } else if (PortOfEntry(choice) > 0) {
        plan.devices.push_back(Device(request, request.current, choice));
    }
    if (plan.devices.empty()) {
        plan.refusal = QString::fromUtf8(kNoDeviceText);
        return plan;
    }
    for (std::size_t i = 0; i < plan.devices.size(); ++i)
        plan.devices[i].DeviceIndex = int(i);
    return plan;
}

} // namespace velmo::sending
