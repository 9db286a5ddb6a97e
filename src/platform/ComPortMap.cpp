/*
 * Translates between COM numbers and device nodes. Explicit entries, kept in an ordered map, are
 * consulted first, and the fixed kBands table covers every other number from 1 to 512. FromText
 * and FromEnvironment build a map from "COMn=path" text: each accepted entry goes to Map, and each
 * rejected one is reported through AddError. PortOf works the other way round, trying exact paths,
 * then resolved links, then the band names, so a by-id link still finds its band number.
 */
#include "platform/ComPortMap.h"

#include <QFileInfo>
#include <QRegularExpression>


namespace velmo::platform {
namespace {

// One automatic range: COM firstPort to firstPort+count-1 are prefix followed by 0 to count-1. The
// ranges meet end to end, so 1..512 are all covered.
struct SBand {
    unsigned firstPort;
    unsigned count;
    const char *prefix;
};

constexpr SBand kBands[] = {
    {1, 32, "/dev/ttyS"},
    {33, 128, "/dev/ttyUSB"},
    {161, 128, "/dev/ttyACM"},
    {289, 32, "/dev/rfcomm"},
    // The other serial devices the kernel registers, so no modem is invisible.
    {321, 48, "/dev/ttyHS"},
    {369, 48, "/dev/ttyAMA"},
    {417, 48, "/dev/ttyXRUSB"},
    {465, 48, "/dev/ttyGS"},
};

// Appends one report. A null sink drops it, and a non-empty one gets a newline first, so the
// reports read one per line.
void AddError(QString *errors, const QString &text)
{
    if (!errors)
        return;
    if (!errors->isEmpty())
        errors->append(QLatin1Char('\n'));
    errors->append(text);
}

// Band lookup in reverse: a path counts only as a prefix plus one to three decimal digits, with no
// leading zero and an index inside the band. For example, "/dev/ttyUSB5" gives 33+5 = COM38, while
// "/dev/ttyUSB05" and "/dev/ttyUSB128" give nothing. A band that does not fit moves on to the next
// rather than stopping.
std::optional<unsigned> BandPortOf(const QString &path)
{
    for (const SBand &band : kBands) {
        const QLatin1String prefix(band.prefix);
        if (!path.startsWith(prefix))
            continue;
        const QStringView digits = QStringView(path).mid(prefix.size());
        if (digits.isEmpty() || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
            continue;
        unsigned index = 0;
        bool digitsOnly = digits.size() <= 3;
        for (QChar c : digits) {
            digitsOnly = digitsOnly && c.unicode() >= '0' && c.unicode() <= '9';
            index = index * 10 + (c.unicode() - '0');
        }
        if (digitsOnly && index < band.count)
            return band.firstPort + index;
    }
    return std::nullopt;
}

} // namespace

CComPortMap CComPortMap::FromText(const QString &text, QString *errors)
{
    CComPortMap map;
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    // Entries are split on semicolons and line ends alike, and a later entry for the same port
    // replaces an earlier one through Map.
    const QStringList entries = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0) {
            AddError(errors, QStringLiteral("\"%1\": expected COMn=path").arg(entry));
            continue;
        }
        const QString name = entry.left(eq).trimmed();
        const QString path = entry.mid(eq + 1).trimmed();
        const std::optional<unsigned> port = ParsePortName(name);
        if (!port) {
            AddError(errors, QStringLiteral("\"%1\": \"%2\" is not a port name from COM%3 to COM%4")
                                 .arg(entry, name).arg(kMinPort).arg(kMaxPort));
            continue;
        }
        if (path.isEmpty()) {
            AddError(errors, QStringLiteral("\"%1\": no device path").arg(entry));
            continue;
        }
        map.Map(*port, path);
    }
    return map;
}

CComPortMap CComPortMap::FromEnvironment(QString *errors)
{
    return FromText(qEnvironmentVariable("VELMO_COM_MAP"), errors);
}

void CComPortMap::Map(unsigned port, const QString &devicePath)
{
    if (port < kMinPort || port > kMaxPort)
        return;
    m_explicit[port] = devicePath;
}

std::optional<QString> CComPortMap::DevicePathOf(unsigned port) const
{
    if (const auto it = m_explicit.find(port); it != m_explicit.end())
        return it->second;
    // Example: COM40 lies in the ttyUSB band (33..160) and yields /dev/ttyUSB7, so only numbers
    // outside 1..512 reach nothing here.
    for (const SBand &band : kBands) {
        if (port >= band.firstPort && port < band.firstPort + band.count)
            return QLatin1String(band.prefix) + QString::number(port - band.firstPort);
    }
    return std::nullopt;
}

std::optional<unsigned> CComPortMap::PortOf(const QString &devicePath) const
{
    // Exact matches are tried in ascending port order, so when two ports name the same path the
    // lower number wins.
    for (const auto &[port, path] : m_explicit) {
        if (path == devicePath)
            return port;
    }
    // /dev/serial/by-id names and other links lead to the same node; the file
    // system is asked only when a plain comparison is not enough.
    std::optional<QString> canonical;
    const auto wanted = [&]() -> const QString & {
        if (!canonical)
            canonical = QFileInfo(devicePath).canonicalFilePath();
        return *canonical;
    };
    if (!m_explicit.empty() && !wanted().isEmpty()) {
        for (const auto &[port, path] : m_explicit) {
            if (QFileInfo(path).canonicalFilePath() == wanted())
                return port;
        }
    }
    if (const std::optional<unsigned> port = BandPortOf(devicePath))
        return port;
    if (!wanted().isEmpty() && wanted() != devicePath)
        return BandPortOf(wanted());
    return std::nullopt;
}

std::optional<unsigned> CComPortMap::ParsePortName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Case is ignored and leading zeros pass: "com007" gives 7, while "COM1000" (four digits),
    // "COM0" and a bare "COM" give nothing.
    if (trimmed.size() < 4 || !trimmed.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = QStringView(trimmed).mid(3);
    if (digits.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : digits) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < kMinPort || value > kMaxPort)
        return std::nullopt;
    return value;
}

} // namespace velmo::platform
