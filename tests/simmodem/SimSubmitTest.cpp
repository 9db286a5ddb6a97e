// Sending messages to the simulated modem with AT+CMGS, fed straight into
// the interpreter: the prompt and body, PDU and text mode, what is recorded,
// and the per-message faults.

#include "SimModem.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <vector>

using velmo::sim::CSimModem;
using velmo::sim::SimFaults;
using velmo::sim::SimProfile;
using velmo::sim::SimSubmission;

namespace {

// The standard's example: "hellohello" to +46708251358, 23 octets.
const QByteArray kHello = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
// A flash message "Flash!" to +447700900123, 20 octets.
const QByteArray kFlash = "0011000C914477000910320010AA064676788E0E01";
// Two parts of one long message (8-bit reference 0xCC), 35 and 32 octets.
const QByteArray kPart1 = "0051000C914477000910320000AA17050003CC0201A061391DF47697416F33887E7F8300";
// Both parts carry reference 0xCC. ConcatenatedPartsJoinByIndex sends them out of order with
// another message between them.
const QByteArray kPart2 = "0051000C914477000910320000AA14050003CC0202C26E32081E96D341F4FBDB05";

const QByteArray kOk = "\r\nOK\r\n";
// This is the prompt of a default profile; the prompt= profile key picks the other forms shown in
// SimRudeness.
const QByteArray kPrompt = "\r\n> ";

// Chunks are concatenated in order and their per-chunk delays dropped, so comparisons see only the
// bytes.
QByteArray Joined(const std::vector<CSimModem::Output> &outputs)
{
    QByteArray out;
    for (const CSimModem::Output &output : outputs)
        out += output.bytes;
    return out;
}

SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

// References count from 1 per modem and only accepted messages take one, so Accepted(2) is the
// answer to the second message accepted.
QByteArray Accepted(int reference)
{
    return "\r\n+CMGS: " + QByteArray::number(reference) + "\r\n" + kOk;
}

class SimSubmit : public testing::Test {
protected:
    QByteArray Send(const QByteArray &bytes) { return Joined(modem.Feed(bytes)); }
    // AT+CMGS=<length>, then the body and Ctrl-Z; the answer to the body.
    QByteArray SendPdu(const QByteArray &hex, int length)
    {
        // The length is the count handed to AT+CMGS, 23 for kHello. The prompt is checked before
        // the body goes, so a missing prompt fails at the command rather than at the body.
        EXPECT_EQ(Send("AT+CMGS=" + QByteArray::number(length) + "\r"), kPrompt);
        return Send(hex + "\x1A");
    }

    // Each test gets a fresh modem, so its message references start at 1.
    CSimModem modem{Quiet()};
};

TEST_F(SimSubmit, PduIsDecodedRecordedAndGetsCountingReferences)
{
    EXPECT_EQ(Send("AT+CMGS=23\r"), kPrompt);
    EXPECT_TRUE(modem.AwaitingBody());
    // The body may come in pieces.
    EXPECT_EQ(Send(kHello.left(10)), "");
    EXPECT_EQ(Send(kHello.mid(10) + "\x1A"), Accepted(1));
    EXPECT_FALSE(modem.AwaitingBody());
    EXPECT_EQ(SendPdu(kFlash, 20), Accepted(2));

    const QList<SimSubmission> sent = modem.Submissions();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].destination, "+46708251358");
    EXPECT_EQ(sent[0].text, "hellohello");
    EXPECT_EQ(sent[0].validity, 0xAA);
    EXPECT_EQ(sent[0].raw, kHello);
    // tpduLength keeps the count given to AT+CMGS. A body whose size disagrees with it is refused,
    // as the WrongLength cases show.
    EXPECT_EQ(sent[0].tpduLength, 23);
    EXPECT_EQ(sent[0].messageReference, 1);
    EXPECT_TRUE(sent[0].accepted);
    EXPECT_TRUE(sent[1].flash);
    EXPECT_EQ(sent[1].messageReference, 2);
    EXPECT_TRUE(modem.Refused().isEmpty());
    EXPECT_EQ(modem.Commands(), (QStringList{"AT+CMGS=23", "AT+CMGS=20"})) << "a body is no command";
}

TEST_F(SimSubmit, EchoedBodyAndLineEndsAfterCtrlZAreIgnored)
{
    CSimModem echoing;
    // With echo on, the command is echoed up to its CR, and the LF that follows is not echoed.
    EXPECT_EQ(Joined(echoing.Feed("AT+CMGS=23\r\n")), "AT+CMGS=23\r" + kPrompt);
    // The body is echoed before the verdict. The CR LF after Ctrl-Z is dropped rather than read as
    // an empty command.
    EXPECT_EQ(Joined(echoing.Feed(kHello + "\x1A\r\n")), kHello + Accepted(1));
    // The CR LF before AT gives no answer of its own, so only AT is echoed and logged.
    EXPECT_EQ(Joined(echoing.Feed("\r\nAT\r")), "AT\r" + kOk);
    EXPECT_EQ(echoing.Commands(), (QStringList{"AT+CMGS=23", "AT"}));
}

TEST_F(SimSubmit, EscapeCancelsWithoutSending)
{
    EXPECT_EQ(Send("AT+CMGS=23\r"), kPrompt);
    // ESC aborts the half-sent body, and the modem answers OK without recording either a
    // submission or a refusal.
    EXPECT_EQ(Send(kHello.left(20) + "\x1B"), kOk);
    EXPECT_FALSE(modem.AwaitingBody());
    EXPECT_TRUE(modem.Submissions().isEmpty());
    EXPECT_TRUE(modem.Refused().isEmpty());
    EXPECT_EQ(Send("AT\r"), kOk);
    EXPECT_EQ(SendPdu(kHello, 23), Accepted(1)) << "a cancelled message takes no reference";
}

TEST_F(SimSubmit, PromptEndsTheCommandLine)
{
    // AT+CMEE=1 before AT+CMGS runs, the prompt ends the line, and +CMEE=0 after it is discarded.
    EXPECT_EQ(Send("AT+CMEE=1;+CMGS=23;+CMEE=0\r"), kPrompt);
    EXPECT_EQ(Send(kHello + "\x1A"), Accepted(1));
    EXPECT_EQ(modem.Profile().cmee, 1) << "the command after AT+CMGS must not run";
}

// Each case gives a +CMEE level that picks the error form: 0 gives plain ERROR, 1 a numbered code
// and 2 a worded one.
struct RefusedCase {
    const char *label;
    int cmee;
    const char *command;
    QByteArray body; // empty: the command itself is refused
    const char *answer;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.label, os);
}

class SimSubmitRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(SimSubmitRefused, AnswersTheErrorByCmee)
{
    const RefusedCase &c = GetParam();
    SimProfile profile = Quiet();
    profile.cmee = c.cmee;
    CSimModem modem(profile);
    QByteArray answer = Joined(modem.Feed(QByteArray(c.command) + "\r"));
    if (!c.body.isEmpty()) {
        ASSERT_EQ(answer, kPrompt);
        answer = Joined(modem.Feed(c.body + "\x1A"));
        ASSERT_EQ(modem.Refused().size(), 1);
        // The recorded error line has no CR LF framing: the expected answer minus its leading CR
        // LF equals the line plus a trailing CR LF.
        EXPECT_EQ(modem.Refused()[0].errorLine + "\r\n", QString(c.answer).mid(2));
        EXPECT_FALSE(modem.Refused()[0].accepted);
    }
    EXPECT_EQ(answer, QByteArray(c.answer));
    EXPECT_FALSE(modem.AwaitingBody());
    EXPECT_TRUE(modem.Submissions().isEmpty());
    // The next good message still gets the first reference.
    modem.Feed("AT+CMGF=0\rAT+CMGS=23\r");
    EXPECT_EQ(Joined(modem.Feed(kHello + "\x1A")), Accepted(1));
}

// A wrong length in either direction is refused only once the body arrives. UdlTooLarge differs
// from kHello by a user data length one larger than its data. Cases with no body are refused at
// the command: a quoted length, zero, no length, or a destination with letters. In text mode 160
// characters fit, so 161 fail. In IRA each '[' counts as two septets, so 80 of them plus 'x' make
// 161. 71 × 4 hex digits are 71 UCS2 characters, one over 70.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSubmitRefused,
    testing::Values(
        RefusedCase{"WrongLengthCmee1", 1, "AT+CMGS=22", kHello, "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"WrongLengthCmee0", 0, "AT+CMGS=24", kHello, "\r\nERROR\r\n"},
        RefusedCase{"WrongLengthCmee2", 2, "AT+CMGS=22", kHello, "\r\n+CMS ERROR: invalid PDU mode parameter\r\n"},
        RefusedCase{"OddHex", 1, "AT+CMGS=23", kHello.chopped(1), "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"UdlTooLarge", 1, "AT+CMGS=23", "0011000B916407281553F80000AA0BE8329BFD4697D9EC37",
                    "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"EmptyBody", 1, "AT+CMGS=23", "\r", "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"QuotedLength", 1, "AT+CMGS=\"23\"", {}, "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"ZeroLength", 1, "AT+CMGS=0", {}, "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"NoLength", 0, "AT+CMGS", {}, "\r\nERROR\r\n"},
        RefusedCase{"TextBadNumber", 1, "AT+CMGF=1;+CMGS=\"12AB\"", {}, "\r\n+CMS ERROR: 305\r\n"},
        RefusedCase{"TextTooLong", 1, "AT+CMGF=1;+CMGS=\"123\"", QByteArray(161, 'a'), "\r\n+CMS ERROR: 305\r\n"},
        RefusedCase{"TextExtensionCountsTwice", 1, "AT+CMGF=1;+CSCS=\"IRA\";+CMGS=\"123\"", QByteArray(80, '[') + "x",
                    "\r\n+CMS ERROR: 305\r\n"},
        // Text bodies are read strictly in the set: a "GSM" or "IRA" byte is never above 7F.
        RefusedCase{"TextGsmByteAbove7F", 1, "AT+CMGF=1;+CMGS=\"123\"", "Caf\xE9", "\r\n+CMS ERROR: 305\r\n"},
        RefusedCase{"TextIraByteAbove7F", 1, "AT+CMGF=1;+CSCS=\"IRA\";+CMGS=\"123\"", "\x80", "\r\n+CMS ERROR: 305\r\n"},
        // One PDU carries at most 160 septets (UDL A1 = 161, with its 141 octets of data).
        RefusedCase{"UdlOver160Septets", 1, "AT+CMGS=154", "0011000A818967452301000000A1" + QByteArray(282, '0'),
                    "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"UdlOver140Octets", 1, "AT+CMGS=154", "0011000A818967452301000800" "8D" + QByteArray(282, '0'),
                    "\r\n+CMS ERROR: 304\r\n"},
        RefusedCase{"TextUcs2TooLong", 1, "AT+CMGF=1;+CSMP=17,167,0,8;+CMGS=\"123\"", QByteArray(71 * 4, '1'),
                    "\r\n+CMS ERROR: 305\r\n"},
        RefusedCase{"TextUcs2NotHex", 1, "AT+CMGF=1;+CSMP=17,167,0,8;+CMGS=\"123\"", "04ZZ",
                    "\r\n+CMS ERROR: 305\r\n"}));

TEST_F(SimSubmit, TextModeUsesCsmpAndTheCharacterSet)
{
    EXPECT_EQ(Send("AT+CMGF=1;+CSCA=\"+447700900000\"\r"), kOk);
    EXPECT_EQ(Send("AT+CSMP?\r"), "\r\n+CSMP: 17,167,0,0\r\n" + kOk);
    // In the "GSM" set each byte is a septet; a CR starts a new line with a new prompt.
    EXPECT_EQ(Send("AT+CMGS=\"+447700900123\"\r"), kPrompt);
    // The explicit size 18 keeps the NUL byte in the body. Bytes 05 and 00 are read as GSM
    // septets, giving é and @ in the recorded text. The CR becomes a newline and draws a second
    // prompt, while raw keeps the 17 bytes without Ctrl-Z.
    EXPECT_EQ(Send(QByteArray("Caf\x05 \x00 5\rline two\x1A", 18)), kPrompt + Accepted(1));

    // UCS2 character set and coding: destination and body in UCS2 hex.
    EXPECT_EQ(Send("AT+CSCS=\"UCS2\";+CSMP=1,,0,24\r"), kOk);
    EXPECT_EQ(Send("AT+CSMP?\r"), "\r\n+CSMP: 1,167,0,24\r\n" + kOk);
    // In the UCS2 set the destination also comes as hex, and type 145 makes the modem prefix it
    // with +.
    EXPECT_EQ(Send("AT+CMGS=\"0030003700370030003000390030003000310032\",145\r"), kPrompt);
    EXPECT_EQ(Send("041F04400438043204350442002020AC\x1A"), Accepted(2));

    // The default alphabet in the UCS2 set: UCS2 hex too, counted in septets.
    EXPECT_EQ(Send("AT+CSMP=17,11,0,0;+CMGS=\"0031\"\r"), kPrompt);
    EXPECT_EQ(Send("00480069\x1A"), Accepted(3));

    const QList<SimSubmission> sent = modem.Submissions();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].mode, "text");
    EXPECT_EQ(sent[0].destination, "+447700900123");
    EXPECT_EQ(sent[0].serviceCentre, "+447700900000");
    EXPECT_EQ(sent[0].text, QString::fromUtf8("Café @ 5\nline two"));
    EXPECT_EQ(sent[0].raw, QString::fromLatin1("Caf\x05 \x00 5\nline two", 17));
    EXPECT_EQ(sent[0].firstOctet, 17);
    EXPECT_EQ(sent[0].validity, 167);
    EXPECT_EQ(sent[0].dcs, 0);
    EXPECT_FALSE(sent[0].unicode);
    EXPECT_EQ(sent[0].concatReference, -1);

    EXPECT_EQ(sent[1].destination, "+0770090012") << "type 145 marks the number international";
    EXPECT_EQ(sent[1].text, QString::fromUtf8("Привет €"));
    EXPECT_TRUE(sent[1].unicode);
    EXPECT_TRUE(sent[1].flash);
    EXPECT_EQ(sent[1].validity, -1) << "first octet 1 has no validity period";

    EXPECT_EQ(sent[2].destination, "1");
    EXPECT_EQ(sent[2].text, "Hi");
    EXPECT_EQ(sent[2].validity, 11);

    // ATZ brings the text-mode parameters back.
    EXPECT_EQ(Send("ATZ\rAT+CSMP?\r"), kOk + "\r\n+CSMP: 17,167,0,0\r\n" + kOk);
}

TEST_F(SimSubmit, TextModeTakesAnUnquotedNumberAndAFullMessage)
{
    // A PDU-mode command sent in text mode: the length is a number, the hex is text.
    EXPECT_EQ(Send("AT+CMGF=1;+CMGS=23\r"), kPrompt);
    // In text mode the unquoted 23 is taken as the destination itself, and the PDU hex is stored
    // as ordinary text.
    EXPECT_EQ(Send(kHello + "\x1A"), Accepted(1));
    EXPECT_EQ(Send("AT+CMGS=\"5\"\r"), kPrompt);
    // This is the limit: the TextTooLong case refuses 161 characters.
    EXPECT_EQ(Send(QByteArray(160, 'z') + "\x1A"), Accepted(2)) << "160 characters fit one message";
    ASSERT_EQ(modem.Submissions().size(), 2);
    EXPECT_EQ(modem.Submissions()[0].destination, "23");
    EXPECT_EQ(modem.Submissions()[0].text, QString::fromLatin1(kHello));
    EXPECT_EQ(modem.Submissions()[1].text.size(), 160);
}

TEST(SimRudeness, PromptFormsAndUnsolicitedLinesInsideTransactions)
{
    const struct {
        const char *prompt;
        QByteArray bytes;
    } forms[] = {{"crlf-blank", "\r\n> "}, {"crlf", "\r\n>"}, {"blank", "> "}, {"bare", ">"}};
    for (const auto &form : forms) {
        SimProfile profile = Quiet();
        // Each prompt value in the table picks one byte form. Parse accepts a null error pointer
        // here.
        ASSERT_TRUE(SimProfile::Parse(QStringLiteral("prompt=%1").arg(form.prompt), profile, nullptr));
        CSimModem modem(profile);
        EXPECT_EQ(Joined(modem.Feed("AT+CMGS=23\r")), form.bytes) << form.prompt;
    }
    SimProfile bad;
    // An unknown prompt form makes Parse refuse the whole text.
    EXPECT_FALSE(SimProfile::Parse(QStringLiteral("prompt=fancy"), bad, nullptr));

    // Echo is on by default; an unsolicited line comes between the echo and
    // the answer, before the prompt and before the verdict.
    CSimModem modem;
    SimFaults faults;
    faults.urcBeforeEveryAnswer = true;
    modem.SetFaults(faults);
    // One unsolicited line goes before each answer, and across this sequence they differ: +CMTI,
    // then RING, then +CREG.
    EXPECT_EQ(Joined(modem.Feed("AT\r")), "AT\r\r\n+CMTI: \"SM\",3\r\n" + kOk);
    EXPECT_EQ(Joined(modem.Feed("AT+CMGS=23\r")), "AT+CMGS=23\r\r\nRING\r\n" + kPrompt);
    // The echoed body comes first, then the unsolicited line, then the verdict with reference 1.
    EXPECT_EQ(Joined(modem.Feed(kHello + "\x1A")), kHello + "\r\n+CREG: 1\r\n" + Accepted(1));

    // A chatty port answers nothing, not even with its echo.
    faults = {};
    // The faults are reset first, so only the chatty fault is active.
    faults.chattyEveryMs = 100;
    modem.SetFaults(faults);
    EXPECT_EQ(Joined(modem.Feed("AT\r")), "");
}

TEST_F(SimSubmit, ConcatenatedPartsJoinByIndex)
{
    // Part two goes first and kHello sits between the parts. Each still takes the next reference:
    // 1, 2, 3.
    EXPECT_EQ(SendPdu(kPart2, 32), Accepted(1));
    EXPECT_EQ(SendPdu(kHello, 23), Accepted(2));
    EXPECT_EQ(SendPdu(kPart1, 35), Accepted(3));
    const QList<SimSubmission> sent = modem.Submissions();
    // JoinConcatenated picks the parts by reference and orders them by index. A reference with no
    // parts gives an empty string.
    EXPECT_EQ(velmo::sim::JoinConcatenated(sent, 0xCC), "Part one of two and part two.");
    EXPECT_EQ(velmo::sim::JoinConcatenated(sent, 0xCD), "");
}

TEST_F(SimSubmit, SmsServiceCommands)
{
    // +CSMS? answers the service followed by three support flags; setting service 0 echoes just
    // the three flags.
    EXPECT_EQ(Send("AT+CSMS?\r"), "\r\n+CSMS: 0,1,1,1\r\n" + kOk);
    EXPECT_EQ(Send("AT+CSMS=0\r"), "\r\n+CSMS: 1,1,1\r\n" + kOk);
    EXPECT_EQ(Send("AT+CSMS=?\r"), "\r\n+CSMS: (0,1)\r\n" + kOk);
    // +CSMS=5 is refused, and the error is in +CMS form because +CMEE was set to 1 earlier on the
    // same line.
    EXPECT_EQ(Send("AT+CMEE=1;+CSMS=5\r"), "\r\n+CMS ERROR: 303\r\n");
    EXPECT_EQ(Send("AT+CMGS=?\r"), kOk);
    // 256 does not fit in the one-octet first field, so +CSMP is refused.
    EXPECT_EQ(Send("AT+CSMP=256\r"), "\r\n+CMS ERROR: 305\r\n");
}

class SimSubmitFaults : public SimSubmit {
protected:
    // The faults are kept in the member so a test can add to them and apply the whole set again,
    // as the errorAlways step does.
    void Use(const SimFaults &f)
    {
        faults = f;
        modem.SetFaults(faults);
    }
    SimFaults faults;
};

TEST_F(SimSubmitFaults, ErrorsByMessageNumberThenDestinationThenAlways)
{
    faults.errorForMessage = {{2, "+CMS ERROR: 330"}, {4, "ERROR"}};
    faults.errorForNumber = {{"+447700900123", "+CMS ERROR: 500"}};
    // Messages are counted in send order, accepted or not: message 2 draws 330 by its number, and
    // message 3, kFlash, draws 500 by its destination.
    Use(faults);
    EXPECT_EQ(SendPdu(kHello, 23), Accepted(1));
    EXPECT_EQ(SendPdu(kHello, 23), "\r\n+CMS ERROR: 330\r\n");
    EXPECT_EQ(SendPdu(kFlash, 20), "\r\n+CMS ERROR: 500\r\n");
    // A malformed body counts as a message too, and the injected error wins.
    EXPECT_EQ(SendPdu(kHello, 22), "\r\nERROR\r\n");
    // Message 5 matches no rule and is accepted with reference 2, because the three refusals took
    // none.
    EXPECT_EQ(SendPdu(kHello, 23), Accepted(2));

    faults.errorAlways = "+CMS ERROR: 331";
    Use(faults);
    // errorAlways refuses message 6. The refused list then holds 330, 500, ERROR and 331, in send
    // order.
    EXPECT_EQ(SendPdu(kHello, 23), "\r\n+CMS ERROR: 331\r\n");

    EXPECT_EQ(modem.Submissions().size(), 2);
    const QList<SimSubmission> refused = modem.Refused();
    ASSERT_EQ(refused.size(), 4);
    EXPECT_EQ(refused[0].errorLine, "+CMS ERROR: 330");
    EXPECT_EQ(refused[1].destination, "+447700900123");
    EXPECT_EQ(refused[1].errorLine, "+CMS ERROR: 500");
    EXPECT_EQ(refused[2].errorLine, "ERROR");
    EXPECT_EQ(refused[3].messageReference, -1);
}

TEST_F(SimSubmitFaults, NoFinalAnswerLeavesTheModemUsable)
{
    faults.noFinalAnswer = true;
    Use(faults);
    // The body gets no answer at all, yet the modem leaves the body state and records a refusal
    // with an empty error line and the decoded text.
    EXPECT_EQ(SendPdu(kHello, 23), "");
    EXPECT_FALSE(modem.AwaitingBody());
    EXPECT_EQ(Send("AT\r"), kOk);
    ASSERT_EQ(modem.Refused().size(), 1);
    EXPECT_TRUE(modem.Refused()[0].errorLine.isEmpty());
    EXPECT_EQ(modem.Refused()[0].text, "hellohello");
}

TEST_F(SimSubmitFaults, NoPromptStillReadsTheBody)
{
    faults.noPrompt = true;
    Use(faults);
    EXPECT_EQ(Send("AT+CMGS=23\r"), "");
    EXPECT_TRUE(modem.AwaitingBody());
    EXPECT_EQ(Send(kHello + "\x1A"), Accepted(1));
    // A program that gives up sends ESC.
    EXPECT_EQ(Send("AT+CMGS=23\r\x1B"), kOk);
}

TEST_F(SimSubmitFaults, SubmitLatencyDelaysOnlyTheAnswerToTheBody)
{
    faults.latencyMs = 5;
    faults.submitLatencyMs = 40;
    Use(faults);
    const auto prompt = modem.Feed("AT+CMGS=23\r");
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(prompt[0].delayMs, 5);
    const auto answer = modem.Feed(kHello + "\x1A");
    ASSERT_EQ(answer.size(), 1u);
    // The answer to the body waits latencyMs plus submitLatencyMs, 5 + 40 = 45 ms, while the
    // prompt waits only the plain 5.
    EXPECT_EQ(answer[0].delayMs, 45);
    EXPECT_EQ(answer[0].bytes, Accepted(1));
}

TEST_F(SimSubmitFaults, ErrorCommandRefusesThePrompt)
{
    faults.errorCommands = {{"AT+CMGS", "+CMS ERROR: 302"}};
    Use(faults);
    // The injected error replaces the prompt, so no body is awaited afterwards.
    EXPECT_EQ(Send("AT+CMGS=23\r"), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_FALSE(modem.AwaitingBody());
    EXPECT_EQ(Send(kHello + "\r"), "\r\nERROR\r\n") << "the hex is an ordinary (bad) command line now";
}

// A modem some program left at the prompt: what is written next is a body.
TEST(SimLeftAtPrompt, TheNextBytesBecomeAMessageUntilEscOrCtrlZ)
{
    const struct {
        const char *name;
        int format;          // AT+CMGF
        QByteArray written;  // what the next program writes
        bool recordedSent;   // a message to the stranger went out
        int recordedRefused; // bodies that were refused
    } cases[] = {
        {"text, commands typed as text", 1, "AT\rAT+CMGF=1\r\x1A", true, 0},
        {"text, cancelled", 1, "\x1B\r", false, 0},
        {"PDU, commands are no PDU", 0, "AT\rAT+CMGF=0\r\x1A", false, 1},
        {"PDU, cancelled", 0, "\x1B\r", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimProfile profile = Quiet();
        profile.messageFormat = c.format;
        CSimModem modem(profile);
        // The modem is put straight into the body state, with no AT+CMGS having been sent.
        modem.LeaveAtPrompt();
        EXPECT_TRUE(modem.AwaitingBody());
        // In text mode everything up to Ctrl-Z becomes one message to kStrangerNumber, with each
        // CR turned into a newline. In PDU mode the same bytes are not valid hex, so one refusal
        // is recorded. ESC in either mode records nothing.
        modem.Feed(c.written);
        EXPECT_FALSE(modem.AwaitingBody());
        ASSERT_EQ(modem.Submissions().size(), c.recordedSent ? 1 : 0);
        if (c.recordedSent) {
            EXPECT_EQ(modem.Submissions()[0].destination, CSimModem::kStrangerNumber);
            EXPECT_EQ(modem.Submissions()[0].text, "AT\nAT+CMGF=1\n");
        }
        EXPECT_EQ(modem.Refused().size(), c.recordedRefused);
        // Back in the command state.
        EXPECT_EQ(Joined(modem.Feed("AT\r")), kOk);
    }
}

} // namespace
