// The device tables: their text forms and look-ups.

#include "devices/DeviceTables.h"

#include <gtest/gtest.h>

using namespace velmo;
using velmo::devices::CDeviceTables;

namespace {

CDeviceTables MakeTables(const std::atomic<bool> *sending = nullptr)
{
    return CDeviceTables(nullptr, modem::Pacing::ForTests(), sending);
}

TEST(DeviceTablesTest, RecordsAndLinesHaveTheirFixedForms)
{
    EXPECT_EQ(CDeviceTables::DetailsRecordText(7, QStringLiteral("Huawei Modem"), QStringLiteral("Model : E173\n")),
              QStringLiteral("COM7||COM Port :COM7\nCom Port Details :Huawei Modem\nModel : E173\n"));
    EXPECT_EQ(CDeviceTables::QuotaLine(12, QStringLiteral("Nokia")), QStringLiteral(";COM12;Nokia;Auto;Auto;Y;\n"));
    EXPECT_EQ(CDeviceTables::ProvisionalDescription(3), QStringLiteral("(COM3)"));

    auto tables = MakeTables();
    tables.AddScannedPort(3, QStringLiteral("(COM3)"), QString());
    EXPECT_EQ(tables.CustomEntries(), QStringList{QStringLiteral("COM3||||N")});
    EXPECT_EQ(tables.PortList(), std::vector<unsigned>{3});
    EXPECT_EQ(tables.DescriptionList(), QStringList{QStringLiteral("(COM3)")});
}

TEST(DeviceTablesTest, DetailLookup)
{
    auto tables = MakeTables();
    tables.AddScannedPort(1, QStringLiteral("First"), QStringLiteral("Default SMSC No. :  +111  \nModel : A\n"));
    tables.AddScannedPort(12, QStringLiteral("Second"),
                          QStringLiteral("Model : B||Default SMSC No. : +222\nDefault SMSC No. : +333\n"));
    tables.AddScannedPort(2, QStringLiteral("Third"), QStringLiteral("Battery : 80%"));

    const struct {
        const char *port;
        const char *key;
        const char *value;
    } cases[] = {
        {"COM1", "Default SMSC No. :", "+111"},  // spaces trimmed
        {"COM12", "Default SMSC No. :", "+222"}, // "||" is a line break; the first occurrence wins
        {"COM12", "Model :", "B"},
        {"COM1", "COM Port :", "COM1"},
        {"COM2", "Battery :", "80%"},          // last line without a line break
        {"COM1", "Operator Code :", ""},       // absent key
        {"COM3", "Model :", ""},               // no record for the port
        {"COM1", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tables.DetailOf(QString::fromLatin1(c.port), QString::fromLatin1(c.key)), QString::fromLatin1(c.value))
            << c.port << " " << c.key;

    // COM1 must not match the record of COM12.
    EXPECT_TRUE(tables.FindDetailsRecord(QStringLiteral("COM1"))->contains(QStringLiteral("First")));
    EXPECT_FALSE(tables.FindDetailsRecord(QStringLiteral("COM4")).has_value());
}

TEST(DeviceTablesTest, CustomNumberLookup)
{
    const struct {
        const char *entry;
        bool found;
        const char *number;
    } cases[] = {
        {"COM5||||N", false, ""},
        {"COM5||+447700900123||Y", true, "+447700900123"},
        {"COM5||+447700900123||N", false, ""},
        {"COM5||||Y", true, ""},
        {"COM50||+4477||Y", false, ""}, // another port
    };
    for (const auto &c : cases) {
        auto tables = MakeTables();
        const QString entry = QString::fromLatin1(c.entry);
        const QStringList parts = entry.split(QStringLiteral("||"));
        tables.AppendCustomEntry(parts[0], parts[1], parts[2] == QLatin1String("Y"));
        ASSERT_EQ(tables.CustomEntries(), QStringList{entry});
        QString number = QStringLiteral("stale");
        EXPECT_EQ(tables.CustomNumberOf(QStringLiteral("COM5"), number), c.found) << c.entry;
        EXPECT_EQ(number, QString::fromLatin1(c.number)) << c.entry;
    }
}

TEST(DeviceTablesTest, SaveResetAndANewScan)
{
    auto tables = MakeTables();
    tables.AddScannedPort(5, QStringLiteral("A"), QString());
    tables.AddScannedPort(6, QStringLiteral("B"), QString());
    ASSERT_TRUE(tables.SaveCustomNumber(QStringLiteral("COM5"), QStringLiteral("+4411")));
    EXPECT_EQ(tables.CustomEntries(), (QStringList{"COM6||||N", "COM5||+4411||Y"}));
    QString number;
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QStringLiteral("+4411"));

    tables.ResetCustomNumber(QStringLiteral("COM5"));
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM5"), number));

    tables.SaveCustomNumber(QStringLiteral("COM6"), QStringLiteral("+4422"));
    tables.BeginScan();
    tables.AddScannedPort(6, QStringLiteral("B"), QString());
    EXPECT_FALSE(tables.CustomNumberOf(QStringLiteral("COM6"), number)); // a new scan forgets saved numbers
    EXPECT_EQ(tables.CustomEntries(), QStringList{QStringLiteral("COM6||||N")});
}

TEST(DeviceTablesTest, ModesByPosition)
{
    auto tables = MakeTables();
    tables.AppendMode(devices::kModePdu);
    tables.AppendMode(devices::kModeText);
    tables.AppendMode(devices::kModeNone);
    EXPECT_EQ(tables.ModeAt(0), 1u);
    EXPECT_EQ(tables.ModeAt(1), 2u);
    EXPECT_EQ(tables.ModeAt(2), 0u);
    EXPECT_EQ(tables.ModeAt(3), 0u);
    EXPECT_EQ(tables.ModeAt(-1), 0u);
    EXPECT_TRUE(tables.SetModeAt(1, devices::kModePdu));
    EXPECT_FALSE(tables.SetModeAt(3, devices::kModePdu));
    EXPECT_EQ(tables.ModeAt(1), 1u);
}

TEST(DeviceTablesTest, WritersRefuseWhileSending)
{
    std::atomic<bool> sending{false};
    auto tables = MakeTables(&sending);
    tables.AddScannedPort(5, QStringLiteral("A"), QString());
    tables.SaveCustomNumber(QStringLiteral("COM5"), QStringLiteral("+44"));
    tables.AppendMode(devices::kModePdu);
    tables.SetQuotaAssigned(true);

    sending = true;
    EXPECT_FALSE(tables.BeginScan());
    EXPECT_FALSE(tables.SaveCustomNumber(QStringLiteral("COM5"), QStringLiteral("+99")));
    EXPECT_FALSE(tables.ResetCustomNumber(QStringLiteral("COM5")));
    EXPECT_FALSE(tables.SetModeAt(0, devices::kModeText));
    EXPECT_FALSE(tables.SetQuotaAssignment(QStringLiteral(";COM5;A;Auto;Auto;Y;\n"), 1));
    EXPECT_FALSE(tables.SetQuotaAssigned(false));
    EXPECT_TRUE(tables.QuotaAssigned());
    // Readers still work and nothing changed.
    QString number;
    EXPECT_TRUE(tables.CustomNumberOf(QStringLiteral("COM5"), number));
    EXPECT_EQ(number, QStringLiteral("+44"));
    EXPECT_EQ(tables.ModeAt(0), 1u);
    EXPECT_EQ(tables.PortList().size(), 1u);

    sending = false;
    EXPECT_TRUE(tables.SetQuotaAssignment(QStringLiteral(";COM5;A;Auto;Auto;Y;\n"), 1));
    EXPECT_EQ(tables.QuotaDeviceCount(), 1u);
    // A new assignment (devices selected again) is not a confirmed one.
    EXPECT_FALSE(tables.QuotaAssigned());
}

} // namespace
