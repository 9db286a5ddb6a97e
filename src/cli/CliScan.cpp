/*
 * Runs the scan command. It parses an optional port list and --fast, builds the port map from the
 * environment, and warns when ModemManager is running. It then runs the device scan with callbacks
 * that print one tab-separated line per device found or port skipped, as each is reported. The
 * serial opener and the device tables share that map and the same pacing. The ports the scan
 * opened are closed before the status is returned.
 */
#include "cli/CliScan.h"

#include "devices/DeviceScan.h"
#include "platform/PosixSerial.h"
#include "platform/ProcessList.h"
#include "platform/SerialAccess.h"

#include <cstdio>

namespace velmo::cli {

namespace {

// Writes the text as UTF-8 and flushes at once, so lines sent to stdout and stderr appear in the
// order they were printed.
void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// "COM7,COM8" -> {7, 8}; false on anything that is not a port name.
bool ParsePortList(const QString &text, std::vector<unsigned> &ports)
{
    // Empty pieces are dropped, so "COM7,,COM8" gives {7, 8}; one bad name rejects the whole list,
    // even after good ports were already appended.
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto port = platform::CComPortMap::ParsePortName(name);
        if (!port)
            return false;
        ports.push_back(*port);
    }
    // Text made only of commas, such as ",", yields no port and is rejected like a bad name.
    return !ports.empty();
}

QString Value(const QString &text)
{
    // An empty field becomes "-", so a missing model or IMEI still fills its tab-separated column.
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QString ScanUsage()
{
    return QStringLiteral("  velmo-cli scan [--ports COM7,COM8,...] [--fast]\n"
                          "      finds the phones and modems that can send SMS, as the connection wizard does;\n"
                          "      prints one line per device (port, description, model, IMEI, modes, default SMSC)\n"
                          "      and one line per port skipped with the reason\n");
}

int RunScan(const QStringList &args)
{
    devices::ScanRequest request;
    bool fast = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ports") && i + 1 < args.size()) {
            std::vector<unsigned> ports;
            // A second --ports replaces the first list instead of adding to it.
            if (!ParsePortList(args[++i], ports)) {
                Print(stderr, QStringLiteral("velmo-cli: \"%1\" is not a list of ports (COM7,COM8,...).\n").arg(args[i]));
                return 2;
            }
            request.onlyPorts = ports;
        } else if (args[i] == QLatin1String("--fast")) {
            fast = true;
        } else {
            // Any other argument, including --ports with no value after it, prints the usage and
            // returns 2.
            Print(stderr, QStringLiteral("usage:\n") + ScanUsage());
            return 2;
        }
    }
    QString errors;
    const platform::CComPortMap map = platform::CComPortMap::FromEnvironment(&errors);
    // Map errors are only reported: the scan goes on with whatever map could be built.
    if (!errors.isEmpty())
        Print(stderr, QStringLiteral("velmo-cli: VELMO_COM_MAP: %1\n").arg(errors));
    // ModemManager only earns advice on stderr; the scan still runs.
    if (platform::IsModemManagerRunning(platform::CLinuxProcessControl()))
        Print(stderr, platform::ModemManagerAdvice() + QLatin1Char('\n'));

    const platform::CPosixSerialOpener opener(map);
    // --fast picks the fast pacing for both the tables and the scan.
    const modem::Pacing pacing = fast ? modem::Pacing::Fast() : modem::Pacing::Default();
    devices::CDeviceTables tables(&opener, pacing, nullptr);
    devices::ScanCallbacks callbacks;
    // Each callback prints and flushes at once, so devices show while the scan is still going.
    callbacks.deviceFound = [](const devices::ScannedDevice &device) {
        Print(stdout, QStringLiteral("COM%1\tdevice\t%2\tmodel %3\tIMEI %4\tmodes %5\tSMSC %6\n")
                          .arg(device.port)
                          .arg(device.description, Value(device.model), Value(device.imei),
                               Value(device.supportedModes), Value(device.defaultSmsc)));
    };
    callbacks.portSkipped = [](const devices::SkippedPort &skip) {
        Print(stdout, QStringLiteral("COM%1\tskipped\t%2\n").arg(skip.port).arg(skip.reason));
    };
    const devices::ScanResult result = devices::RunDeviceScan(tables, map, opener, pacing, request, callbacks);
    // noPorts only adds the message; the status below is judged on the devices found.
    if (result.noPorts)
        Print(stdout, QStringLiteral("No compatible device found connected to your computer.\n"));
    // Every port the scan opened is closed before the status is returned.
    tables.CloseAllPorts(false);
    // Status 1 when no device was found, whether there were no ports or every port was skipped.
    return result.devices.empty() ? 1 : 0;
}

} // namespace velmo::cli
