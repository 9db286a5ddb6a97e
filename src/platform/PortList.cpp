/*
 * Builds the list of serial ports by walking sysfs class/tty. Each name of a known kind becomes an
 * entry when it fits a COM band, has a device behind it and is not an absent 8250 port. The entry
 * is described by its hardware name, its node and its by-id link. ListSerialPorts then lays the
 * explicit map entries over these in a map keyed by COM number, so the result comes out sorted and
 * each node appears once.
 */
#include "platform/PortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace velmo::platform {
namespace {

struct SNodeKind {
    const char *prefix;
    const char *fallback; // description when the hardware names nothing
};

constexpr SNodeKind kKinds[] = {
    {"ttyS", "Serial Port"},
    {"ttyUSB", "USB Serial Device"},
    {"ttyACM", "USB Serial Device"},
    {"rfcomm", "Bluetooth Serial Port"},
    {"ttyHS", "High-Speed Serial Device"},
    {"ttyAMA", "Serial Port"},
    {"ttyXRUSB", "USB Serial Device"},
    {"ttyGS", "USB Gadget Serial Port"},
};

// Returns the first kind whose prefix starts the name. Names such as "ttySAC0" match a kind here
// but are dropped later by the band check.
const SNodeKind *KindOf(const QString &name)
{
    for (const SNodeKind &kind : kKinds) {
        if (name.startsWith(QLatin1String(kind.prefix)))
            return &kind;
    }
    return nullptr;
}

// Reads at most 4096 bytes; an unreadable or missing file gives an empty string.
QString ReadTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// "<manufacturer> <product>" of the nearest ancestor that names itself (the
// USB device sits a level or two above its tty and interface folders).
QString HardwareName(const QString &sysRoot, const QString &name)
{
    const QString root = QFileInfo(sysRoot).canonicalFilePath();
    QString folder = QFileInfo(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
                         .canonicalFilePath();
    // Climbs at most six folders, starting from the resolved device folder. The first folder with
    // a manufacturer or product file answers, and if one of the two is missing, trimming just
    // leaves that half out.
    for (int level = 0; level <= 5 && !folder.isEmpty(); ++level) {
        if (!root.isEmpty() && !folder.startsWith(root + QLatin1Char('/')))
            break; // never wander out of the tree we were pointed at
        const QString manufacturerFile = folder + QStringLiteral("/manufacturer");
        const QString productFile = folder + QStringLiteral("/product");
        if (QFileInfo::exists(manufacturerFile) || QFileInfo::exists(productFile))
            return (ReadTrimmed(manufacturerFile) + QLatin1Char(' ') + ReadTrimmed(productFile)).trimmed();
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        folder.truncate(slash);
    }
    return {};
}

// Matches in two ways: the link's cleaned target equals the node, or both resolve to the same
// canonical file. The second is skipped when the node does not resolve.
bool SameNode(const QString &link, const QString &node, const QString &canonicalNode)
{
    const QFileInfo info(link);
    if (!info.isSymLink())
        return false;
    if (QDir::cleanPath(info.symLinkTarget()) == node)
        return true;
    return !canonicalNode.isEmpty() && info.canonicalFilePath() == canonicalNode;
}

// The first /dev/serial/by-id name that points at the node, if any.
QString ByIdName(const QString &devRoot, const QString &node)
{
    const QString canonicalNode = QFileInfo(node).canonicalFilePath();
    QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    // Sorted by name, so when several links point to one node the alphabetically first is
    // reported.
    const QStringList names = byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (SameNode(byId.filePath(name), node, canonicalNode))
            return name;
    }
    return {};
}

struct SFound {
    PortInfo info;
    QString canonicalNode; // for matching explicit entries that point here
};

std::vector<SFound> BandPorts(const QString &sysRoot, const QString &devRoot)
{
    std::vector<SFound> found;
    // An empty map, so PortOf answers from the bands alone and explicit entries cannot renumber
    // the scan.
    const CComPortMap bandsOnly;
    QDir ttys(sysRoot + QStringLiteral("/class/tty"));
    const QStringList names = ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const SNodeKind *kind = KindOf(name);
        if (!kind)
            continue;
        const std::optional<unsigned> port = bandsOnly.PortOf(QStringLiteral("/dev/") + name);
        if (!port)
            continue;
        const QString entry = ttys.filePath(name);
        // Without a device behind it the node is virtual (a console, say).
        if (!QFileInfo(entry + QStringLiteral("/device")).exists())
            continue;
        // The 8250 driver registers ports that are not there as type 0.
        if (name.startsWith(QLatin1String("ttyS")) && ReadTrimmed(entry + QStringLiteral("/type")) == QLatin1String("0"))
            continue;

        const QString node = QDir::cleanPath(devRoot + QLatin1Char('/') + name);
        QString description = HardwareName(sysRoot, name);
        if (description.isEmpty())
            description = QLatin1String(kind->fallback);
        const QString byId = ByIdName(devRoot, node);
        // Example result: "USB Serial Device (/dev/ttyUSB0, usb-...-port0)", without the by-id
        // part when no link points here.
        description += QStringLiteral(" (") + node;
        if (!byId.isEmpty())
            description += QStringLiteral(", ") + byId;
        description += QLatin1Char(')');

        SFound item;
        item.info.port = *port;
        item.info.devicePath = node;
        item.info.description = description;
        // Empty when the node does not exist under devRoot.
        item.canonicalNode = QFileInfo(node).canonicalFilePath();
        found.push_back(std::move(item));
    }
    return found;
}

} // namespace

std::vector<PortInfo> ListSerialPorts(const CComPortMap &map, const QString &sysRoot, const QString &devRoot)
{
    const std::vector<SFound> bands = BandPorts(sysRoot, devRoot);
    std::map<unsigned, PortInfo> byPort;
    for (const SFound &item : bands)
        byPort[item.info.port] = item.info;

    // A node is listed once: under its explicit number rather than its band
    // number, and under the first explicit number that names it.
    std::map<QString, unsigned> explicitNodes;
    // Explicit entries come in ascending port order, so when two of them reach the same node the
    // lower number keeps it and the other is skipped.
    for (const auto &[port, path] : map.Explicit()) {
        if (!QFileInfo::exists(path))
            continue;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A path that does not resolve is keyed as written.
        const QString node = canonical.isEmpty() ? path : canonical;
        if (explicitNodes.count(node))
            continue;
        explicitNodes[node] = port;
        PortInfo info;
        info.port = port;
        info.devicePath = path;
        info.description = QStringLiteral("Mapped Serial Port (%1)").arg(path);
        for (const SFound &item : bands) {
            // A band entry for the same node lends its hardware description and is removed. For
            // example, COM400 naming a by-id link to /dev/ttyUSB0 replaces COM33, while the
            // explicit devicePath is kept as written.
            if (item.info.devicePath == path || (!canonical.isEmpty() && item.canonicalNode == canonical)) {
                info.description = item.info.description;
                if (item.info.port != port)
                    byPort.erase(item.info.port);
                break;
            }
        }
        // This also replaces any band entry already under the same number; for example,
        // COM33=/tmp/vmodem1 hides ttyUSB0.
        byPort[port] = info;
    }

    std::vector<PortInfo> ports;
    ports.reserve(byPort.size());
    for (auto &[port, info] : byPort)
        ports.push_back(std::move(info));
    return ports;
}

} // namespace velmo::platform
