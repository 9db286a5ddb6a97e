// Reading a phone's phonebooks.

#include "modem/CSMSException.h"
#include "modem/Phonebook.h"
#include "support/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <QStringList>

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
