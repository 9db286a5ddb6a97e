// The wizard's scan against several simulated modems on real ptys: which
// ports are listed, which are skipped and why, and what the tables hold.

#include "devices/DeviceScan.h"
#include "devices/PortDescriptions.h"
#include "support/SimLine.h"
#include "support/SimPorts.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::devices;
using velmo::test::CSimPorts;
using velmo::test::Phone;

namespace {

TEST(PortDescriptionsTest, NamesAreTiedToTheirPortByTheBracketedNumber)
{
    EXPECT_EQ(NormalisedPortName({7, QStringLiteral("Huawei Mobile")}), QStringLiteral("Huawei Mobile on (COM7)"));
    EXPECT_EQ(NormalisedPortName({7, QStringLiteral("Modem (COM7)")}), QStringLiteral("Modem (COM7)"));

    // COM1 must not take the name of COM12; a name for a port that did not
    // open is dropped; an opened port without a name keeps "(COM%d)".
    const std::vector<QString> got = MatchDescriptions(
        {1, 3, 12}, {{12, QStringLiteral("Phone Modem (COM12)")}, {1, QStringLiteral("Serial")},
                     {5, QStringLiteral("Ghost")}});
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("Serial on (COM1)"), QStringLiteral("(COM3)"),
                                         QStringLiteral("Phone Modem (COM12)")}));

    EXPECT_EQ(RealDescription(QStringLiteral("(COM3)")), QString());
    EXPECT_EQ(RealDescription(QStringLiteral("(COM123)")), QString());
    EXPECT_EQ(RealDescription(QStringLiteral("Modem (COM3)")), QStringLiteral("Modem (COM3)"));
}

struct ScanRun {
    ScanResult result;
    std::vector<int> progress;
};

ScanRun Scan(CSimPorts &ports, CDeviceTables &tables, std::optional<std::vector<unsigned>> only = std::nullopt)
{
    ScanRequest request;
    request.sysRoot = ports.EmptySysRoot();
    request.devRoot = ports.EmptySysRoot();
    request.onlyPorts = only ? only : std::optional<std::vector<unsigned>>(ports.Ports());
    ScanRun run;
    ScanCallbacks callbacks;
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
    return QStringLiteral("(not skipped)");
}

TEST(DeviceScanTest, ListsEachPhoneOnceAndSaysWhyOtherPortsAreSkipped)
{
    sim::SimProfile noSms = Phone("Data Only", "111111111111111");
    sim::CSimModemServer *silent = nullptr;
    CSimPorts ports({Phone("Phone A", "356938035643809"),  // COM400
                     Phone("Phone A", "356938035643809"),  // COM401: second port of the same phone
                     noSms,                                // COM402: refuses AT+CSMS=?
                     Phone("Quiet", "222222222222222"),    // COM403: answers nothing
                     Phone("Phone B", "356938035643817")}); // COM404
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    sim::SimFaults refuse;
    refuse.errorCommands.insert(QStringLiteral("AT+CSMS"), QStringLiteral("ERROR"));
    ports.Server(2).SetFaults(refuse);
    sim::SimFaults mute;
    mute.silent = true;
    silent = &ports.Server(3);
    silent->SetFaults(mute);
    ports.AddAbsentPort(405);

    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    const ScanRun run = Scan(ports, tables);
    const ScanResult &result = run.result;

    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(result.devices[0].port, 400u);
    EXPECT_EQ(result.devices[0].imei, QStringLiteral("356938035643809"));
    EXPECT_EQ(result.devices[0].model, QStringLiteral("Phone A"));
    EXPECT_EQ(result.devices[0].defaultSmsc, QStringLiteral("+447785016005"));
    EXPECT_EQ(result.devices[0].modeText, QStringLiteral("PDU Mode"));
    EXPECT_EQ(result.devices[0].supportedModes, QStringLiteral("PDU Mode & Text Mode"));
    EXPECT_EQ(result.devices[1].port, 404u);

    EXPECT_TRUE(ReasonFor(result, 401).contains(QStringLiteral("same phone as COM400"))) << ReasonFor(result, 401).toStdString();
    EXPECT_TRUE(ReasonFor(result, 402).contains(QStringLiteral("no SMS capability"))) << ReasonFor(result, 402).toStdString();
    EXPECT_EQ(ReasonFor(result, 403), QStringLiteral("no answer to \"AT\""));
    EXPECT_EQ(ReasonFor(result, 405), QStringLiteral("no such port"));
    EXPECT_FALSE(result.noPorts);

    // Every present port is in the port list with an unused custom entry;
    // details records and mode codes only for the listed devices.
    EXPECT_EQ(tables.PortList(), (std::vector<unsigned>{400, 401, 402, 403, 404}));
    EXPECT_EQ(tables.CustomEntries().size(), 5);
    EXPECT_EQ(tables.CustomEntries().front(), QStringLiteral("COM400||||N"));
    ASSERT_EQ(tables.DetailsRecords().size(), 2);
    EXPECT_TRUE(tables.DetailsRecords()[0].startsWith(QStringLiteral("COM400||COM Port :COM400\nCom Port Details :")));
    EXPECT_EQ(tables.DetailOf(QStringLiteral("COM404"), QStringLiteral("Model :")), QStringLiteral("Phone B"));
    EXPECT_EQ(tables.ModeList(), (std::vector<unsigned>{kModePdu, kModePdu}));
    EXPECT_EQ(run.progress, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(tables.QueryChannel().IsOpen());
}

TEST(DeviceScanTest, ModesFollowWhatTheDeviceSupports)
{
    sim::SimProfile pduOnly = Phone("PDU Only", "333333333333333");
    pduOnly.textMode = false;
    sim::SimProfile textOnly = Phone("Text Only", "444444444444444");
    textOnly.pduMode = false;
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
    EXPECT_EQ(tables.ModeList(), (std::vector<unsigned>{kModePdu, kModeText}));
}

TEST(DeviceScanTest, NoPortAtAllAndAStopBeforeTheFirstPort)
{
    CSimPorts ports({Phone("Phone A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), nullptr);
    const ScanResult none = Scan(ports, tables, std::vector<unsigned>{}).result;
    EXPECT_TRUE(none.noPorts);
    EXPECT_TRUE(none.devices.empty());

    ScanRequest request;
    request.sysRoot = request.devRoot = ports.EmptySysRoot();
    request.onlyPorts = ports.Ports();
    const std::atomic<bool> stop{true};
    const ScanResult stopped =
        RunDeviceScan(tables, ports.Map(), ports.Opener(), test::TestPacing(), request, {}, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.devices.empty());
    EXPECT_EQ(ports.Server(0).Commands().size(), 0);
}

TEST(DeviceScanTest, ARefusedScanChangesNothingWhileSending)
{
    CSimPorts ports({Phone("Phone A", "356938035643809")});
    ASSERT_TRUE(ports.ok()) << ports.error().toStdString();
    std::atomic<bool> sending{false};
    CDeviceTables tables(&ports.Opener(), test::TestPacing(), &sending);
    Scan(ports, tables);
    ASSERT_EQ(tables.DetailsRecords().size(), 1);
    sending = true;
    Scan(ports, tables);
    EXPECT_EQ(tables.DetailsRecords().size(), 1);
    EXPECT_EQ(tables.PortList(), std::vector<unsigned>{400});
}

} // namespace
