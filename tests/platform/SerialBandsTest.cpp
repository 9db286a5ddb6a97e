// The COM numbers of the kernel's other serial devices, and the plain-words
// explanations of ports a user cannot use.

#include "platform/ComPortMap.h"
#include "platform/PortList.h"
#include "platform/SerialAccess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace velmo::platform;

namespace {

TEST(SerialBandsTest, OtherSerialDevicesHaveStableNumbersUpToCom512)
{
    // A default map, so every number below comes from the built-in bands.
    const CComPortMap map;
    // Each new band holds 48 numbers, for example ttyHS0 to ttyHS47 as COM321 to COM368, then
    // ttyAMA0 at 369. rfcomm31 at 320 closes the rfcomm band, which starts at rfcomm0 as COM289.
    const struct {
        unsigned port;
        const char *path;
    } cases[] = {
        {320, "/dev/rfcomm31"},  {321, "/dev/ttyHS0"},    {368, "/dev/ttyHS47"},  {369, "/dev/ttyAMA0"},
        {416, "/dev/ttyAMA47"},  {417, "/dev/ttyXRUSB0"}, {464, "/dev/ttyXRUSB47"}, {465, "/dev/ttyGS0"},
        {512, "/dev/ttyGS47"},
    };
    // Both directions are checked for each entry.
    for (const auto &c : cases) {
        EXPECT_EQ(map.DevicePathOf(c.port).value_or(QString()), QString::fromLatin1(c.path)) << c.port;
        EXPECT_EQ(map.PortOf(QString::fromLatin1(c.path)).value_or(0), c.port) << c.path;
    }
    // ttyGS48 is one past its 48-number band, and a name without a number matches no band.
    EXPECT_FALSE(map.PortOf(QStringLiteral("/dev/ttyGS48")));
    EXPECT_FALSE(map.PortOf(QStringLiteral("/dev/ttyAMA")));
    EXPECT_EQ(map.PortOf(QStringLiteral("/dev/ttyS3")).value_or(0), 4u); // the older bands are unchanged
    EXPECT_EQ(map.PortOf(QStringLiteral("/dev/ttyACM0")).value_or(0), 161u);
}

TEST(SerialBandsTest, ThePortListShowsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only a plain "device" folder is made per entry, with no links and no dev nodes, yet all four
    // are expected in the list.
    for (const char *name : {"ttyHS1", "ttyAMA0", "ttyXRUSB2", "ttyGS0"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sys/class/tty/%1/device").arg(QLatin1String(name)))));
    const std::vector<PortInfo> ports = ListSerialPorts(CComPortMap(), dir.filePath(QStringLiteral("sys")),
                                                        dir.filePath(QStringLiteral("dev")));
    ASSERT_EQ(ports.size(), 4u);
    // ttyHS1 is 321 + 1 = 322, and ttyXRUSB2 below is 417 + 2 = 419.
    EXPECT_EQ(ports[0].port, 322u);
    EXPECT_TRUE(ports[0].description.startsWith(QStringLiteral("High-Speed Serial Device (")));
    EXPECT_EQ(ports[1].port, 369u);
    EXPECT_EQ(ports[2].port, 419u);
    EXPECT_EQ(ports[3].port, 465u);
    EXPECT_TRUE(ports[3].description.startsWith(QStringLiteral("USB Gadget Serial Port (")));
}

// A fixed process list; KillTree does nothing.
class CProcesses : public CProcessControl {
public:
    std::vector<ProcessInfo> list;
    std::vector<ProcessInfo> List() const override { return list; }
    void KillTree(long) override {}
};

TEST(SerialAccessTest, PlainWordsForForbiddenPortsAndModemManager)
{
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A file made by this test is owned by the user's group, which must have a name.
    const QString group = OwningGroupOf(node);
    EXPECT_FALSE(group.isEmpty());
    const QString text = AccessDeniedExplanation(node);
    EXPECT_TRUE(text.contains(node)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("group \"%1\"").arg(group))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sudo adduser $USER %1").arg(group))) << text.toStdString();
    // A path that does not exist still yields the generic "permission denied" text.
    EXPECT_TRUE(AccessDeniedExplanation(dir.filePath(QStringLiteral("gone"))).contains(QStringLiteral("permission denied")));

    CProcesses processes;
    processes.list = {{1, 0, QStringLiteral("systemd")}, {2, 1, QStringLiteral("ModemManagerX")}};
    // Only an exact name counts, so ModemManagerX does not.
    EXPECT_FALSE(IsModemManagerRunning(processes));
    processes.list.push_back({3, 1, QStringLiteral("ModemManager")});
    EXPECT_TRUE(IsModemManagerRunning(processes));
    EXPECT_TRUE(ModemManagerAdvice().contains(QStringLiteral("systemctl stop ModemManager")));
}

} // namespace
