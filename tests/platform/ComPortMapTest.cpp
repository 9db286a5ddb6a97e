/*
 * Exercises CComPortMap, which translates both ways between COM port numbers and Unix device
 * paths. By default, fixed bands of numbers map onto device families. Explicit entries come from
 * text or from the VELMO_COM_MAP variable, override the bands, and are matched through symbolic
 * links. Port names are parsed as "COMn" in any letter case for 1 to 512.
 */
#include "platform/ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using velmo::platform::CComPortMap;

namespace {

TEST(ComPortMap, BandsMapEdgesOfEachRange)
{
    struct SCase {
        unsigned port;
        const char *path; // nullptr: no node
    };
    // The cases are the first and last port of each band: 1–32 map to ttyS0–31, 33–160 to
    // ttyUSB0–127 (160 = 33 + 127), 161–288 to ttyACM0–127, 289–320 to rfcomm0–31, 321 to ttyHS0,
    // and 512 to ttyGS47. Ports 0 and 513 map to nothing.
    const SCase cases[] = {
        {0, nullptr},
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {160, "/dev/ttyUSB127"},
        {161, "/dev/ttyACM0"},
        {288, "/dev/ttyACM127"},
        {289, "/dev/rfcomm0"},
        {320, "/dev/rfcomm31"},
        {321, "/dev/ttyHS0"},
        {512, "/dev/ttyGS47"},
        {513, nullptr},
    };
    const CComPortMap map;
    for (const SCase &c : cases) {
        const auto path = map.DevicePathOf(c.port);
        if (!c.path) {
            EXPECT_FALSE(path.has_value()) << "COM" << c.port;
            continue;
        }
        ASSERT_TRUE(path.has_value()) << "COM" << c.port;
        EXPECT_EQ(*path, QString::fromLatin1(c.path));
        // and back again
        EXPECT_EQ(map.PortOf(QString::fromLatin1(c.path)), std::optional<unsigned>(c.port)) << c.path;
    }
}

TEST(ComPortMap, PortOfRejectsNodesOutsideTheBands)
{
    const CComPortMap map;
    // These are rejected: one past each band's end, a leading zero, no number, a sign, a non-digit
    // suffix, and unrelated nodes.
    for (const char *path : {"/dev/ttyS32", "/dev/ttyUSB128", "/dev/ttyACM128", "/dev/rfcomm32", "/dev/ttyS01",
                             "/dev/ttyS", "/dev/ttyS-1", "/dev/tty0", "/dev/pts/3", "/dev/ttySx"})
        EXPECT_FALSE(map.PortOf(QString::fromLatin1(path)).has_value()) << path;
}

TEST(ComPortMap, ParsePortName)
{
    struct SCase {
        const char *name;
        std::optional<unsigned> port;
    };
    // Letter case is ignored, but zero, 513, missing digits, a sign, trailing characters, a space,
    // other prefixes and the empty string give nothing.
    const SCase cases[] = {
        {"COM7", 7u},     {"com12", 12u},  {"Com1", 1u},    {"COM512", 512u}, {"COM0", std::nullopt},
        {"COM513", std::nullopt}, {"COM", std::nullopt}, {"COM-1", std::nullopt}, {"COM1x", std::nullopt},
        {"LPT1", std::nullopt},   {"7", std::nullopt},   {"", std::nullopt},     {"COM 7", std::nullopt},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(CComPortMap::ParsePortName(QString::fromLatin1(c.name)), c.port) << c.name;
    // PortName writes the prefix in upper case.
    EXPECT_EQ(CComPortMap::PortName(42), QStringLiteral("COM42"));
}

TEST(ComPortMap, FromTextReadsEntriesAndReportsBadOnes)
{
    QString errors;
    // Entries are split on ';' and on line ends, spaces around the name and the path are trimmed,
    // and the empty pieces from ";;" are ignored. Four bad entries produce three newlines, so the
    // errors are joined with newlines and have no trailing one.
    const CComPortMap map = CComPortMap::FromText(
        QStringLiteral("COM400=/dev/pts/7;com401 = /tmp/vmodem1 \n  COM5=/tmp/five\r\n"
                       "COM0=/x;COM600=/y;nonsense;COM9=;;"),
        &errors);
    const std::map<unsigned, QString> expected{
        {5, QStringLiteral("/tmp/five")},
        {400, QStringLiteral("/dev/pts/7")},
        {401, QStringLiteral("/tmp/vmodem1")},
    };
    EXPECT_EQ(map.Explicit(), expected);
    for (const char *bad : {"COM0=/x", "COM600=/y", "nonsense", "COM9="})
        EXPECT_TRUE(errors.contains(QLatin1String(bad))) << bad << " missing from: " << errors.toStdString();
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 3) << errors.toStdString();

    QString none;
    // Text with only good entries leaves the error text empty.
    CComPortMap::FromText(QStringLiteral("COM1=/a"), &none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ComPortMap, ExplicitEntriesOverrideBands)
{
    CComPortMap map = CComPortMap::FromText(QStringLiteral("COM1=/tmp/sim;COM400=/dev/pts/7"));
    EXPECT_EQ(map.DevicePathOf(1), QStringLiteral("/tmp/sim"));
    EXPECT_EQ(map.DevicePathOf(400), QStringLiteral("/dev/pts/7"));
    // A port without an explicit entry still falls back to its band.
    EXPECT_EQ(map.DevicePathOf(2), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(map.PortOf(QStringLiteral("/tmp/sim")), 1u);
    EXPECT_EQ(map.PortOf(QStringLiteral("/dev/pts/7")), 400u);
    // The band node whose number was taken still reports its band port.
    EXPECT_EQ(map.PortOf(QStringLiteral("/dev/ttyS0")), 1u);
    // Map ignores ports outside 1–512, so only the two parsed entries remain.
    map.Map(0, QStringLiteral("/nope"));
    map.Map(513, QStringLiteral("/nope"));
    EXPECT_EQ(map.Explicit().size(), 2u);
}

TEST(ComPortMap, PortOfFollowsLinksToMappedNodes)
{
    // A real file and a real symbolic link are needed because PortOf resolves the links on disk.
    // It matches either way round, whether the link or the node was mapped, and an unrelated path
    // gives nothing.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("vmodem"));
    const QString link = dir.filePath(QStringLiteral("by-id-link"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(node, link));

    const CComPortMap viaNode = CComPortMap::FromText(QStringLiteral("COM450=") + node);
    EXPECT_EQ(viaNode.PortOf(link), 450u);
    const CComPortMap viaLink = CComPortMap::FromText(QStringLiteral("COM451=") + link);
    EXPECT_EQ(viaLink.PortOf(node), 451u);
    EXPECT_FALSE(viaLink.PortOf(dir.filePath(QStringLiteral("other"))).has_value());
}

TEST(ComPortMap, FromEnvironmentReadsVelmoComMap)
{
    // The previous value is saved and put back right after FromEnvironment, before any check runs,
    // so a failing check never leaves the variable changed for later tests.
    const char *old = std::getenv("VELMO_COM_MAP");
    const std::string saved = old ? old : "";
    ::setenv("VELMO_COM_MAP", "COM300=/tmp/a;COM301=/tmp/b", 1);
    const CComPortMap map = CComPortMap::FromEnvironment();
    if (old)
        ::setenv("VELMO_COM_MAP", saved.c_str(), 1);
    else
        ::unsetenv("VELMO_COM_MAP");
    EXPECT_EQ(map.DevicePathOf(300), QStringLiteral("/tmp/a"));
    EXPECT_EQ(map.DevicePathOf(301), QStringLiteral("/tmp/b"));
}

} // namespace
