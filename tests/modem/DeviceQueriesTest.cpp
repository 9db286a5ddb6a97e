// Device identity and capability queries: the answer rules as a table, the
// whole report against the simulated modem.

#include "modem/CSMSException.h"
#include "modem/DeviceQueries.h"
#include "support/ScriptedDevice.h"
#include "support/SimLine.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::modem;
using velmo::test::CSimLine;
using velmo::test::TestPacing;

namespace {

// SignalText reads only the first +CSQ field, in these bands: 0 to 8 is Low, 9 to 14 is Medium, 15
// to 18 is Good and 19 to 31 is High, while 99 gives empty text; the second field changes nothing,
// so 18,99 still reads Good (18).
TEST(AnswerRulesTest, SignalBatteryAndServiceCentre)
{
    const struct {
        const char *csq;
        const char *text;
    } signal[] = {{"99,99", ""}, {"8,0", "Low (8)"}, {"0,0", "Low (0)"}, {"9,0", "Medium (9)"},
                  {"14,0", "Medium (14)"}, {"15,0", "Good (15)"}, {"18,99", "Good (18)"}, {"19,0", "High (19)"},
                  {"31,0", "High (31)"}};
    for (const auto &c : signal)
        EXPECT_EQ(SignalText(QString::fromLatin1(c.csq)), QString::fromLatin1(c.text)) << c.csq;

    // BatteryText reads the +CBC status, then the level: status 0 gives the level with a percent
    // sign and status 1 adds the charging note, while in these rows statuses 2 and 3 give the bare
    // number, so 3,100 reads 100 with no sign.
    const struct {
        const char *cbc;
        const char *text;
    } battery[] = {{"0,85", "85%"}, {"1,40", "40% ( Charging )"}, {"2,0", "0"}, {"3,100", "100"}};
    for (const auto &c : battery)
        EXPECT_EQ(BatteryText(QString::fromLatin1(c.cbc)), QString::fromLatin1(c.text)) << c.cbc;

    // The four non-empty rows cover the spellings DecodeServiceCentre accepts: a plus-led number
    // stays as it is, 24 hex digits read as UCS2 give six characters at four digits each, 14 hex
    // digits read as octets give seven, and the leading-zero number comes back unchanged.
    const struct {
        const char *raw;
        const char *number;
    } centres[] = {
        {"+447785016005", "+447785016005"},
        {"002B00340034003700370038", "+44778"},      // UCS2 hex
        {"2B343437373738", "+447778"},              // hex octets
        {"07785016005", "07785016005"},             // no international prefix: kept as given
        {"", ""},
    };
    for (const auto &c : centres)
        EXPECT_EQ(DecodeServiceCentre(QString::fromLatin1(c.raw)), QString::fromLatin1(c.number)) << c.raw;

    // The mode value acts as two bits, 1 for PDU and 2 for text, so 3 names both and 0 gives None.
    EXPECT_EQ(SupportedModeText(1), QStringLiteral("PDU Mode"));
    EXPECT_EQ(SupportedModeText(2), QStringLiteral("Text Mode"));
    EXPECT_EQ(SupportedModeText(3), QStringLiteral("PDU Mode & Text Mode"));
    EXPECT_EQ(SupportedModeText(0), QStringLiteral("None"));
}

TEST(AnswerRulesTest, CleaningKeepsTheValue)
{
    // Both the plain and the C-prefixed command forms, and their answer prefixes, are passed so
    // that CleanAnswer strips whichever echo and prefix the modem used.
    const QStringList gmi = {"AT+GMI", "AT+CGMI", "+GMI", "+CGMI"};
    EXPECT_EQ(CleanAnswer(QStringLiteral("AT+CGMI\r\r\n+CGMI: \"Velmo\"\r\n\r\nOK\r\n"), gmi), QStringLiteral("Velmo"));
    // A value spelled with the letters of the final result stays whole.
    EXPECT_EQ(CleanAnswer(QStringLiteral("AT+GMI\r\r\nNOKIA\r\n\r\nOK"), gmi), QStringLiteral("NOKIA"));
    // Angle brackets around the value are dropped too, leaving Undefined bare.
    EXPECT_EQ(CleanAnswer(QStringLiteral("\r\n<Undefined>\r\nOK"), gmi), QStringLiteral("Undefined"));
    // With the third argument true, the quotes and the ,145 type field stay, whereas the first
    // case lost its quotes.
    EXPECT_EQ(CleanAnswer(QStringLiteral("AT+CSCA?\r\r\n+CSCA: \"+4477\",145\r\n\r\nOK"), {"AT+CSCA", "+CSCA"}, true),
              QStringLiteral("\"+4477\",145"));
    EXPECT_EQ(BetweenFirstQuotes(QStringLiteral("0,0,\"Velmo Mobile\"")), QStringLiteral("Velmo Mobile"));
    // A quote that never closes yields an empty string, not the rest of the line.
    EXPECT_EQ(BetweenFirstQuotes(QStringLiteral("0,0,\"unterminated")), QString());
}

// Each test gets a simulated modem and a port already opened on it, and SetUp stops the test if
// the simulated line failed to start.
class DeviceQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ok()) << line.error.toStdString();
        port.Open(unsigned(TestPacing().quietTimeMs), CSimLine::kPort);
    }
    // line is declared before port, so its opener exists when port is built from it; swapping the
    // two would hand port an opener that does not yet exist.
    CSimLine line;
    CSMSSerialPort port{line.opener.get(), TestPacing()};
};

TEST_F(DeviceQueryTest, ReportOfAWorkingModem)
{
    // Each line is a label, a space, a colon and the value, and each value follows the answer
    // rules above; for example, the signal reads High (21), as SignalText gives for a first field
    // of 21.
    const QString report = BuildDeviceReport(port).Text();
    EXPECT_EQ(report, QStringLiteral("Manufacturer :Velmo\n"
                                     "Model :SimModem 1\n"
                                     "Revision :1.0.0\n"
                                     "Supported SMS Mode :PDU Mode & Text Mode\n"
                                     "Battery :80%\n"
                                     "Default SMSC No. :+447785016005\n"
                                     "Operator Code :Velmo Mobile\n"
                                     "Signal Quality :High (21)\n"));
    EXPECT_FALSE(port.IsOpen()); // the report closes the channel
}

TEST_F(DeviceQueryTest, ReportDecodesAServiceCentreGivenInUcs2)
{
    // Each change shows in one report line: UCS2 makes the centre arrive as UCS2 hex yet decode to
    // the same number, rssi 99 empties the signal text, status 1 with level 40 adds the charging
    // note, and pduMode false leaves Text Mode alone.
    line.server->UpdateProfile([](sim::SimProfile &p) {
        p.charset = QStringLiteral("UCS2");
        p.rssi = 99;
        p.batteryStatus = 1;
        p.batteryLevel = 40;
        p.pduMode = false;
    });
    const QString report = BuildDeviceReport(port).Text();
    EXPECT_TRUE(report.contains(QStringLiteral("Default SMSC No. :+447785016005\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Signal Quality :\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Battery :40% ( Charging )\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Supported SMS Mode :Text Mode\n")));
}

TEST_F(DeviceQueryTest, ADeadModemGivesNoReport)
{
    // A silent modem answers nothing, so the opening AT gets no reply and the report stops with a
    // no-response error before any query, closing the port on this path too.
    sim::SimFaults silent;
    silent.silent = true;
    line.server->SetFaults(silent);
    try {
        BuildDeviceReport(port);
        FAIL() << "a report from a silent modem";
    } catch (const CSMSException &error) {
        EXPECT_EQ(ErrorTextOf(error), QStringLiteral("Failed to receive a response from the modem."));
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(line.server->Commands(), QStringList{QStringLiteral("AT")}); // nothing asked after the first AT
}

TEST_F(DeviceQueryTest, SingleQueries)
{
    EXPECT_TRUE(IsModemResponding(port));
    EXPECT_EQ(QueryImei(port), QStringLiteral("356938035643809"));
    EXPECT_EQ(QueryModel(port), QStringLiteral("SimModem 1"));
    EXPECT_TRUE(CheckSmsCapability(port));
    EXPECT_EQ(QuerySupportedModes(port), 3);
    // Each QuerySupportedModes call asks afresh, so turning text mode off drops the answer from 3
    // to 1.
    line.server->UpdateProfile([](sim::SimProfile &p) { p.textMode = false; });
    EXPECT_EQ(QuerySupportedModes(port), 1);
}

TEST(DeviceQueryScriptTest, ModesModelAndImeiFromUnusualAnswers)
{
    // Each call builds its own scripted opener and port; replies holds one list per command in
    // order, the first answering the opening AT, so an empty first list means AT went unanswered.
    const auto ask = [](QList<QList<QByteArray>> replies, auto query) {
        test::CScriptedOpener opener;
        opener.line->replies = std::move(replies);
        CSMSSerialPort port(&opener, TestPacing());
        port.Open(60, 1);
        return query(port);
    };
    const QByteArray ok = "\r\nOK\r\n";
    // A +CMGF range of (0) means PDU only and gives 1, and (1) means text only and gives 2.
    EXPECT_EQ(ask({{ok}, {"\r\n+CMGF: (0)\r\n\r\nOK\r\n"}}, QuerySupportedModes), 1);
    EXPECT_EQ(ask({{ok}, {"\r\n+CMGF: (1)\r\n\r\nOK\r\n"}}, QuerySupportedModes), 2);
    EXPECT_EQ(ask({{ok}, {"\r\n+CMGF: \r\n\r\nOK\r\n"}}, QuerySupportedModes), 1);  // OK with neither digit
    EXPECT_EQ(ask({{}, {"\r\n+CMGF: \r\n\r\nOK\r\n"}}, QuerySupportedModes), 0);    // ... and no OK to AT
    EXPECT_EQ(ask({{ok}, {"\r\nERROR\r\n"}}, QuerySupportedModes), 0);
    // QueryModel and QueryImei drop a MODEL= or IMEI: label, and an Undefined answer makes them
    // ask again and use the second reply.
    EXPECT_EQ(ask({{ok}, {"\r\nMODEL=Nokia 6310i\r\n\r\nOK\r\n"}}, QueryModel), QStringLiteral("Nokia 6310i"));
    EXPECT_EQ(ask({{ok}, {"\r\nUndefined\r\nOK\r\n"}, {"\r\nE173\r\n\r\nOK\r\n"}}, QueryModel), QStringLiteral("E173"));
    EXPECT_EQ(ask({{ok}, {"\r\nIMEI: 351234567890123\r\n\r\nOK\r\n"}}, QueryImei), QStringLiteral("351234567890123"));
    EXPECT_EQ(ask({{ok}, {"\r\nUndefined\r\nOK\r\n"}, {"\r\n351234567890123\r\nOK\r\n"}}, QueryImei),
              QStringLiteral("351234567890123"));
    // An ERROR to the IMEI query gives an empty string, not an exception.
    EXPECT_EQ(ask({{ok}, {"\r\nERROR\r\n"}}, QueryImei), QString());
    // The echo alone counts as an answer.
    EXPECT_TRUE(ask({{"AT\r"}}, IsModemResponding));
    EXPECT_FALSE(ask({{}}, IsModemResponding));
}

} // namespace
