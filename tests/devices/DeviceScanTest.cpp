// The wizard's scan against several simulated modems on real ptys: which
// ports are listed, which are skipped and why, and what the tables hold.

#include "devices/DeviceScan.h"
#include "devices/PortDescriptions.h"
#include "support/SimLine.h"
#include "support/SimPorts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::devices;
using velmo::test::CSimPorts;
using velmo::test::Phone;

namespace {

TEST(PortDescriptionsTest, NamesAreTiedToTheirPortByTheBracketedNumber)
{
    // A name lacking its bracketed port number gets " on (COMn)" appended; one that already
    // carries it is kept as it is.
    EXPECT_EQ(NormalisedPortName({7, QStringLiteral("Huawei Mobile")}), QStringLiteral("Huawei Mobile on (COM7)"));
    EXPECT_EQ(NormalisedPortName({7, QStringLiteral("Modem (COM7)")}), QStringLiteral("Modem (COM7)"));

    // COM1 must not take the name of COM12; a name for a port that did not
    // open is dropped; an opened port without a name keeps "(COM%d)".
    const std::vector<QString> got = MatchDescriptions(
        {1, 3, 12}, {{12, QStringLiteral("Phone Modem (COM12)")}, {1, QStringLiteral("Serial")},
                     {5, QStringLiteral("Ghost")}});
    // The result follows the opened ports {1, 3, 12} in order. "Ghost" is dropped because COM5 did
    // not open, COM3 keeps the bare "(COM3)", and "Serial" gains " on (COM1)".
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("Serial on (COM1)"), QStringLiteral("(COM3)"),
                                         QStringLiteral("Phone Modem (COM12)")}));

    // A bare "(COMn)" placeholder, whatever its number of digits, has no real description and
    // gives an empty string; any other name comes back unchanged.
    EXPECT_EQ(RealDescription(QStringLiteral("(COM3)")), QString());
    EXPECT_EQ(RealDescription(QStringLiteral("(COM123)")), QString());
    EXPECT_EQ(RealDescription(QStringLiteral("Modem (COM3)")), QStringLiteral("Modem (COM3)"));
}

// Collects the scan's result and the done count of each progress report, in order.
struct ScanRun {
    ScanResult result;
    std::vector<int> progress;
};

ScanRun Scan(CSimPorts &ports, CDeviceTables &tables, std::optional<std::vector<unsigned>> only = std::nullopt)
{
    ScanRequest request;
    request.sysRoot = ports.EmptySysRoot();
    request.devRoot = ports.EmptySysRoot();
    // With no list given, every simulated port is scanned; a given list, even an empty one, is
    // passed on as it is.
    request.onlyPorts = only ? only : std::optional<std::vector<unsigned>>(ports.Ports());
    ScanRun run;
    ScanCallbacks callbacks;
    // Only the done count is recorded; the total is ignored.
    callbacks.progress = [&run](int done, int) { run.progress.push_back(done); };
    run.result = RunDeviceScan(tables, ports.Map(), ports.Opener(), test::TestPacing(), request, callbacks);
    return run;
}

QString ReasonFor(const ScanResult &result, unsigned port)
{
    for (const SkippedPort &skip : result.skipped) {
        if (skip.port == port)
            return skip.reason;
    }
    // Marks a port missing from the skipped list, so a failed expectation prints a readable value.
    return QStringLiteral("(not skipped)");
}

TEST(DeviceScanTest, ListsEachPhoneOnceAndSaysWhyOtherPortsAreSkipped)
{
    sim::SimProfile noSms = Phone("Data Only", "111111111111111");
    sim::CSimModemServer *silent = nullptr;
    // The simulated ports are numbered from COM400 in this order, as the comments say.
    CSimPorts ports({Phone("Phone A", "356938035643809"),  // COM400
                     Phone("Phone A", "356938035643809"),  // COM401: second port of the same phone
                     noSms,                                // COM402: refuses AT+CSMS=?
                     Phone("Quiet", "222222222222222"),    // COM403: answers nothing
                     Phone("Phone B", "356938035643817")}); // COM404
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    // The third modem answers "ERROR" to AT+CSMS, which the scan must read as no SMS capability.
    sim::SimFaults refuse;
    refuse.errorCommands.insert(QStringLiteral("AT+CSMS"), QStringLiteral("ERROR"));
    ports.Server(2).SetFaults(refuse);
    sim::SimFaults mute;
    mute.silent = true;
    silent = &ports.Server(3);
    silent->SetFaults(mute);
    // COM405 is requested but has nothing behind it, and is expected to be skipped as "no such
    // port".
    ports.AddAbsentPort(405);

    // A null sending flag: this scan is never refused.
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    const ScanRun run = Scan(ports, tables);
    const ScanResult &result = run.result;

    // Only COM400 and COM404 are listed: COM401 reports the same IMEI as COM400 and is taken for
    // the same phone.
    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(result.devices[0].port, 400u);
    EXPECT_EQ(result.devices[0].imei, QStringLiteral("356938035643809"));
    EXPECT_EQ(result.devices[0].model, QStringLiteral("Phone A"));
    EXPECT_EQ(result.devices[0].defaultSmsc, QStringLiteral("+447785016005"));
    EXPECT_EQ(result.devices[0].modeText, QStringLiteral("PDU Mode"));
    EXPECT_EQ(result.devices[0].supportedModes, QStringLiteral("PDU Mode & Text Mode"));
    EXPECT_EQ(result.devices[1].port, 404u);

    // The skipped ports are checked by their reason text; only the last two reasons must match
    // exactly.
    EXPECT_TRUE(ReasonFor(result, 401).contains(QStringLiteral("same phone as COM400"))) << ReasonFor(result, 401).toStdString();
    EXPECT_TRUE(ReasonFor(result, 402).contains(QStringLiteral("no SMS capability"))) << ReasonFor(result, 402).toStdString();
    EXPECT_EQ(ReasonFor(result, 403), QStringLiteral("no answer to \"AT\""));
    EXPECT_EQ(ReasonFor(result, 405), QStringLiteral("no such port"));
    EXPECT_FALSE(result.noPorts);

    // Every present port is in the port list; a device record, with its own
    // centre and its mode, only for the listed devices, none selected yet.
    std::vector<unsigned> scanned;
    for (const devices::ScannedPort &port : tables.ScannedPorts())
        scanned.push_back(port.port);
    // The port list holds every port that answered to opening, skipped ones included, but not the
    // absent COM405.
    EXPECT_EQ(scanned, (std::vector<unsigned>{400, 401, 402, 403, 404}));
    ASSERT_EQ(tables.Devices().size(), 2u);
    EXPECT_EQ(tables.Devices()[0].port, 400u);
    // The exact record text expected for a freshly scanned device.
    EXPECT_EQ(tables.Devices()[0].CustomEntryText(), QStringLiteral("COM400||||N"));
    EXPECT_TRUE(tables.Devices()[0].DetailsRecordText().startsWith(
        QStringLiteral("COM400||COM Port :COM400\nCom Port Details :")));
    EXPECT_EQ(tables.DeviceOn(404)->report.model, QStringLiteral("Phone B"));
    EXPECT_EQ(tables.Devices()[1].mode, kModePdu);
    // A scan lists devices but selects none of them.
    EXPECT_TRUE(tables.SelectedDevices().empty());
    EXPECT_EQ(run.progress, (std::vector<int>{1, 2, 3, 4, 5}));
    // The scan leaves the query channel closed afterwards.
    EXPECT_FALSE(tables.QueryChannel().IsOpen());
}

TEST(DeviceScanTest, ModesFollowWhatTheDeviceSupports)
{
    sim::SimProfile pduOnly = Phone("PDU Only", "333333333333333");
    // With text mode off, the device supports and uses PDU mode only.
    pduOnly.textMode = false;
    sim::SimProfile textOnly = Phone("Text Only", "444444444444444");
    textOnly.pduMode = false;
    // With PDU mode off and message format 1, the device is expected to report and use text mode.
    textOnly.messageFormat = 1;
    CSimPorts ports({pduOnly, textOnly});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    const ScanResult result = Scan(ports, tables).result;
    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(result.devices[0].supportedModes, QStringLiteral("PDU Mode"));
    EXPECT_EQ(result.devices[0].modeText, QStringLiteral("PDU Mode"));
    EXPECT_EQ(result.devices[1].supportedModes, QStringLiteral("Text Mode"));
    EXPECT_EQ(result.devices[1].modeText, QStringLiteral("Text Mode"));
    ASSERT_EQ(tables.Devices().size(), 2u);
    EXPECT_EQ(tables.Devices()[0].mode, kModePdu);
    EXPECT_EQ(tables.Devices()[1].mode, kModeText);
}

TEST(DeviceScanTest, NoPortAtAllAndAStopBeforeTheFirstPort)
{
    CSimPorts ports({Phone("Phone A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    // An explicit empty list means there is no port at all: noPorts is set and no device is
    // listed.
    const ScanResult none = Scan(ports, tables, std::vector<unsigned>{}).result;
    EXPECT_TRUE(none.noPorts);
    EXPECT_TRUE(none.devices.empty());

    ScanRequest request;
    request.sysRoot = request.devRoot = ports.EmptySysRoot();
    request.onlyPorts = ports.Ports();
    // The stop flag is already set, so the scan must end before probing: stopped is set and the
    // first modem receives no command.
    const std::atomic<bool> stop{true};
    const ScanResult stopped =
        RunDeviceScan(tables, ports.Map(), ports.Opener(), test::TestPacing(), request, {}, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.devices.empty());
    EXPECT_EQ(ports.Server(0).Commands().size(), 0);
}

// A port that never stops talking (a modem's GPS or diagnostic port) must not
// hold the scan: its first probe gives up at the readying deadline, not at
// the read deadline of ordinary commands, and it is never listed, not even
// when its sentences hold the letters "OK" (a GPS antenna status); the phone
// beside it is still found.
TEST(DeviceScanTest, AChattyPortIsSkippedWithinTheReadyingDeadline)
{
    // Two runs: one port sends empty lines, the other a GPS sentence containing "OK"; neither may
    // be taken for an answer to "AT".
    for (const QByteArray &sentence : {QByteArray(), QByteArray("$GPTXT,01,01,02,ANTSTATUS=OK*3B")}) {
        SCOPED_TRACE(sentence.toStdString());
        CSimPorts ports({Phone("Chatty", "777777777777777"), Phone("Phone A", "356938035643809")});
        ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
        sim::SimFaults chatty;
        chatty.chattyEveryMs = 20; // well inside the quiet time: the port never falls quiet
        chatty.chattyLine = sentence;
        ports.Server(0).SetFaults(chatty);
        modem::Pacing pacing = test::TestPacing();
        // If the probe used this deadline, the scan would take about a minute; the check below
        // allows under half of it.
        pacing.readDeadlineMs = 60000; // what an ordinary command would wait; the probe must not

        CDeviceTables tables(&ports.Opener(), pacing, nullptr);
        ScanRequest request;
        request.sysRoot = request.devRoot = ports.EmptySysRoot();
        request.onlyPorts = ports.Ports();
        QElapsedTimer elapsed;
        elapsed.start();
        const ScanResult result = RunDeviceScan(tables, ports.Map(), ports.Opener(), pacing, request, {});
        EXPECT_LT(elapsed.elapsed(), pacing.readDeadlineMs / 2);

        ASSERT_EQ(result.devices.size(), 1u);
        EXPECT_EQ(result.devices[0].port, 401u);
        // The chatty port is skipped with this exact reason, while COM401 beside it is listed.
        EXPECT_EQ(ReasonFor(result, 400), QStringLiteral("it talks without answering \"AT\" (not a modem's command port)"));
    }
}

TEST(DeviceScanTest, ARefusedScanChangesNothingWhileSending)
{
    CSimPorts ports({Phone("Phone A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    std::atomic<bool> sending{false};
    // The scan sees this flag: while it is true, a scan must leave the tables unchanged.
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), &sending);
    Scan(ports, tables);
    ASSERT_EQ(tables.Devices().size(), 1u);
    const devices::DeviceSettings before = tables.Settings();
    // With sending on, the second scan must leave both the device records and the port list equal
    // to the settings taken before it.
    sending = true;
    Scan(ports, tables);
    EXPECT_EQ(tables.Devices(), before.devices);
    EXPECT_EQ(tables.ScannedPorts(), before.ports);
}

} // namespace

namespace {

// A fake sysfs that names two USB ports, whose nodes are links to simulated
// modems: the names decide that neither is listed.
TEST(DeviceScanTest, PortsAreSkippedByTheirNames)
{
    CSimPorts sims({Phone("Logger", "555555555555555"), Phone("Plain", "666666666666666")});
    ASSERT_TRUE(sims.ok()) << sims.error().toStdString();
    QTemporaryDir tree;
    const QString sys = tree.filePath(QStringLiteral("sys"));
    const QString dev = tree.filePath(QStringLiteral("dev"));
    ASSERT_TRUE(QDir().mkpath(dev));
    platform::CComPortMap map;
    // The first product name marks a logging port, the second a plain serial port, so the names
    // alone decide that neither is listed.
    const char *const products[] = {"Phone Mobile Logging Port", "Standard Communications Port"};
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("ttyUSB%1").arg(i);
        const QString device = sys + QStringLiteral("/devices/usb%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(device + QLatin1Char('/') + name));
        ASSERT_TRUE(QDir().mkpath(sys + QStringLiteral("/class/tty")));
        // class/tty/ttyUSBn links to the port's folder under devices, as sysfs does.
        ASSERT_TRUE(QFile::link(device + QLatin1Char('/') + name, sys + QStringLiteral("/class/tty/") + name));
        // The port's "device" link leads back up to the USB folder, where the manufacturer and
        // product files are written.
        ASSERT_TRUE(QFile::link(device, device + QLatin1Char('/') + name + QStringLiteral("/device")));
        ASSERT_TRUE(test::WriteAll(device + QStringLiteral("/manufacturer"), "Velmo\n"));
        ASSERT_TRUE(test::WriteAll(device + QStringLiteral("/product"), QByteArray(products[i]) + '\n'));
        const QString node = dev + QLatin1Char('/') + name;
        // Each /dev node is a link to a simulated modem's pty, and COM400 + i is mapped to that
        // node.
        ASSERT_TRUE(QFile::link(sims.Map().DevicePathOf(400 + unsigned(i)).value(), node));
        map.Map(400 + unsigned(i), node);
    }
    // A real POSIX opener over this map, so the ports are opened through the links made above.
    const platform::CPosixSerialOpener opener(map);
    CDeviceTables tables(&opener, test::TestPacing(), nullptr);
    ScanRequest request;
    request.sysRoot = sys;
    request.devRoot = dev;
    request.onlyPorts = std::vector<unsigned>{400, 401};
    const ScanResult result = RunDeviceScan(tables, map, opener, test::TestPacing(), request);
    EXPECT_TRUE(result.devices.empty());
    EXPECT_EQ(ReasonFor(result, 400), QStringLiteral("a \"Mobile Logging\" port (not opened)"));
    EXPECT_EQ(ReasonFor(result, 401), QStringLiteral("a plain serial port (\"Communications Port\")"));
    // No command reaches the first modem: the logging port is skipped before it is opened.
    EXPECT_EQ(sims.Server(0).Commands().size(), 0); // the logging port is never opened
    ASSERT_EQ(tables.ScannedPorts().size(), 2u);
    // The description is built from the manufacturer and product files and ends with the port it
    // belongs to.
    EXPECT_TRUE(
        tables.ScannedPorts()[1].description.startsWith(QStringLiteral("Velmo Standard Communications Port (")));
    EXPECT_TRUE(tables.ScannedPorts()[1].description.endsWith(QStringLiteral(" on (COM401)")));
}

} // namespace
