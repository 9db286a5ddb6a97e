/*
 * Tests ListSerialPorts against a small sysfs and /dev tree built in a temporary directory. SetUp
 * lays out class/tty entries that link into devices/, with "device" links to parents, USB name
 * files, a by-id link and several entries that are not ports. Each test passes the two roots and a
 * CComPortMap and checks the COM numbers, device paths and descriptions it gets back. The expected
 * lists run in ascending COM number, and explicit map entries are checked both as additions and as
 * replacements for sysfs ports.
 */
#include "platform/PortList.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo::platform;
using velmo::test::WriteAll;

namespace {

// A small sysfs and /dev, laid out the way the kernel does it: class/tty
// entries are links into devices/, and "device" points at the parent device.
class PortList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything below lives under this directory, so a failed creation must stop the test
        // before any path is built.
        ASSERT_TRUE(m_dir.isValid());
        m_sys = m_dir.filePath(QStringLiteral("sys"));
        m_dev = m_dir.filePath(QStringLiteral("dev"));
        ASSERT_TRUE(QDir().mkpath(m_sys + QStringLiteral("/class/tty")));
        ASSERT_TRUE(QDir().mkpath(m_dev + QStringLiteral("/serial/by-id")));

        // USB modem: the names sit on the USB device, two levels above the tty.
        const QString usb = QStringLiteral("devices/pci0000:00/usb1/1-2");
        // The trailing newlines are part of the fixture; the expected description has none, so the
        // listing must trim them.
        File(usb + QStringLiteral("/manufacturer"), "Huawei Technologies\n");
        File(usb + QStringLiteral("/product"), "HUAWEI Mobile\n");
        // The tty's own device folder is 1-2:1.0/ttyUSB0, so the names in 1-2 are found two levels
        // up from it.
        Tty(QStringLiteral("ttyUSB0"), usb + QStringLiteral("/1-2:1.0/ttyUSB0"));
        // Only ttyUSB0 gets a node in dev, as the by-id link target; ttyS0, ttyACM0 and rfcomm0
        // are still expected in the list without one.
        Node(QStringLiteral("ttyUSB0"));
        // The relative target resolves from dev/serial/by-id to dev/ttyUSB0, and the link's name
        // is expected to be appended to the description.
        ASSERT_TRUE(QFile::link(QStringLiteral("../../ttyUSB0"),
                                m_dev + QStringLiteral("/serial/by-id/usb-HUAWEI_Mobile-if00-port0")));

        // A board serial port of known type, and one the 8250 driver made up.
        Tty(QStringLiteral("ttyS0"), QStringLiteral("devices/pnp0/00:04"));
        // ttyS0 with a nonzero type is expected as COM1, while ttyS1 with type 0 is expected to be
        // left out.
        File(QStringLiteral("class/tty/ttyS0/type"), "4\n");
        Tty(QStringLiteral("ttyS1"), QStringLiteral("devices/platform/serial8250"));
        File(QStringLiteral("class/tty/ttyS1/type"), "0\n");

        // A CDC-ACM device that names nothing, and a Bluetooth link.
        Tty(QStringLiteral("ttyACM0"), QStringLiteral("devices/pci0000:00/usb2/2-1/2-1:1.0"));
        Tty(QStringLiteral("rfcomm0"), QStringLiteral("devices/virtual/bt/hci0"));

        // Not serial ports: virtual ttys without a device, and numbers past a band.
        ASSERT_TRUE(QDir().mkpath(m_sys + QStringLiteral("/class/tty/ttyS5")));
        ASSERT_TRUE(QDir().mkpath(m_sys + QStringLiteral("/class/tty/tty0")));
        // ttyUSB0 is COM33 and ttyACM0 COM161, so the ttyUSB band holds 128 numbers and ttyUSB128
        // falls outside it.
        Tty(QStringLiteral("ttyUSB128"), QStringLiteral("devices/pci0000:00/usb3/3-1/3-1:1.0/ttyUSB128"));
        // It has a device link but its name matches no band, so it is not listed.
        Tty(QStringLiteral("ttyprintk"), QStringLiteral("devices/virtual/printk"));
    }

    void File(const QString &relative, const QByteArray &bytes)
    {
        // Paths are relative to the sys root; the parent folders are created first because
        // WriteAll is handed a full file path.
        const QString path = m_sys + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(WriteAll(path, bytes));
    }

    // devices/<parent>/tty/<name> with device -> parent, and class/tty/<name> -> it.
    void Tty(const QString &name, const QString &parent)
    {
        const QString parentPath = m_sys + QLatin1Char('/') + parent;
        const QString ttyPath = parentPath + QStringLiteral("/tty/") + name;
        ASSERT_TRUE(QDir().mkpath(ttyPath));
        // The relative "../.." from ttyPath/device resolves back to parentPath, as the kernel's
        // device link does.
        ASSERT_TRUE(QFile::link(QStringLiteral("../.."), ttyPath + QStringLiteral("/device")));
        // The class entry is an absolute link to the tty folder.
        ASSERT_TRUE(QFile::link(ttyPath, m_sys + QStringLiteral("/class/tty/") + name));
    }

    // An empty regular file serves as the device node.
    void Node(const QString &name) { ASSERT_TRUE(WriteAll(m_dev + QLatin1Char('/') + name, {})); }

    QTemporaryDir m_dir;
    QString m_sys;
    QString m_dev;
};

TEST_F(PortList, ListsRealPortsWithDescriptions)
{
    // A default map has no explicit entries, so every result comes from sysfs.
    const std::vector<PortInfo> ports = ListSerialPorts(CComPortMap(), m_sys, m_dev);

    struct SExpected {
        unsigned port;
        QString path;
        QString description;
    };
    // ttyS0 maps to COM1 (ttyS n is COM n+1). A USB port with names gets "manufacturer product
    // (node, by-id name)", a nameless ACM port a generic USB text, and rfcomm a Bluetooth text.
    const std::vector<SExpected> expected{
        {1, m_dev + QStringLiteral("/ttyS0"), QStringLiteral("Serial Port (%1/ttyS0)").arg(m_dev)},
        {33, m_dev + QStringLiteral("/ttyUSB0"),
         QStringLiteral("Huawei Technologies HUAWEI Mobile (%1/ttyUSB0, usb-HUAWEI_Mobile-if00-port0)").arg(m_dev)},
        {161, m_dev + QStringLiteral("/ttyACM0"), QStringLiteral("USB Serial Device (%1/ttyACM0)").arg(m_dev)},
        {289, m_dev + QStringLiteral("/rfcomm0"), QStringLiteral("Bluetooth Serial Port (%1/rfcomm0)").arg(m_dev)},
    };
    // Stops before indexing when the sizes differ.
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ports[i].port, expected[i].port);
        EXPECT_EQ(ports[i].devicePath, expected[i].path);
        EXPECT_EQ(ports[i].description, expected[i].description);
    }
}

TEST_F(PortList, ProductAloneNamesTheDevice)
{
    // With the manufacturer file gone, the product alone must start the description.
    ASSERT_TRUE(QFile::remove(m_sys + QStringLiteral("/devices/pci0000:00/usb1/1-2/manufacturer")));
    const std::vector<PortInfo> ports = ListSerialPorts(CComPortMap(), m_sys, m_dev);
    // In ascending order, ttyUSB0 (COM33) is the second entry.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_TRUE(ports[1].description.startsWith(QStringLiteral("HUAWEI Mobile (")))
        << ports[1].description.toStdString();
}

TEST_F(PortList, ExplicitEntriesJoinAndReplace)
{
    // An empty file outside sysfs, standing for a virtual modem node.
    const QString sim = m_dir.filePath(QStringLiteral("vmodem"));
    ASSERT_TRUE(WriteAll(sim, {}));
    const QString link = m_dir.filePath(QStringLiteral("modem-link"));
    ASSERT_TRUE(QFile::link(m_dev + QStringLiteral("/ttyUSB0"), link));

    CComPortMap map;
    // Replaces the sysfs ttyACM0 at COM161, so entry 1 points at sim.
    map.Map(161, sim);                                     // takes the ACM band number
    // The link resolves to dev/ttyUSB0, so that node is listed once under 400 and COM33
    // disappears.
    map.Map(400, link);                                    // leads to a band node: listed as 400 only
    map.Map(401, sim);                                     // a second number for one node: listed once
    // The target does not exist, so 402 is dropped.
    map.Map(402, m_dir.filePath(QStringLiteral("gone"))); // nothing there: not listed
    const std::vector<PortInfo> ports = ListSerialPorts(map, m_sys, m_dev);

    std::vector<unsigned> numbers;
    for (const PortInfo &p : ports)
        numbers.push_back(p.port);
    // 33 is gone because of the link at 400; 401 is absent because sim is already listed as 161.
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 161, 289, 400}));
    ASSERT_EQ(ports.size(), 4u);

    EXPECT_EQ(ports[1].devicePath, sim);
    // A mapped node with no sysfs entry gets the plain "Mapped Serial Port" text.
    EXPECT_EQ(ports[1].description, QStringLiteral("Mapped Serial Port (%1)").arg(sim));
    // The path stays the link as mapped, while the description comes from the sysfs entry of its
    // target.
    EXPECT_EQ(ports[3].devicePath, link);
    EXPECT_TRUE(ports[3].description.startsWith(QStringLiteral("Huawei Technologies HUAWEI Mobile")))
        << ports[3].description.toStdString();
}

// Neither root exists, so only map entries whose files exist can appear.
TEST(PortListEmpty, NoSysfsGivesOnlyExistingMappedNodes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sim = dir.filePath(QStringLiteral("sim"));
    ASSERT_TRUE(WriteAll(sim, {}));
    CComPortMap map;
    map.Map(450, sim);
    const std::vector<PortInfo> ports =
        ListSerialPorts(map, dir.filePath(QStringLiteral("nosys")), dir.filePath(QStringLiteral("nodev")));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].port, 450u);
}

} // namespace
