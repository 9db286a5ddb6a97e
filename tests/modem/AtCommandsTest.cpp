// The fixed AT helpers: what they send (as the simulated modem saw it) and how
// they judge what comes back.

#include "devices/DeviceTables.h"
#include "modem/AtCommands.h"
#include "support/ScriptedDevice.h"
#include "support/SimLine.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::modem;
using velmo::test::CScriptedOpener;
using velmo::test::CSimLine;
using velmo::test::TestPacing;

namespace {

class AtHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when the simulated line could not be made.
        ASSERT_TRUE(line.ok()) << line.error.toStdString();
        port.Open(unsigned(TestPacing().quietTimeMs), CSimLine::kPort);
    }
    // This slices the server's command log from index first, so a check covers only the commands
    // of the latest helper call.
    QStringList CommandsSince(int first) const { return line.server->Commands().mid(first); }

    CSimLine line;
    // Declared after line, so line is constructed first and its opener already exists when the
    // port is built.
    CSMSSerialPort port{line.opener.get(), TestPacing()};
};

TEST_F(AtHelpersTest, ResetSendsTheThreeCommands)
{
    ResetModem(port);
    EXPECT_EQ(line.server->Commands(), (QStringList{"AT", "AT&F", "AT+CMEE=1"}));
    EXPECT_EQ(line.server->Profile().cmee, 1);
}

TEST_F(AtHelpersTest, ServiceCentreTypeFollowsThePlus)
{
    // Blanks around the number are trimmed. A leading plus gives type 145, and each call first
    // sends AT+CMEE=1.
    SetServiceCentre(port, QStringLiteral(" +447700900123 "));
    EXPECT_EQ(CommandsSince(0), (QStringList{"AT+CMEE=1", "AT+CSCA=\"+447700900123\",145"}));
    EXPECT_EQ(line.server->Profile().serviceCentre, QStringLiteral("+447700900123"));

    SetServiceCentre(port, QStringLiteral("07700900123"));
    // The first call sent two commands, so the log from index 2 holds this call's commands.
    // Without a plus the type is 129.
    EXPECT_EQ(CommandsSince(2), (QStringList{"AT+CMEE=1", "AT+CSCA=\"07700900123\",129"}));
    EXPECT_EQ(line.server->Profile().serviceCentreType, 129);

    SetServiceCentre(port, QStringLiteral("   "));
    // A number of blanks only sends nothing, so the log keeps its four commands.
    EXPECT_EQ(line.server->Commands().size(), 4); // nothing sent
}

TEST_F(AtHelpersTest, RestoreUsesTheDefaultFromTheDeviceReport)
{
    devices::CDeviceTables tables(nullptr, TestPacing(), nullptr);
    devices::DeviceSetting device;
    device.port = CSimLine::kPort;
    device.report.serviceCentre = QStringLiteral("+441234567890");
    tables.AddDevice(device);
    // The default comes from the service centre in the device report for that port.
    const QString own = tables.DefaultServiceCentreOf(CSimLine::kPort);
    EXPECT_EQ(own, QStringLiteral("+441234567890"));
    RestoreDefaultServiceCentre(port, QString(), own); // no custom number: nothing to restore
    EXPECT_TRUE(line.server->Commands().isEmpty());
    RestoreDefaultServiceCentre(port, QStringLiteral("+449999"), own);
    // Given a custom number, restoring sets the device's own default again, with type 145 for its
    // plus.
    EXPECT_EQ(CommandsSince(0), (QStringList{"AT+CMEE=1", "AT+CSCA=\"+441234567890\",145"}));
}

TEST_F(AtHelpersTest, QueriesAgainstTheModem)
{
    line.server->UpdateProfile([](sim::SimProfile &p) { p.messageFormat = 1; });
    EXPECT_EQ(QueryMessageFormat(port), QStringLiteral("1"));
    // SetPduFormat switches the format to 0 and SetTextFormat switches it back to 1.
    EXPECT_TRUE(SetPduFormat(port));
    EXPECT_EQ(QueryMessageFormat(port), QStringLiteral("0"));
    EXPECT_TRUE(SetTextFormat(port));
    EXPECT_EQ(line.server->Profile().messageFormat, 1);
    EXPECT_TRUE(QueryCharsetList(port).contains(QStringLiteral("\"UCS2\"")));
    EXPECT_TRUE(QueryCharset(port).contains(QStringLiteral("+CSCS: \"GSM\"")));

    line.server->UpdateProfile([](sim::SimProfile &p) { p.textMode = false; });
    // With text mode off the modem refuses AT+CMGF=1, so SetTextFormat fails.
    EXPECT_FALSE(SetTextFormat(port)); // refused: ERROR is never awaited, the read runs out
}

TEST(QueryMessageFormatTest, JudgesTheAnswer)
{
    const struct {
        QByteArray reply;
        const char *format;
    } cases[] = {
        {"AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n", "1"},
        {"\r\n+CMGF: 0\r\n\r\nOK\r\n", "0"},
        {"\r\n+CMGF: (0,1)\r\n\r\nOK\r\n", "2"},
        {"\r\nOK\r\n", ""},
        {"\r\nERROR\r\n", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        // A fresh opener for each case keeps bytes from one scripted reply out of the next.
        CScriptedOpener opener;
        opener.line->replies << QList<QByteArray>{c.reply};
        CSMSSerialPort port(&opener, TestPacing());
        port.Open(60, 1);
        EXPECT_EQ(QueryMessageFormat(port), QString::fromLatin1(c.format)) << c.reply.toStdString();
        // Exactly one query is written, whatever the reply is, even an empty one.
        EXPECT_EQ(opener.line->written, QByteArray("AT+CMGF?\r"));
    }
}

class DirectTransactTest : public velmo::test::CDirectLineTest {};

TEST_F(DirectTransactTest, AnswersAndPrompts)
{
    QString answer;
    // The answer is the information line, not the closing OK.
    EXPECT_TRUE(TransactDirect(port, QStringLiteral("AT+CGMI"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false));
    EXPECT_EQ(answer, QStringLiteral("Velmo"));

    // With the prompt flag the line must hold the success token and not the error token.
    EXPECT_FALSE(TransactDirect(port, QStringLiteral("AT+NOPE"), QStringLiteral("ERROR"), QStringLiteral(">"), answer, true));
    // On failure the answer holds the line that carried the error token.
    EXPECT_EQ(answer, QStringLiteral("ERROR"));
    EXPECT_TRUE(TransactDirect(port, QStringLiteral("AT"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, true));

    sim::SimFaults silent;
    silent.silent = true;
    line.server->SetFaults(silent);
    EXPECT_FALSE(TransactDirect(port, QStringLiteral("AT"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false));
    // A silent modem gives false with an empty answer.
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(DirectTransactTest, ResetAndAFailedSend)
{
    ResetModemDirect(port);
    // The test waits up to 1000 ms for the server to log three commands before comparing them.
    EXPECT_TRUE(line.server->WaitForCommands(3, 1000));
    EXPECT_EQ(line.server->Commands(), (QStringList{"AT", "AT&F", "AT+CMEE=1"}));

    port.Close();
    QString answer;
    EXPECT_FALSE(TransactDirect(port, QStringLiteral("AT"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false));
    // Once the port is closed, the answer carries this text instead of anything read from the
    // modem.
    EXPECT_EQ(answer, QStringLiteral("Failed to receive a response from the modem."));
}

} // namespace
