// Reading a phone's phonebooks.

#include "modem/CSMSException.h"
#include "modem/Phonebook.h"
#include "support/ScriptedDevice.h"
#include "support/SimLine.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

using namespace velmo;
using namespace velmo::modem;

namespace {

struct Read {
    QStringList rows;
    QString error;
    QByteArray written;
};

Read ReadWith(QList<QList<QByteArray>> replies)
{
    test::CScriptedOpener opener;
    opener.line->replies = std::move(replies);
    CSMSSerialPort port(&opener, Pacing::ForTests(60));
    port.Open(60, 1);
    Read result;
    try {
        ReadPhonebook(port, [&result](const QString &number, const QString &name) {
            result.rows << number + QLatin1Char('|') + name;
        });
    } catch (const CSMSException &error) {
        result.error = ErrorTextOf(error);
    }
    result.written = opener.line->written;
    return result;
}

const QByteArray kOk = "\r\nOK\r\n";

TEST(PhonebookTest, ReadsUsedEntriesOfSimAndPhoneInTheModemsOrder)
{
    const Read read = ReadWith({
        {kOk},                                                        // AT
        {"\r\n+CPBS: (\"SM\",\"FD\",\"ME\")\r\n\r\nOK\r\n"},          // AT+CPBS=?
        {kOk},                                                        // AT+CPBS="SM"
        {"\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n"},                   // AT+CPBS?
        {"\r\n+CPBR: 1,\"+447700900001\",145,\"Alice\"\r\n\r\nOK\r\n"},
        {"\r\n+CPBR: 2,\"07700900002\",129,\"Bob\"\r\n\r\nOK\r\n"},
        {kOk},                                                        // index 3: empty (entry is at 7)
        {kOk},                                                        // AT+CPBS="ME"
        {"\r\n+CPBS: \"ME\",1,100\r\n\r\nOK\r\n"},
        // A UCS2 name: the type's digits appear twice (inside the hex name too).
        {"\r\n+CPBR: 1,\"+4412\",145,\"01450069006E0061\"\r\n\r\nOK\r\n"},
    });
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.rows, (QStringList{"+447700900001|Alice", "07700900002|Bob",
                                      "+4412|Ņina"}));
    EXPECT_EQ(read.written, QByteArray("AT\rAT+CPBS=?\rAT+CPBS=\"SM\"\rAT+CPBS?\rAT+CPBR=1\rAT+CPBR=2\rAT+CPBR=3\r"
                                       "AT+CPBS=\"ME\"\rAT+CPBS?\rAT+CPBR=1\r"));
}

TEST(PhonebookTest, RefusalsAndSkips)
{
    EXPECT_EQ(ReadWith({{}}).error, QStringLiteral("Failed to receive a response from the modem."));
    EXPECT_EQ(ReadWith({{kOk}, {"\r\n+CPBS: \"SM\",\"ME\"\r\n\r\nOK\r\n"}}).error,
              QStringLiteral("Modem not supported phonebook reading command."));
    EXPECT_EQ(ReadWith({{kOk}, {"\r\nERROR\r\n"}}).error, QStringLiteral("Modem not supported phonebook reading command."));

    // A storage that cannot be selected, or is empty, is skipped quietly.
    const Read read = ReadWith({{kOk}, {"\r\n+CPBS: (\"ME\",\"SM\")\r\n\r\nOK\r\n"}, {"\r\nERROR\r\n"}, {kOk},
                                {"\r\n+CPBS: \"SM\",0,250\r\n\r\nOK\r\n"}});
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_TRUE(read.rows.isEmpty());
}

struct PlacesCase {
    const char *answer;
    int maxPlaces;
    int places;
};

class PhonebookPlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(PhonebookPlacesTest, ACountIsBelievedOnlyAsFarAsItCanBeTrue)
{
    EXPECT_EQ(PhonebookPlacesToRead(QString::fromLatin1(GetParam().answer), GetParam().maxPlaces),
              GetParam().places);
}

INSTANTIATE_TEST_SUITE_P(Answers, PhonebookPlacesTest, ::testing::Values(
    PlacesCase{"+CPBS: \"SM\",3,250", 5000, 3},
    PlacesCase{"\r\n+CPBS: \"SM\",2147483647,250\r\n\r\nOK\r\n", 5000, 250}, // as the channel keeps it
    PlacesCase{"+CPBS: \"SM\",2147483647,250", 5000, 250}, // more used than there are places
    PlacesCase{"+CPBS: \"ME\",2147483647,2147483647", 5000, 5000},
    PlacesCase{"+CPBS: \"ME\",900,1000", 500, 500},
    PlacesCase{"+CPBS: \"SM\",7", 5000, 7},                  // no total given
    PlacesCase{"+CPBS: \"SM\",-4,250", 5000, 0},
    PlacesCase{"+CPBS: \"SM\"", 5000, 0},
    PlacesCase{"+CPBS: \"SM\",99999999999999,250", 5000, 0})); // no number that fits: nothing believed

// Over a real pseudo-terminal: a modem that answers AT+CPBS? with
// "SM",2147483647,250 is read up to its 250 places and no further.
TEST(PhonebookOverPtyTest, AnAbsurdCountEndsAtTheStoragesSize)
{
    sim::SimProfile profile = sim::SimProfile::Default();
    profile.phonebookReportedUsed = 2147483647;
    test::CSimLine line(profile);
    ASSERT_TRUE(line.ok()) << line.error.toStdString();
    CSMSSerialPort port(line.opener.get(), test::TestPacing());
    port.Open(unsigned(test::TestPacing().quietTimeMs), test::CSimLine::kPort);
    QStringList rows;
    ReadPhonebook(port, [&rows](const QString &number, const QString &) { rows << number; });
    const QStringList commands = line.server->Commands();
    const auto reads = std::count_if(commands.begin(), commands.end(),
                                     [](const QString &c) { return c.startsWith(QLatin1String("AT+CPBR=")); });
    EXPECT_EQ(reads, 2 * 250); // both storages, each to its size
    // Every entry, the SIM's at place 4 too, and no empty place taken for one.
    EXPECT_EQ(rows, (QStringList{"+447700900001", "07700900002", "+447700900003", "+447700900004", "+33612345678"}));
}

// A modem that claims two thousand million places in a storage just as large:
// the read stops at the sane maximum, and the whole read at its deadline.
TEST(PhonebookOverPtyTest, PlacesAndTimeAreBounded)
{
    sim::SimProfile profile = sim::SimProfile::Default();
    profile.phonebookReportedUsed = 2147483647;
    profile.phonebookCapacity = 2147483647;
    profile.phonebookStorages = {QStringLiteral("SM")};
    test::CSimLine line(profile);
    ASSERT_TRUE(line.ok()) << line.error.toStdString();
    CSMSSerialPort port(line.opener.get(), test::TestPacing());
    port.Open(unsigned(test::TestPacing().quietTimeMs), test::CSimLine::kPort);
    const auto reads = [&line] {
        const QStringList commands = line.server->Commands();
        return std::count_if(commands.begin(), commands.end(),
                             [](const QString &c) { return c.startsWith(QLatin1String("AT+CPBR=")); });
    };

    PhonebookLimits places;
    places.maxPlaces = 40;
    int read = 0;
    ReadPhonebook(port, [&read](const QString &, const QString &) { ++read; }, {}, places);
    EXPECT_EQ(reads(), 40);
    EXPECT_EQ(read, 3);

    // Every place answered slowly: the deadline ends the read with a clear
    // error, and what was read until then has gone out.
    sim::SimFaults slow;
    slow.commandLatencyMs.insert(QStringLiteral("AT+CPBR"), 20);
    line.server->SetFaults(slow);
    PhonebookLimits time;
    time.deadlineMs = 200;
    read = 0;
    QString error;
    try {
        ReadPhonebook(port, [&read](const QString &, const QString &) { ++read; }, {}, time);
    } catch (const CSMSException &e) {
        error = ErrorTextOf(e);
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("The phonebook took longer than 0.2 s to read"))) << error.toStdString();
    EXPECT_LT(reads(), 40 + 1000);
}

TEST(PhonebookTest, EntryParsing)
{
    QString number, name;
    // The number holds "145" as well as the type, yet a name that is not hex
    // groups is kept as sent.
    ASSERT_TRUE(ParsePhonebookEntry(QStringLiteral("+CPBR: 4,\"+447700900145\",145,\"Dr Who\""), number, name));
    EXPECT_EQ(number, QStringLiteral("+447700900145"));
    EXPECT_EQ(name, QStringLiteral("Dr Who"));
    EXPECT_FALSE(ParsePhonebookEntry(QStringLiteral("OK"), number, name));
}

} // namespace
