// The scan against a real modem, when VELMO_TEST_MODEM names its port
// ("COM33" or a device path); skipped otherwise.

#include "devices/DeviceScan.h"
#include "platform/PosixSerial.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

TEST(RealModemScanTest, TheNamedModemIsFound)
{
    const QString named = qEnvironmentVariable("VELMO_TEST_MODEM");
    // With the variable unset or empty, the test is skipped rather than failed.
    if (named.isEmpty())
        GTEST_SKIP() << "VELMO_TEST_MODEM names no port (set it to COM33 or /dev/ttyUSB0 to scan a real modem)";
    platform::CComPortMap map = platform::CComPortMap::FromEnvironment();
    // A COM-style name parses to a number. A device path does not, so it is mapped below to port
    // number 500.
    std::optional<unsigned> port = platform::CComPortMap::ParsePortName(named);
    if (!port) {
        port = 500;
        map.Map(*port, named);
    }
    const platform::CPosixSerialOpener opener(map);
    devices::CDeviceTables tables(&opener, modem::Pacing::Default(), nullptr);
    devices::ScanRequest request;
    // Only that one port is scanned.
    request.onlyPorts = std::vector<unsigned>{*port};
    const devices::ScanResult result = devices::RunDeviceScan(tables, map, opener, modem::Pacing::Default(), request);
    // On failure, the message shows the first skip reason, or "no port" when nothing was skipped.
    ASSERT_EQ(result.devices.size(), 1u) << (result.skipped.empty() ? std::string("no port")
                                                                       : result.skipped.front().reason.toStdString());
    EXPECT_FALSE(result.devices.front().modeText.isEmpty());
    // The scan also records the device it found in the tables.
    EXPECT_EQ(tables.Devices().size(), 1u);
}

} // namespace
