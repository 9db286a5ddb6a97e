// How the simulated modem takes in lines and shapes its output: echo,
// partial and joined input, blank and garbage lines, and the injected faults.

#include "SimModem.h"

#include <gtest/gtest.h>

using velmo::sim::CSimModem;
using velmo::sim::SimFaults;
using velmo::sim::SimProfile;

namespace {

// Concatenates the bytes of every output in order and drops their delays, so a test can compare
// all that one Feed call sent with a single string.
QByteArray Joined(const std::vector<CSimModem::Output> &outputs)
{
    QByteArray out;
    for (const CSimModem::Output &output : outputs)
        out += output.bytes;
    return out;
}

// Builds the default profile with echo turned off, so the expected output holds only answers;
// every other default stays as SimProfile sets it.
SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

TEST(SimModemLine, EchoComesAsBytesArriveAndBeforeTheAnswer)
{
    CSimModem modem;
    // "AT+CG" has no CR yet, so the modem only echoes it; the command runs once the CR arrives in
    // the next call.
    const auto partial = modem.Feed("AT+CG");
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].bytes, "AT+CG");

    const auto rest = modem.Feed("MI\r");
    // The echo of the last bytes comes out as its own output ahead of the answer, which makes two
    // outputs here rather than one.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].bytes, "MI\r");
    EXPECT_EQ(rest[1].bytes, "\r\nVelmo\r\n\r\nOK\r\n");
    EXPECT_EQ(modem.Commands(), QStringList{"AT+CGMI"});
}

TEST(SimModemLine, EchoSwitchTakesEffectFromTheNextLine)
{
    CSimModem modem;
    // ATE0 turns echo off only after its own line has been echoed, and ATE1 turns it back on from
    // the next line, so the second AT is echoed again.
    EXPECT_EQ(Joined(modem.Feed("ATE0\rAT\rATE1\rAT\r")),
              "ATE0\r\r\nOK\r\n" // still echoed: it was on while the line came in
              "\r\nOK\r\n"
              "\r\nOK\r\n"
              "AT\r\r\nOK\r\n");
    EXPECT_TRUE(modem.Profile().echo);
    // ATE with no digit turns echo off, the same as ATE0, while its own line is still echoed.
    EXPECT_EQ(Joined(modem.Feed("ATE\r")), "ATE\r\r\nOK\r\n");
    EXPECT_FALSE(modem.Profile().echo);
}

TEST(SimModemLine, LinesSplitAndJoinedAcrossFeeds)
{
    CSimModem modem(Quiet());
    QByteArray out;
    // Byte by byte, with CR LF endings whose LF arrives in the next call.
    for (const char c : QByteArray("AT+CSQ\r\nAT+CBC\r\nAT\r"))
        out += Joined(modem.Feed(QByteArray(1, c)));
    // Each LF that follows a CR is dropped instead of being read as an empty line, so three lines
    // give exactly three answers even though the LF arrives in a later call.
    EXPECT_EQ(out, "\r\n+CSQ: 21,99\r\n\r\nOK\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n\r\nOK\r\n");
    EXPECT_EQ(modem.Commands(), (QStringList{"AT+CSQ", "AT+CBC", "AT"}));

    // Two lines and the start of a third in one call.
    EXPECT_EQ(Joined(modem.Feed("AT\rAT+CGMI\rAT+CG")), "\r\nOK\r\n\r\nVelmo\r\n\r\nOK\r\n");
    EXPECT_EQ(Joined(modem.Feed("MM\r")), "\r\nSimModem 1\r\n\r\nOK\r\n");
}

TEST(SimModemLine, LfAfterCrIsNotEchoed)
{
    CSimModem modem;
    // The CR is echoed but the LF after it is not, so the echo ends at the CR.
    EXPECT_EQ(Joined(modem.Feed("AT\r\n")), "AT\r\r\nOK\r\n");
}

TEST(SimModemLine, BlankLinesGetNoAnswerAndAreNotCommands)
{
    CSimModem quiet(Quiet());
    // The input holds three blank lines: an empty one, one of spaces, and one ended by CR LF. None
    // of them gets an answer or enters Commands.
    EXPECT_TRUE(Joined(quiet.Feed("\r  \r\r\n")).isEmpty());
    EXPECT_TRUE(quiet.Commands().isEmpty());

    CSimModem echoing;
    // With echo on, a blank line still has its CR echoed, even though it gets no answer.
    EXPECT_EQ(Joined(echoing.Feed("\r")), "\r");
}

TEST(SimModemLine, GarbageAndOverlongLinesAreErrors)
{
    CSimModem modem(Quiet());
    // A fresh modem has cmee 0, so a line that is not a command gets plain ERROR. Once AT+CMEE=1
    // has run, cmee stays set across lines, and the same failure reads +CME ERROR: 4, both for a
    // doubled AT and for a line of over 5000 bytes.
    EXPECT_EQ(Joined(modem.Feed(QByteArray("\x01\x02zz\r", 5))), "\r\nERROR\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CMEE=1\r")), "\r\nOK\r\n");
    EXPECT_EQ(Joined(modem.Feed("ATAT\r")), "\r\n+CME ERROR: 4\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CSQ;" + QByteArray(5000, 'X') + "\r")), "\r\n+CME ERROR: 4\r\n");
    // The overlong line is not carried into the next one: a plain AT is answered normally.
    EXPECT_EQ(Joined(modem.Feed("AT\r")), "\r\nOK\r\n");
}

TEST(SimModemLine, CommandTableTakesNewCommands)
{
    using namespace velmo::sim;
    CSimModem modem(Quiet());
    // Add registers the handlers under the command name. read answers AT+CPIN?, and set answers
    // AT+CPIN=... with its first argument's text. With no test handler given, AT+CPIN=? is
    // refused.
    modem.CommandTable().Add("+CPIN", {.read = [](SimContext &, const SimCommand &) {
                                           return SimResult::Ok({"+CPIN: READY"});
                                       },
                                       .set = [](SimContext &, const SimCommand &c) {
                                           return c.Arg(0).text == "1234" ? SimResult::Ok()
                                                                          : SimResult::CmsError(kCmsNotAllowed);
                                       }});
    EXPECT_EQ(Joined(modem.Feed("AT+CPIN?\r")), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CPIN=\"1234\"\r")), "\r\nOK\r\n");
    // +CMS ERROR follows AT+CMEE like +CME ERROR: ERROR, numeric, verbose.
    EXPECT_EQ(Joined(modem.Feed("AT+CPIN=\"0000\"\r")), "\r\nERROR\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CMEE=1;+CPIN=\"0000\"\r")), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CMEE=2;+CPIN=\"0000\"\r")), "\r\n+CMS ERROR: operation not allowed\r\n");
    // cmee is still 2 from the line before, so the refusal of the test form is written out in
    // words.
    EXPECT_EQ(Joined(modem.Feed("AT+CPIN=?\r")), "\r\n+CME ERROR: operation not supported\r\n");
}

// Each test fills in `faults` and hands it to SetFaults on the quiet modem, or on its own echoing
// one.
class SimModemFaults : public testing::Test {
protected:
    CSimModem modem{Quiet()};
    SimFaults faults;
};

TEST_F(SimModemFaults, ErrorCommandReplacesTheAnswerAndIsNotRun)
{
    // The keys match regardless of case and ignore the arguments, so "at+cmgf" matches AT+CMGF=1.
    // Each value is sent as the whole answer.
    faults.errorCommands = {{"at+cmgf", "+CME ERROR: 10"}, {"AT+CGMI", "ERROR"}};
    modem.SetFaults(faults);
    EXPECT_EQ(Joined(modem.Feed("AT+CMGF=1\r")), "\r\n+CME ERROR: 10\r\n");
    EXPECT_EQ(Joined(modem.Feed("AT+CGMI\r")), "\r\nERROR\r\n");
    // Also when chained behind another command: the whole line is refused.
    EXPECT_EQ(Joined(modem.Feed("AT+CMEE=1;+CMGF=1\r")), "\r\n+CME ERROR: 10\r\n");
    // Neither chained command ran, so the message format and cmee both keep their defaults of 0.
    EXPECT_EQ(modem.Profile().messageFormat, 0);
    EXPECT_EQ(modem.Profile().cmee, 0);
    EXPECT_EQ(Joined(modem.Feed("AT+CGMM\r")), "\r\nSimModem 1\r\n\r\nOK\r\n");
}

TEST_F(SimModemFaults, SilentModemSendsNothingButHearsEverything)
{
    // A separate echoing modem shows that silence suppresses the echo as well as the answers,
    // while the lines are still recorded.
    CSimModem echoing;
    faults.silent = true;
    echoing.SetFaults(faults);
    EXPECT_TRUE(echoing.Feed("AT\rAT+CGMI\r").empty());
    EXPECT_EQ(echoing.Commands(), (QStringList{"AT", "AT+CGMI"}));
}

TEST_F(SimModemFaults, SilentCommandGetsOnlyItsEcho)
{
    CSimModem echoing;
    // The lower-case key still matches AT+CGMI. Only the answer is held back; the echo still goes
    // out.
    faults.silentCommands = {"at+cgmi"};
    echoing.SetFaults(faults);
    EXPECT_EQ(Joined(echoing.Feed("AT+CGMI\r")), "AT+CGMI\r");
    EXPECT_EQ(Joined(echoing.Feed("AT+CGMM\r")), "AT+CGMM\r\r\nSimModem 1\r\n\r\nOK\r\n");
}

TEST_F(SimModemFaults, ChunksCarryLatencyThenGaps)
{
    faults.chunkBytes = 4;
    faults.chunkGapMs = 7;
    faults.latencyMs = 30;
    faults.commandLatencyMs = {{"AT+CGMI", 50}};
    modem.SetFaults(faults);
    const auto outputs = modem.Feed("AT+CGMI\r");
    const QByteArray expected = "\r\nVelmo\r\n\r\nOK\r\n";
    // The 15-byte answer, cut into chunks of 4, gives (15 + 3) / 4 = 4 outputs, the last of them 3
    // bytes.
    ASSERT_EQ(outputs.size(), size_t((expected.size() + 3) / 4));
    // The first chunk waits the common latency plus the command's own latency, 30 + 50 = 80 ms.
    // Every later chunk waits only the 7 ms gap.
    EXPECT_EQ(outputs[0].delayMs, 80);
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_LE(outputs[i].bytes.size(), 4);
        if (i > 0) {
            EXPECT_EQ(outputs[i].delayMs, 7);
        }
    }
    EXPECT_EQ(Joined(outputs), expected);

    // Other commands wait only the common latency.
    const auto other = modem.Feed("AT\r");
    ASSERT_FALSE(other.empty());
    // AT has no entry in commandLatencyMs, so its first chunk waits only the common 30 ms.
    EXPECT_EQ(other[0].delayMs, 30);
}

TEST_F(SimModemFaults, GarbageAndNulBytesSurroundTheAnswer)
{
    faults.garbage = QByteArray("\xFF\x00~", 3);
    faults.nulBytes = true;
    modem.SetFaults(faults);
    // The garbage comes before the answer, and a NUL sits between the response line and the final
    // OK: 3 + 9 + 1 + 6 = 19 bytes.
    EXPECT_EQ(Joined(modem.Feed("AT+CGMI\r")), QByteArray("\xFF\x00~\r\nVelmo\r\n\x00\r\nOK\r\n", 19));
}

} // namespace
