// Both channels against the simulated modem over a real pseudo-terminal.

#include "modem/CIrdaPort.h"
#include "modem/CSMSException.h"
#include "modem/CSMSSerialPort.h"
#include "modem/ModemReady.h"
#include "support/ScriptedDevice.h"
#include "support/SimLine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace velmo;
using namespace velmo::modem;
using velmo::test::CSimLine;
using velmo::test::TestPacing;

namespace {

class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ok()) << line.error.toStdString();
        port.Open(unsigned(TestPacing().quietTimeMs), CSimLine::kPort);
    }
    void Faults(const sim::SimFaults &faults) { line.server->SetFaults(faults); }

    CSimLine line;
    CSMSSerialPort port{line.opener.get(), TestPacing()};
};

TEST_F(SerialChannelTest, CollectsTheAnswerUntilTheToken)
{
    ASSERT_EQ(port.WriteCommand(QByteArray("AT+CGMI\r")), 8);
    ASSERT_TRUE(port.ReadUntil("OK"));
    EXPECT_TRUE(port.LastResponse().contains(QStringLiteral("AT+CGMI"))); // the echo lands too
    EXPECT_TRUE(port.LastResponse().contains(QStringLiteral("Velmo")));
    EXPECT_EQ(port.PortNumber(), CSimLine::kPort);
}

TEST_F(SerialChannelTest, FindsATokenSplitOverChunks)
{
    sim::SimFaults faults;
    faults.chunkBytes = 1;
    faults.chunkGapMs = 3;
    Faults(faults);
    // A read that works ends at the token, so a long quiet time costs nothing
    // and keeps a loaded machine from cutting the answer short.
    port.Open(1000, CSimLine::kPort);
    port.WriteCommand(QByteArray("AT\r"));
    ASSERT_TRUE(port.ReadUntil("OK"));
    // A loaded machine may read the line end in the same chunk as the token.
    EXPECT_TRUE(port.LastResponse().trimmed().endsWith(QStringLiteral("OK"))) << port.LastResponse().toStdString();
}

TEST_F(SerialChannelTest, NulBytesBecomeBlanks)
{
    sim::SimFaults faults;
    faults.nulBytes = true;
    Faults(faults);
    port.WriteCommand(QByteArray("AT+CGMM\r"));
    ASSERT_TRUE(port.ReadUntil("OK"));
    EXPECT_FALSE(port.LastResponse().contains(QChar(0)));
    EXPECT_TRUE(port.LastResponse().contains(QLatin1Char(' ')));
}

TEST_F(SerialChannelTest, SilenceEndsAfterOneQuietTimeWithAnEmptyAnswer)
{
    sim::SimFaults faults;
    faults.silent = true;
    Faults(faults);
    port.WriteCommand(QByteArray("AT\r"));
    EXPECT_FALSE(port.ReadUntil("OK"));
    EXPECT_TRUE(port.LastResponse().isEmpty());
}

TEST_F(SerialChannelTest, WithoutATokenTheReadReturnsEverythingTrimmed)
{
    port.WriteCommand(QByteArray("ATI\r"));
    EXPECT_FALSE(port.ReadUntil(nullptr));
    EXPECT_TRUE(port.LastResponse().startsWith(QStringLiteral("ATI")));
    EXPECT_TRUE(port.LastResponse().endsWith(QStringLiteral("OK")));
}

TEST_F(SerialChannelTest, WhatIsUnreadBeforeACommandIsDropped)
{
    line.server->Inject("\r\nOK\r\n"); // a late or repeated end of an earlier answer
    ASSERT_TRUE(port.WaitForData(5000));
    port.WriteCommand(QByteArray("AT+CGMI\r"));
    ASSERT_TRUE(port.ReadUntil("OK"));
    EXPECT_TRUE(port.LastResponse().contains(QStringLiteral("Velmo"))) << port.LastResponse().toStdString();
}

TEST_F(SerialChannelTest, AVerdictIsOnlyWhatFollowsTheBody)
{
    line.server->UpdateProfile([](sim::SimProfile &p) { p.prompt = QStringLiteral("bare"); });
    sim::SimFaults faults;
    faults.noFinalAnswer = true; // the modem takes the body and says nothing
    Faults(faults);
    port.WriteCommand(QByteArray("AT+CMGS=23\r"));
    ASSERT_TRUE(port.ReadPrompt());
    line.server->Inject("\r\nOK\r\n"); // arrives before the body is written
    ASSERT_TRUE(port.WaitForData(5000));
    port.WriteCommand(QByteArray("0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A"));
    EXPECT_EQ(port.ReadVerdict().kind, SubmitVerdict::NoAnswer);
}

TEST_F(SerialChannelTest, APromptReadIsNotEndedByAnOk)
{
    // AT+CMGS is answered with its prompt or an error, never OK: an OK before
    // the prompt is the late end of an earlier answer.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        Pacing pacing = TestPacing();
        pacing.endAtFinalResult = fast;
        port.SetPacing(pacing);
        sim::SimFaults late;
        late.repeatFinalAfterMs = {{QStringLiteral("ATI"), 30}};
        Faults(late);
        port.WriteCommand(QByteArray("ATI\r"));
        ASSERT_TRUE(port.ReadUntil("OK"));
        port.WriteCommand(QByteArray("AT+CMGS=23\r")); // its OK comes again before the prompt
        EXPECT_TRUE(port.ReadPrompt()) << port.LastResponse().toStdString();
        port.WriteCommand(QByteArray("\x1B"));
        ASSERT_TRUE(port.ReadUntil("OK"));

        sim::SimFaults faults;
        faults.errorCommands = {{QStringLiteral("AT+CMGS"), QStringLiteral("+CMS ERROR: 302")}};
        Faults(faults);
        port.WriteCommand(QByteArray("AT+CMGS=23\r"));
        EXPECT_FALSE(port.ReadPrompt());
        EXPECT_TRUE(port.LastResponse().endsWith(QStringLiteral("+CMS ERROR: 302")));
        Faults({});
    }
}

TEST(SerialChannelPacingTest, AnErrorAnswerWaitsOutTheQuietTimeUnlessPacedFast)
{
    // The modem says ERROR, then something more. The system's pacing collects
    // both; the fast pacing stops at the final result. The outcome is the same.
    for (const bool fast : {false, true}) {
        test::CScriptedOpener opener;
        opener.line->replies << QList<QByteArray>{"AT+CSCA?\r\r\nERROR\r\n", "\r\n+CSCA: \"+44\",145\r\n"};
        Pacing pacing = Pacing::ForTests(100);
        pacing.endAtFinalResult = fast;
        CSMSSerialPort port(&opener, pacing);
        port.Open(unsigned(pacing.quietTimeMs), 1);
        port.WriteCommand(QByteArray("AT+CSCA?\r"));
        EXPECT_FALSE(port.ReadUntil("OK"));
        EXPECT_TRUE(port.LastResponse().contains(QStringLiteral("ERROR")));
        EXPECT_EQ(port.LastResponse().contains(QStringLiteral("+CSCA:")), !fast) << "fast=" << fast;
    }
}

TEST(SerialChannelOpenTest, PortZeroLeavesTheChannelUntouched)
{
    CSimLine line;
    ASSERT_TRUE(line.ok());
    CSMSSerialPort port(line.opener.get(), TestPacing());
    port.Open(150, CSimLine::kPort);
    EXPECT_NO_THROW(port.Open(150, 0));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), CSimLine::kPort);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close());
}

TEST(SerialChannelOpenTest, FailuresCarryTheSystemErrorAndLeaveItClosed)
{
    CSimLine line;
    ASSERT_TRUE(line.ok());
    CSMSSerialPort first(line.opener.get(), TestPacing());
    first.Open(150, CSimLine::kPort);

    CSMSSerialPort second(line.opener.get(), TestPacing());
    try {
        second.Open(150, CSimLine::kPort); // held by `first`
        FAIL() << "a second open of the same port succeeded";
    } catch (const CSMSException &error) {
        EXPECT_FALSE(ErrorTextOf(error).isEmpty());
        EXPECT_EQ(second.LastOpenFailure(), platform::SerialOpenFailure::Busy);
    }
    EXPECT_FALSE(second.IsOpen());

    try {
        second.Open(150, 401); // not mapped: no such device
        FAIL() << "an absent port opened";
    } catch (const CSMSException &error) {
        EXPECT_EQ(ErrorTextOf(error), QStringLiteral("No such file or directory"));
        EXPECT_EQ(second.LastOpenFailure(), platform::SerialOpenFailure::Absent);
    }
    EXPECT_THROW(second.WriteCommand(QByteArray("AT\r")), CSMSException);
}

TEST(FinalResultCodeTest, OnlyCompleteFinalLinesCount)
{
    EXPECT_TRUE(HasFinalResultCode("AT\r\r\nOK\r\n"));
    EXPECT_TRUE(HasFinalResultCode("\r\n+CMS ERROR: 304\r\n"));
    EXPECT_TRUE(HasFinalResultCode("\r\n+CME ERROR: 10\r\n"));
    EXPECT_TRUE(HasFinalResultCode("\r\nERROR\r\n"));
    EXPECT_FALSE(HasFinalResultCode("\r\n+CMS ERROR: 3"));   // the code may still grow
    EXPECT_FALSE(HasFinalResultCode("AT+COPS?\r\r\n+COPS: 0,0,\"OK Mobile\"\r\n"));
    EXPECT_FALSE(HasFinalResultCode("\r\n> "));
}

// The lines after a body, in turn: the verdict, and the reference the modem
// gave in "+CMGS: <mr>" (delivery reports name the message by it).
TEST(SubmitVerdictTest, TheReferenceOfAnAcceptedMessageIsKept)
{
    const struct {
        const char *what;
        std::vector<QByteArray> lines;
        SubmitVerdict::Kind kind;
        int reference;
    } cases[] = {
        {"reference, then OK", {"+CMGS: 17", "OK"}, SubmitVerdict::Accepted, 17},
        {"blanks around it", {"  +CMGS:   0 ", "OK"}, SubmitVerdict::Accepted, 0},
        {"an unsolicited line between", {"+CMGS: 200", "+CREG: 1", "OK"}, SubmitVerdict::Accepted, 200},
        {"OK alone", {"OK"}, SubmitVerdict::Accepted, -1},
        {"no number", {"+CMGS: x", "OK"}, SubmitVerdict::Accepted, -1},
        {"out of range", {"+CMGS: 256", "OK"}, SubmitVerdict::Accepted, -1},
        {"then refused", {"+CMGS: 5", "+CMS ERROR: 500"}, SubmitVerdict::Refused, -1},
    };
    for (const auto &c : cases) {
        SubmitVerdict verdict;
        for (const QByteArray &line : c.lines)
            if (JudgeSubmitLine(line, verdict))
                break;
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.reference, c.reference) << c.what;
    }
}

class DirectChannelTest : public velmo::test::CDirectLineTest {};

TEST_F(DirectChannelTest, ReadLineReturnsTheFirstFramedLine)
{
    EXPECT_EQ(port.UseCounter, 0);
    ASSERT_TRUE(port.SendLine(QStringLiteral("AT"), 1)); // echo "AT\r" comes first, unframed
    QString answer;
    ASSERT_TRUE(port.ReadLine(answer));
    EXPECT_EQ(answer, QStringLiteral("OK"));
}

struct FramingCase {
    const char *name;
    QByteArray stream;
    bool framed;
    const char *line;
};

// Each case on a line of its own, so no case's leftovers reach the next.
class DirectFramingTest : public velmo::test::CDirectLineTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(DirectFramingTest, ReadLineFraming)
{
    const FramingCase &c = GetParam();
    line.server->Inject(c.stream);
    QString answer;
    EXPECT_EQ(port.ReadLine(answer), c.framed) << c.stream.toStdString();
    EXPECT_EQ(answer, QString::fromLatin1(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DirectFramingTest,
    ::testing::Values(
        FramingCase{"Plain", "\r\nOK\r\n", true, "OK"},
        FramingCase{"EmptyLineFirst", "\r\n\r\nOK\r\n", true, "OK"}, // an empty line does not end the read
        FramingCase{"OnlyEmptyLines", "\r\n\r\n", false, ""},
        FramingCase{"AtTheStart", "OK\r\n", true, "OK"}, // a line at the start of the answer (the echo is skipped apart)
        FramingCase{"Unsolicited", "\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n", true, "OK"}, // unsolicited lines are no answer
        FramingCase{"OnlyUnsolicited", "\r\nRING\r\n\r\n^RSSI: 17\r\n", false, ""},
        FramingCase{"Prompt", "\r\n> ", true, ">"}, // a prompt has no line end
        FramingCase{"BarePrompt", ">", true, ">"},
        FramingCase{"Information", "\r\n+CSQ: 21,99\r\n\r\nOK\r\n", true, "+CSQ: 21,99"},
        FramingCase{"ControlBytes", "\r\nA\x01" "B\r\n", true, "AB"}), // control bytes inside are dropped
    [](const ::testing::TestParamInfo<FramingCase> &info) { return std::string(info.param.name); });

TEST_F(DirectChannelTest, ClosedChannelRefusesQuietly)
{
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.SendLine(QStringLiteral("AT"), 1));
    unsigned char byte;
    EXPECT_EQ(port.ReadByte(byte), 0);
    EXPECT_THROW(port.WriteByte('A'), CSMSException);
    EXPECT_FALSE(CIrdaPort(line.opener.get(), TestPacing()).Open(401)); // absent: false, no throw
}

// --- readying a channel before anything else is said ---------------------------

// Opens one channel kind on the line and readies it; the reason, empty when
// ready.
QString ReadyThrough(bool direct, CSimLine &line, const Pacing &pacing)
{
    if (direct) {
        CIrdaPort port(line.opener.get(), pacing);
        if (!port.Open(int(CSimLine::kPort)))
            return QStringLiteral("(not opened)");
        return ReadyModem(port, pacing.readyDeadlineMs);
    }
    CSMSSerialPort port(line.opener.get(), pacing);
    port.Open(unsigned(pacing.quietTimeMs), CSimLine::kPort);
    return ReadyModem(port, pacing.readyDeadlineMs);
}

TEST(ReadyModemTest, APromptLeftOpenIsCancelledAndNothingIsSent)
{
    const struct {
        const char *name;
        int format; // the modem's message format when it was left
        bool echo;
        int latencyMs;
    } cases[] = {
        {"text mode", 1, true, 0},
        {"PDU mode", 0, true, 0},
        {"text mode, echo off", 1, false, 0},
        {"PDU mode, a slow modem", 0, true, 30},
    };
    for (const bool direct : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (byte-wise)" : " (normal)"));
            sim::SimProfile profile;
            profile.messageFormat = c.format;
            profile.echo = c.echo;
            CSimLine line(profile);
            ASSERT_TRUE(line.ok());
            sim::SimFaults faults;
            faults.latencyMs = c.latencyMs;
            line.server->SetFaults(faults);
            line.server->LeaveAtPrompt();
            EXPECT_EQ(ReadyThrough(direct, line, TestPacing()), QString());
            EXPECT_FALSE(line.server->AwaitingBody());
            EXPECT_TRUE(line.server->Submissions().isEmpty());
            EXPECT_TRUE(line.server->Refused().isEmpty());
        }
    }
}

TEST(ReadyModemTest, AHalfWrittenCommandIsEndedFirst)
{
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        CSimLine line;
        ASSERT_TRUE(line.ok());
        {
            CSMSSerialPort other(line.opener.get(), TestPacing());
            other.Open(150, CSimLine::kPort);
            other.WriteCommand(QByteArray("AT+CMGF=")); // and gone, without its CR
        }
        EXPECT_EQ(ReadyThrough(direct, line, TestPacing()), QString());
    }
}

TEST(ReadyModemTest, PortsThatAreNoModemGiveTheirReasonWithinTheDeadline)
{
    const struct {
        const char *name;
        void (*fault)(sim::SimFaults &);
        const char *reason;
    } cases[] = {
        {"silent", [](sim::SimFaults &f) { f.silent = true; }, kReadyNoAnswer},
        {"echoes but never answers", [](sim::SimFaults &f) { f.silentCommands = {QStringLiteral("AT")}; }, kReadyNoAnswer},
        {"refuses everything", [](sim::SimFaults &f) { f.errorCommands = {{QStringLiteral("AT"), QStringLiteral("ERROR")}}; },
         kReadyRefused},
        {"never stops talking", [](sim::SimFaults &f) { f.chattyEveryMs = 20; }, kReadyTalking},
    };
    Pacing pacing = TestPacing();
    pacing.readyDeadlineMs = 400;
    pacing.readDeadlineMs = 60000; // an ordinary read would wait this long; readying must not
    for (const bool direct : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (byte-wise)" : " (normal)"));
            CSimLine line;
            ASSERT_TRUE(line.ok());
            sim::SimFaults faults;
            c.fault(faults);
            line.server->SetFaults(faults);
            QElapsedTimer elapsed;
            elapsed.start();
            EXPECT_EQ(ReadyThrough(direct, line, pacing), QString::fromLatin1(c.reason));
            EXPECT_LT(elapsed.elapsed(), pacing.readDeadlineMs / 2);
        }
    }
}

TEST(ReadyModemTest, UnsolicitedLinesDoNotSpoilIt)
{
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        CSimLine line;
        ASSERT_TRUE(line.ok());
        sim::SimFaults faults;
        faults.urcBeforeEveryAnswer = true;
        line.server->SetFaults(faults);
        line.server->UpdateProfile([](sim::SimProfile &p) { p.urcEveryMs = 10; });
        EXPECT_EQ(ReadyThrough(direct, line, TestPacing()), QString());
    }
}

TEST(ReadyModemTest, ALostLineIsSaidSo)
{
    CSimLine line;
    ASSERT_TRUE(line.ok());
    const Pacing pacing = TestPacing();
    CSMSSerialPort port(line.opener.get(), pacing);
    port.Open(unsigned(pacing.quietTimeMs), CSimLine::kPort);
    CIrdaPort direct(line.opener.get(), pacing);
    line.server->Disconnect();
    // The normal channel raises the system error, as every use of it does.
    EXPECT_THROW(ReadyModem(port, pacing.readyDeadlineMs), CSMSException);
    EXPECT_FALSE(direct.Open(int(CSimLine::kPort)) && ReadyModem(direct, pacing.readyDeadlineMs).isEmpty());
}

} // namespace
