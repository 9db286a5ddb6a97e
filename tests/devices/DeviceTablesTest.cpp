// The device tables: one record per device, the texts made of it, and the
// writers.

#include "devices/DeviceTables.h"

#include <gtest/gtest.h>

using namespace velmo;
using velmo::devices::CDeviceTables;
using velmo::devices::DeviceSetting;
using velmo::devices::QuotaType;
using velmo::devices::ServiceCentreChoice;

namespace {

// Tables with no opener and test pacing; the optional flag is the one that makes the writers
// refuse while it is true.
CDeviceTables MakeTables(const std::atomic<bool> *sending = nullptr)
{
    return CDeviceTables(nullptr, modem::Pacing::ForTests(), sending);
}

// A record with model E173, both SMS modes and a default centre that can be overridden or left
// empty.
DeviceSetting Device(unsigned port, const char *description, const char *centre = "+447785016005")
{
    DeviceSetting device;
    device.port = port;
    device.description = QString::fromLatin1(description);
    device.report.model = QStringLiteral("E173");
    device.report.supportedModes = QStringLiteral("PDU Mode & Text Mode");
    device.report.serviceCentre = QString::fromLatin1(centre);
    return device;
}

TEST(DeviceTablesTest, TextsOfARecord)
{
    DeviceSetting device = Device(7, "Huawei Modem");
    // The report is cleared and only the model set again, so every other detail line comes out
    // empty.
    device.report = {};
    device.report.model = QStringLiteral("E173");
    // The record is the port name, "||", then one "label :value" line per report field in a fixed
    // order.
    EXPECT_EQ(device.DetailsRecordText(),
              QStringLiteral("COM7||COM Port :COM7\nCom Port Details :Huawei Modem\nManufacturer :\nModel :E173\n"
                             "Revision :\nSupported SMS Mode :\nBattery :\nDefault SMSC No. :\nOperator Code :\n"
                             "Signal Quality :\n"));
    // Before a scan fills in a port's description it shows just "(COMn)".
    EXPECT_EQ(CDeviceTables::ProvisionalDescription(3), QStringLiteral("(COM3)"));

    const struct {
        ServiceCentreChoice centre;
        const char *number;
        const char *entry;
    } entries[] = {
        {ServiceCentreChoice::DeviceOwn, "", "COM7||||N"},
        {ServiceCentreChoice::DeviceOwn, "+4411", "COM7||||N"}, // a number not in use is not shown
        {ServiceCentreChoice::Custom, "+447700900123", "COM7||+447700900123||Y"},
    };
    for (const auto &c : entries) {
        // Only the Custom choice puts the number and Y into the entry; DeviceOwn gives an empty
        // number and N.
        device.centre = c.centre;
        device.customCentre = QString::fromLatin1(c.number);
        EXPECT_EQ(device.CustomEntryText(), QString::fromLatin1(c.entry)) << c.entry;
    }

    const struct {
        QuotaType type;
        unsigned quota;
        bool ticked;
        const char *line;
    } quotas[] = {
        {QuotaType::Auto, 0, true, ";COM7;Huawei Modem;Auto;Auto;Y;\n"},
        {QuotaType::Manual, 3, true, ";COM7;Huawei Modem;Manual;3;Y;\n"},
        {QuotaType::Manual, 0, false, ";COM7;Huawei Modem;Manual;0;N;\n"},
    };
    // The line is ;port;description;type;quota;Y or N; with "Auto" written in place of the count
    // when the type is Auto.
    for (const auto &c : quotas) {
        device.quotaType = c.type;
        device.quota = c.quota;
        device.quotaTicked = c.ticked;
        EXPECT_EQ(sending::QuotaLineText(device.QuotaLine()), QString::fromLatin1(c.line)) << c.line;
    }
}

TEST(DeviceTablesTest, LookUpsByPort)
{
    auto tables = MakeTables();
    tables.AddDevice(Device(1, "First", "+111"));
    tables.AddDevice(Device(12, "Second", "+222"));
    // A device with an empty default centre.
    tables.AddDevice(Device(2, "Third", ""));

    const struct {
        unsigned port;
        const char *centre;
    } cases[] = {{1, "+111"}, {12, "+222"}, {2, ""}, {3, ""}};
    // Port 3 has no device and gives an empty centre, the same as the device with no centre.
    for (const auto &c : cases)
        EXPECT_EQ(tables.DefaultServiceCentreOf(c.port), QString::fromLatin1(c.centre)) << c.port;
    // DefaultServiceCentres hands back a lookup that can be called with a port.
    EXPECT_EQ(tables.DefaultServiceCentres()(12), QStringLiteral("+222"));
    // COM1 is not COM12.
    ASSERT_TRUE(tables.DeviceOn(1).has_value());
    EXPECT_EQ(tables.DeviceOn(1)->description, QStringLiteral("First"));
    EXPECT_FALSE(tables.DeviceOn(4).has_value());

    // A second record of a port replaces the first.
    tables.AddDevice(Device(12, "Second again"));
    EXPECT_EQ(tables.Devices().size(), 3u);
    EXPECT_EQ(tables.DeviceOn(12)->description, QStringLiteral("Second again"));
}

TEST(DeviceTablesTest, CustomCentreOfAPort)
{
    auto tables = MakeTables();
    tables.AddDevice(Device(5, "A"));
    tables.AddDevice(Device(50, "B"));
    // Prefilled with "stale" to show that a false result also clears the out parameter.
    QString number = QStringLiteral("stale");
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QString());

    ASSERT_TRUE(tables.UseCustomCentre(5, QStringLiteral("+4411")));
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QStringLiteral("+4411"));
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM50"), number)); // another port
    EXPECT_EQ(tables.DeviceOn(5)->CustomEntryText(), QStringLiteral("COM5||+4411||Y"));

    ASSERT_TRUE(tables.UseOwnCentre(5));
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(tables.DeviceOn(5)->CustomEntryText(), QStringLiteral("COM5||||N"));

    EXPECT_FALSE(tables.UseCustomCentre(6, QStringLiteral("+44"))) << "no device on COM6";

    tables.UseCustomCentre(50, QStringLiteral("+4422"));
    // BeginScan empties the device list and forgets saved custom numbers, so a device added again
    // afterwards has none.
    tables.BeginScan();
    EXPECT_TRUE(tables.Devices().empty());
    tables.AddDevice(Device(50, "B"));
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM50"), number)); // a new scan forgets saved numbers
}

TEST(DeviceTablesTest, SelectionGivesTheSelectorItsModesAndQuotas)
{
    auto tables = MakeTables();
    for (unsigned port : {5u, 6u, 7u})
        tables.AddDevice(Device(port, "Phone"));
    tables.SetMode(6, devices::kModeText);
    // Set true so the next selection can be seen to clear it.
    tables.SetQuotaAssigned(true);

    ASSERT_TRUE(tables.SelectDevices({5, 6}));
    EXPECT_FALSE(tables.QuotaAssigned()) << "a new selection is not an assigned quota";
    // One mode code per selected device in selection order, plus kModeNone because more than one
    // device is selected.
    EXPECT_EQ(tables.ModeList(), (std::vector<unsigned>{devices::kModePdu, devices::kModeText, devices::kModeNone}));
    ASSERT_EQ(tables.SelectedDevices().size(), 2u);
    EXPECT_EQ(tables.SelectedDevices()[1].port, 6u);

    // Port 6 gets a manual quota of 4, unticked; port 5 keeps Auto.
    tables.SetQuota(6, QuotaType::Manual, 4, false);
    QStringList lines;
    for (const sending::QuotaLine &line : tables.QuotaLines())
        lines << sending::QuotaLineText(line);
    EXPECT_EQ(lines, (QStringList{";COM5;Phone;Auto;Auto;Y;\n", ";COM6;Phone;Manual;4;N;\n"}));

    // One device: no "All Device" entry; selecting again starts every quota afresh.
    tables.SelectDevices({7});
    EXPECT_EQ(tables.ModeList(), std::vector<unsigned>{devices::kModePdu});
    EXPECT_EQ(tables.DeviceOn(6)->quotaType, QuotaType::Auto);
    // An empty selection leaves no modes and no quota lines.
    tables.SelectDevices({});
    EXPECT_TRUE(tables.ModeList().empty());
    EXPECT_TRUE(tables.QuotaLines().isEmpty());
}

TEST(DeviceTablesTest, SettingsComeBackWhole)
{
    auto tables = MakeTables();
    // Port 9 still carries only its provisional description.
    tables.SetScannedPorts({{5, QStringLiteral("A")}, {9, QStringLiteral("(COM9)")}});
    tables.AddDevice(Device(5, "A"));
    tables.UseCustomCentre(5, QStringLiteral("+4411"));
    tables.SetMode(5, devices::kModeText);
    tables.SelectDevices({5});
    tables.SetQuota(5, QuotaType::Manual, 3, true);
    tables.SetQuotaAssigned(true);
    tables.SetCurrentDevice(QStringLiteral("A"), 5);
    // A snapshot of everything set above.
    const devices::DeviceSettings before = tables.Settings();

    // What a cancelled wizard does meanwhile: a new scan with other devices.
    tables.BeginScan();
    tables.AddDevice(Device(6, "B"));
    tables.SelectDevices({6});

    // Restoring brings back the devices, scanned ports, flags, current device, custom numbers, and
    // the selection with its modes and quotas.
    ASSERT_TRUE(tables.RestoreSettings(before));
    EXPECT_EQ(tables.Devices(), before.devices);
    EXPECT_EQ(tables.ScannedPorts(), before.ports);
    EXPECT_TRUE(tables.QuotaAssigned());
    EXPECT_EQ(tables.CurrentDevicePort(), 5u);
    QString number;
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QStringLiteral("+4411"));
    EXPECT_EQ(tables.ModeList(), std::vector<unsigned>{devices::kModeText});
    EXPECT_EQ(sending::QuotaLineText(tables.QuotaLines().value(0)), QStringLiteral(";COM5;A;Manual;3;Y;\n"));
}

TEST(DeviceTablesTest, WritersRefuseWhileSending)
{
    std::atomic<bool> sending{false};
    // The tables read this flag; while it is true every writer returns false and changes nothing.
    auto tables = MakeTables(&sending);
    tables.AddDevice(Device(5, "A"));
    tables.UseCustomCentre(5, QStringLiteral("+44"));
    tables.SelectDevices({5});
    tables.SetQuotaAssigned(true);
    const devices::DeviceSettings before = tables.Settings();

    sending = true;
    EXPECT_FALSE(tables.BeginScan());
    EXPECT_FALSE(tables.AddDevice(Device(6, "B")));
    EXPECT_FALSE(tables.UseCustomCentre(5, QStringLiteral("+99")));
    EXPECT_FALSE(tables.UseOwnCentre(5));
    EXPECT_FALSE(tables.SetMode(5, devices::kModeText));
    EXPECT_FALSE(tables.SelectDevices({}));
    EXPECT_FALSE(tables.SetQuota(5, QuotaType::Manual, 3, true));
    EXPECT_FALSE(tables.SetQuotaAssigned(false));
    // Restoring is a writer too and is refused the same way.
    EXPECT_FALSE(tables.RestoreSettings({}));
    // Readers still work and nothing changed.
    EXPECT_EQ(tables.Devices(), before.devices);
    EXPECT_TRUE(tables.QuotaAssigned());
    QString number;
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QStringLiteral("+44"));

    sending = false;
    // Once the flag is cleared the writers work again.
    EXPECT_TRUE(tables.SetQuota(5, QuotaType::Manual, 3, true));
}

} // namespace
