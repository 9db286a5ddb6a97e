/*
 * Turns a refused serial-port open into advice the user can act on. OwningGroupOf looks up the
 * device node and maps its group id to a name, and AccessDeniedExplanation builds the sentence
 * from that node and group. IsModemManagerRunning searches a CProcessControl's process list for
 * one executable name, and ModemManagerAdvice is the fixed text to show when it finds it.
 */
#include "platform/SerialAccess.h"

#include <QFile>
#include <grp.h>
#include <sys/stat.h>

namespace velmo::platform {

QString OwningGroupOf(const QString &devicePath)
{
    struct stat info {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &info) != 0)
        return {};
    const group *owner = ::getgrgid(info.st_gid);
    // A group id with no entry in the group database comes back as its number, so a node owned by
    // an unnamed gid 20 yields "20".
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);
}

QString AccessDeniedExplanation(const QString &devicePath)
{
    const QString group = OwningGroupOf(devicePath);
    const QString node = devicePath.isEmpty() ? QStringLiteral("the port") : devicePath;
    // Empty only when the path is empty or the node cannot be looked up.
    if (group.isEmpty())
        return QStringLiteral("you may not open %1 (permission denied)").arg(node);
    return QStringLiteral("you may not open %1: it belongs to the group \"%2\" and you are not in it. "
                          "Add yourself with \"sudo adduser $USER %2\", then log out and in again.")
        .arg(node, group);
}

bool IsModemManagerRunning(const CProcessControl &processes)
{
    for (const ProcessInfo &process : processes.List()) {
        // An exact, case-sensitive comparison, unlike the case-blind match KillProcessesNamed
        // uses.
        if (process.executableName == QLatin1String("ModemManager"))
            return true;
    }
    return false;
}

QString ModemManagerAdvice()
{
    return QStringLiteral("The ModemManager service is running. It opens and probes modem ports by itself, so a "
                          "scan may find nothing or get garbled answers. Stop it while you use this program "
                          "(\"sudo systemctl stop ModemManager\") and search again.");
}

} // namespace velmo::platform
