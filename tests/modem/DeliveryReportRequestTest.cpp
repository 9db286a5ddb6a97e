// Asking for delivery reports, on the modem's side: the status report
// request in what each sender submits (checked on what the simulated modem
// decoded), the routing told to the modem, and the unsolicited lines a
// channel hands to its listener instead of dropping them (a report's PDU
// with its head, never in an answer).

#include "SenderFixture.h"
#include "modem/ReportRouting.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace velmo;
using namespace velmo::modem;
using namespace velmo::test;

namespace {

TEST(ReportRoutingTest, CommandFromWhatTheModemOffers)
{
    struct Case {
        const char *offered;
        const char *command;
    } const cases[] = {
        {"+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)", "AT+CNMI=2,1,0,1,0"},
        {"+CNMI: (0,1,2),(0,1),(0),(0,2),(0)", "AT+CNMI=2,1,0,2,0"},     // reports only stored
        {"+CNMI: (1),(0-3),(0),(1),(1)\r\nOK", "AT+CNMI=1,1,0,1"},       // no <bfr> 0: left out
        {"+CNMI: (0-2),(0-3),(0,2),(0)", ""},                            // no way to pass reports on
        {"+CNMI: (0-2),(0,2,3),(0,2),(1)", "AT+CNMI=2,0,0,1"},
        {"ERROR", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportRoutingCommand(QString::fromLatin1(c.offered)), QByteArray(c.command)) << c.offered;
}

TEST(ReportRequestEncodingTest, FirstOctetCarriesTheRequest)
{
    // "00": no service centre, then the first octet.
    EXPECT_EQ(EncodeSubmitPdu(QStringLiteral("Hi"), QStringLiteral("+447700900123"), QString(), false, false, true)
                  .hex.mid(2, 2),
              QStringLiteral("31"));
    EXPECT_EQ(EncodeSubmitPdu(QStringLiteral("Hi"), QStringLiteral("+447700900123"), QString(), false, false).hex.mid(2, 2),
              QStringLiteral("11"));
    CConcatEncoderState state;
    EXPECT_EQ(EncodeSubmitPduPart(QString(200, QLatin1Char('a')), QStringLiteral("+447700900123"), QString(), false,
                                  false, 2, 1, 7, state, true)
                  .hex.mid(2, 2),
              QStringLiteral("71"));
}

class ListenerLog final : public CUnsolicitedListener {
public:
    void Heard(unsigned port, const UnsolicitedLine &line) override
    {
        std::lock_guard lock(mutex);
        heard.push_back({port, line});
    }
    std::vector<std::pair<unsigned, UnsolicitedLine>> Heard()
    {
        std::lock_guard lock(mutex);
        return heard;
    }
    std::mutex mutex;
    std::vector<std::pair<unsigned, UnsolicitedLine>> heard;
};

// Answers with unsolicited lines inside: what the answer keeps, and what the
// listener hears, line by line.
TEST(UnsolicitedTapTest, HeadsBodiesAndWhatTheAnswerKeeps)
{
    struct Case {
        const char *bytes;
        const char *answer; // what the answer keeps, trimmed
        std::vector<std::pair<const char *, const char *>> heard;
    } const cases[] = {
        {"\r\n+CDS: 25\r\n07911326040000F006\r\nOK\r\n", "OK", {{"+CDS: 25", "07911326040000F006"}}},
        {"\r\n+CDS: 6,12,\"+447700900123\",145,\"26/12/13,10:00:00+00\",\"26/12/13,10:00:05+00\",0\r\nOK\r\n",
         "OK",
         {{"+CDS: 6,12,\"+447700900123\",145,\"26/12/13,10:00:00+00\",\"26/12/13,10:00:05+00\",0", ""}}},
        {"+CMTI: \"SM\",3\r\n+CDSI: \"SM\",4\r\nOK\r\n", "OK", {{"+CMTI: \"SM\",3", ""}, {"+CDSI: \"SM\",4", ""}}},
        {"+CMT: ,24\r\n0791447758100650040C914477\r\n+CSQ: 20,99\r\nOK\r\n", "+CSQ: 20,99\r\nOK",
         {{"+CMT: ,24", "0791447758100650040C914477"}}},
        // A head whose body never came: the final result is the answer's, not a body.
        {"+CDS: 25\r\nOK\r\n", "OK", {}},
    };
    for (const Case &c : cases) {
        ListenerLog log;
        CUnsolicitedTap tap;
        tap.SetListener(&log);
        tap.SetPort(7);
        CAnswerText answer(QByteArray("AT+CSQ"), &tap);
        for (const char *b = c.bytes; *b; ++b)
            answer.Append(*b);
        EXPECT_EQ(answer.Bytes().trimmed(), QByteArray(c.answer)) << c.bytes;
        const auto heard = log.Heard();
        ASSERT_EQ(heard.size(), c.heard.size()) << c.bytes;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].first, 7u);
            EXPECT_EQ(heard[i].second.line, QByteArray(c.heard[i].first));
            EXPECT_EQ(heard[i].second.body, QByteArray(c.heard[i].second));
        }
    }
}

// What the drain before a command drops is heard too, a head in one drain
// and its body in the next.
TEST(UnsolicitedTapTest, DrainedBytesAreHeardAcrossFeeds)
{
    ListenerLog log;
    CUnsolicitedTap tap;
    tap.SetListener(&log);
    tap.SetPort(3);
    tap.Feed("OK\r\n+CDS: 2");
    tap.Feed("5\r\n");
    EXPECT_TRUE(log.Heard().empty());
    tap.Feed("0791AB\r\n+CREG: 1\r\nstray words\r\n");
    const auto heard = log.Heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].second.line, QByteArray("+CDS: 25"));
    EXPECT_EQ(heard[0].second.body, QByteArray("0791AB"));
    EXPECT_EQ(heard[1].second.line, QByteArray("+CREG: 1"));
}

// A read that ends inside a report (its head cut, or its body on the way)
// leaves it for the next read, which hears it whole; the answers keep none of it.
TEST(UnsolicitedTapTest, AReportCutBetweenReadsIsHeardWhole)
{
    for (const char *cut : {"+CDS: 2", "+CDS: 25\r\n07911326", "+CDS: 25\r\n"}) {
        const QByteArray whole = "OK\r\n+CDS: 25\r\n0791132604000\r\nOK\r\n";
        const QByteArray first = QByteArray("OK\r\n") + cut;
        ListenerLog log;
        CUnsolicitedTap tap;
        tap.SetListener(&log);
        CAnswerText one(QByteArray("AT"), &tap);
        for (const char byte : first)
            one.Append(byte);
        one.HandBackPartial();
        EXPECT_EQ(one.Bytes().trimmed(), QByteArray("OK")) << cut;
        CAnswerText two(QByteArray("AT"), &tap);
        for (const char byte : whole.mid(first.size()))
            two.Append(byte);
        EXPECT_EQ(two.Bytes().trimmed(), QByteArray("OK")) << cut;
        const auto heard = log.Heard();
        ASSERT_EQ(heard.size(), 1u) << cut;
        EXPECT_EQ(heard[0].second.line, QByteArray("+CDS: 25"));
        EXPECT_EQ(heard[0].second.body, QByteArray("0791132604000"));
    }
}

class ReportsAsked final : public CMessageOptions {
public:
    bool FlashSelected() const override { return false; }
    bool UnicodeSelected() const override { return false; }
    bool ReportsRequested() const override { return true; }
};

class ReportRequestSenderTest : public SenderPacingTest {};

// Every sender asks for a report in every part when told to, and only then;
// the message goes out whatever the modem makes of the routing.
TEST_P(ReportRequestSenderTest, EveryPartAsksForAReport)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("no report"))), QString());
    ReportsAsked asked;
    f.environment.options = &asked;
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QString(170, QLatin1Char('r')))), QString());
    const auto submissions = f.line.server->Submissions();
    ASSERT_GE(submissions.size(), 3);
    EXPECT_EQ(submissions[0].firstOctet & 0x20, 0);
    for (qsizetype i = 1; i < submissions.size(); ++i)
        EXPECT_EQ(submissions[i].firstOctet & 0x20, 0x20) << i;
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CNMI=?")));
    // The simulated modem offers every routing: reports given directly while we listen.
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CNMI=2,1,0,1,0")));
}

INSTANTIATE_TEST_SUITE_P(Senders, ReportRequestSenderTest,
                         ::testing::Combine(::testing::Values(Sender::Pdu, Sender::Text, Sender::PduDirect,
                                                              Sender::TextDirect),
                                            ::testing::Bool()),
                         SenderPacingName);

} // namespace
