// The four senders against the simulated modem over a pty. Assertions are on
// what the modem received and decoded, not on strings the senders built.

#include "modem/MessagePlan.h"
#include "modem/SenderFixture.h"

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>

using namespace velmo;
using namespace velmo::modem;
using velmo::test::CSimLine;

namespace {

using namespace velmo::test;

class AllSendersTest : public SenderPacingTest {};

TEST_P(AllSendersTest, DeliversShortAndLongMessages)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok()) << f.line.error.toStdString();
    const QString shortText = QStringLiteral("Clinic reminder: your appointment is at 10:30.");
    const QString longText = Repeat(QStringLiteral("Long message for the school newsletter. "), 320);
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), shortText)), QString());
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("07700900124"), longText)), QString());

    const auto submissions = f.line.server->Submissions();
    ASSERT_FALSE(submissions.isEmpty());
    const bool textMode = sender() == Sender::Text || sender() == Sender::TextDirect;
    if (textMode) {
        // Text mode: independent messages, each a full 160 characters.
        EXPECT_EQ(submissions.size(), 1 + 2);
        QStringList texts;
        for (const auto &s : submissions)
            texts << s.text;
        EXPECT_EQ(texts, (QStringList{shortText, longText.left(160), longText.mid(160)}));
    } else {
        EXPECT_EQ(submissions.size(), 1 + 3); // 152 + 152 + 16
        EXPECT_EQ(DeliveredTexts(submissions), (QStringList{shortText, longText}));
        EXPECT_EQ(submissions[1].concatTotal, 3);
    }
    EXPECT_EQ(submissions[0].destination, QStringLiteral("+447700900123"));
    EXPECT_EQ(submissions[1].destination, QStringLiteral("07700900124"));
}

TEST_P(AllSendersTest, RefusalsBecomeTheModemsErrorText)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    sim::SimFaults faults;
    faults.errorForNumber.insert(QStringLiteral("+447700900001"), QStringLiteral("+CMS ERROR: 330"));
    f.line.server->SetFaults(faults);
    f.line.server->UpdateProfile([](sim::SimProfile &p) { p.cmee = 1; });
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900001"), QStringLiteral("hi"))),
              QStringLiteral("+CMS ERROR: 330"));

    // A bare ERROR after the body.
    faults.errorForNumber.insert(QStringLiteral("+447700900002"), QStringLiteral("ERROR"));
    f.line.server->SetFaults(faults);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900002"), QStringLiteral("hi"))), QStringLiteral("ERROR"))
        << "no code is made up for a bare ERROR";

    // Nothing after the body: no answer is no success, and no refusal
    // either. Every channel says the message may have gone out.
    faults.noFinalAnswer = true;
    f.line.server->SetFaults(faults);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900003"), QStringLiteral("hi"))),
              QStringLiteral("No answer from the modem: may have been sent"));
    EXPECT_TRUE(f.line.server->Submissions().isEmpty());
}

// Whoever calls them, the senders refuse a number or service centre that is
// not an optional "+" and 1 to 20 digits before the modem hears a thing: in
// text mode a quote or Ctrl-Z would end AT+CMGS="..." and start a command of
// its own; in PDU mode letters would be packed as nibbles and a long number
// wrap the length octet.
TEST_P(AllSendersTest, AnAddressThatIsNotANumberNeverReachesTheModem)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    const QString badNumber = RefusalText(PlanRefusal::InvalidNumber, 0);
    const QString badCentre = RefusalText(PlanRefusal::InvalidServiceCentre, 0);
    const struct {
        QString number;
        QString centre;
        QString error;
    } cases[] = {
        {QString(), QString(), badNumber},
        {QStringLiteral("+"), QString(), badNumber},
        {QStringLiteral("+4477009OO123"), QString(), badNumber},
        {QStringLiteral("+447700900123\"\rAT+CMGS=\"+15559999999"), QString(), badNumber},
        {QStringLiteral("+447700900123\x1a"), QString(), badNumber},
        {QStringLiteral("1").repeated(1000), QString(), badNumber},
        {QStringLiteral("+447700900123"), QStringLiteral("1").repeated(1000), badCentre},
        {QStringLiteral("+447700900123"), QStringLiteral("+44\",145\rATD+1"), badCentre},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number.left(40).toStdString() + " / " + c.centre.left(40).toStdString());
        EXPECT_EQ(f.Send(sender(), Sms(c.number, QStringLiteral("hi"), c.centre)), c.error);
    }
    EXPECT_EQ(SubmitCommands(f.line.server->Commands()), 0);
    EXPECT_FALSE(f.line.server->Commands().join(QLatin1Char('\n')).contains(QLatin1String("+1555")));
    EXPECT_TRUE(f.line.server->Submissions().isEmpty());

    // The longest number there is still goes out.
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+12345678901234567890"), QStringLiteral("hi"))), QString());
    ASSERT_EQ(f.line.server->Submissions().size(), 1);
    EXPECT_EQ(f.line.server->Submissions()[0].destination, QStringLiteral("+12345678901234567890"));
}

// A message that needs more than 255 parts is refused whole before anything
// is sent: the concatenation counters would wrap (the 256th numbered 00).
TEST_P(AllSendersTest, MoreThan255PartsAreRefusedBeforeAnythingIsSent)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    const bool textMode = sender() == Sender::Text || sender() == Sender::TextDirect;
    const QString text = Repeat(QStringLiteral("x"), 120000);
    const int parts = textMode ? 750 : 790; // 160 or 152 letters a part
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), text)),
              RefusalText(PlanRefusal::TooManyParts, parts));
    EXPECT_EQ(SubmitCommands(f.line.server->Commands()), 0);
    EXPECT_TRUE(f.line.server->Submissions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Senders, AllSendersTest,
                         ::testing::Combine(::testing::Values(Sender::Pdu, Sender::Text, Sender::PduDirect,
                                                              Sender::TextDirect),
                                            ::testing::Bool()),
                         SenderPacingName);

// --- what is said before each message ------------------------------------------

// The command lines the modem got before each AT+CMGS since the one before.
QList<QStringList> SaidBeforeEachSubmit(const QStringList &commands)
{
    QList<QStringList> groups;
    QStringList group;
    for (const QString &command : commands) {
        if (command.startsWith(QLatin1String("AT+CMGS="))) {
            groups << group;
            group.clear();
        } else {
            group << command;
        }
    }
    return groups;
}

// Each test chooses its pacing; the parameter is the sender.
class SetUpTest : public ::testing::TestWithParam<Sender> {
protected:
    Sender sender() const { return GetParam(); }
    // Sends one message and returns what the modem was told before its AT+CMGS.
    QStringList SendOne(SenderFixture &f, const QString &expected = {})
    {
        const qsizetype before = f.line.server->Commands().size();
        EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("set up?"))), expected);
        const QList<QStringList> groups = SaidBeforeEachSubmit(f.line.server->Commands().mid(before));
        return groups.isEmpty() ? QStringList{QStringLiteral("(no AT+CMGS)")} : groups.first();
    }
    bool TextMode() const { return sender() == Sender::Text || sender() == Sender::TextDirect; }
    QString Format() const { return TextMode() ? QStringLiteral("AT+CMGF=1") : QStringLiteral("AT+CMGF=0"); }
};

// Fast sending sets the channel up once, then each message is its AT+CMGS and
// body alone; an error, a time-out or a reopen sets it up again.
TEST_P(SetUpTest, FastSendingSetsUpOnceAndAgainAfterDoubt)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    EXPECT_TRUE(SendOne(f).contains(Format()));
    EXPECT_EQ(SendOne(f), QStringList());
    EXPECT_EQ(SendOne(f), QStringList());

    // A refusal.
    sim::SimFaults faults;
    faults.errorAlways = QStringLiteral("+CMS ERROR: 38");
    f.line.server->SetFaults(faults);
    EXPECT_EQ(SendOne(f, QStringLiteral("+CMS ERROR: 38")), QStringList());
    f.line.server->SetFaults({});
    EXPECT_TRUE(SendOne(f).contains(Format()));
    EXPECT_EQ(SendOne(f), QStringList());

    // A time-out: AT+CMGS gets no answer at all.
    faults = {};
    faults.silentCommands = {QStringLiteral("AT+CMGS")};
    f.line.server->SetFaults(faults);
    SendOne(f, QStringLiteral("Failed to receive a response from the modem."));
    f.line.server->SetFaults({});
    EXPECT_TRUE(SendOne(f).contains(Format()));
    EXPECT_EQ(SendOne(f), QStringList());

    // A reopen.
    f.port.Close();
    f.direct.Close();
    EXPECT_TRUE(SendOne(f).contains(Format()));
    EXPECT_EQ(SendOne(f), QStringList());
    EXPECT_FALSE(f.line.server->AwaitingBody());
}

// The system's pacing says everything before every message, as it always did.
TEST_P(SetUpTest, TheSystemPacingSetsUpEveryMessage)
{
    SenderFixture f(false);
    ASSERT_TRUE(f.line.ok());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QStringList said = SendOne(f);
        EXPECT_TRUE(said.contains(Format())) << said.join(QLatin1Char('|')).toStdString();
        if (IsDirect(sender()))
            continue; // the byte-wise channel greets once per opening and asks nothing before a part
        ASSERT_GE(said.size(), 4);
        EXPECT_EQ(said.mid(0, 3), (QStringList{QStringLiteral("AT"), QStringLiteral("AT+CSMS=0"), Format()}));
        EXPECT_EQ(said.last(), QStringLiteral("AT+CMGF?"));
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, SetUpTest,
                         ::testing::Values(Sender::Pdu, Sender::Text, Sender::PduDirect, Sender::TextDirect),
                         [](const ::testing::TestParamInfo<Sender> &info) { return std::string(NameOf(info.param)); });

// The modem's decoder must agree with the encoder on every case.
struct AgreementCase {
    const char *name;
    QString text;
    QString number;
    QString serviceCentre;
    bool unicode;
    bool flash;
    int parts;
};

TEST(PduAgreementTest, TheModemDecodesWhatWasEncoded)
{
    const QString escapes = QStringLiteral("^{}\\[~]|€");
    const QString ucs2 = QStringLiteral("Grüße, Привет, 你好! ");
    const AgreementCase cases[] = {
        {"short", QStringLiteral("hello"), "+447700900123", "", false, false, 1},
        {"160", Repeat(QStringLiteral("abcdefghij"), 160), "+447700900123", "", false, false, 1},
        {"161", Repeat(QStringLiteral("abcdefghij"), 161), "+447700900123", "", false, false, 2},
        {"300", Repeat(QStringLiteral("0123456789"), 300), "+447700900123", "", false, false, 2},
        {"1600", Repeat(QStringLiteral("The quick brown fox. "), 1600), "+447700900123", "", false, false, 11},
        {"escapes", escapes + escapes, "+447700900123", "", false, false, 1},
        {"e-acute counts one", Repeat(QStringLiteral("é"), 160), "+447700900123", "", false, false, 1},
        {"bracket counts two", Repeat(QStringLiteral("["), 80), "+447700900123", "", false, false, 1},
        {"bracket over 160 septets", Repeat(QStringLiteral("["), 81), "+447700900123", "", false, false, 2},
        // Parts are counted by septets too, or the end of the text would be lost.
        {"200 escapes", Repeat(QStringLiteral("{"), 200), "+447700900123", "", false, false, 3},
        {"ucs2 70", Repeat(ucs2, 70), "+447700900123", "", true, false, 1},
        {"ucs2 71", Repeat(ucs2, 71), "+447700900123", "", true, false, 2},
        {"ucs2 130", Repeat(ucs2, 130), "+447700900123", "", true, false, 2}, // 66 + 64, no empty third
        {"ucs2 132", Repeat(ucs2, 132), "+447700900123", "", true, false, 2},
        {"gsm 301", Repeat(QStringLiteral("abcdefghij"), 301), "+447700900123", "", false, false, 2},
        {"flash gsm", QStringLiteral("Alert"), "+447700900123", "", false, true, 1},
        {"flash ucs2", QStringLiteral("Тревога"), "+447700900123", "", true, true, 1},
        {"centre with plus", QStringLiteral("via centre"), "+447700900123", "+447785016005", false, false, 1},
        {"centre without plus", QStringLiteral("via centre"), "07700900123", "07785016005", false, false, 1},
        {"160 to 12 digits", Repeat(QStringLiteral("x"), 160), "+447700900123", "", false, false, 1},
        {"160 to 13 digits", Repeat(QStringLiteral("x"), 160), "+4477009001234", "", false, false, 2},
        {"70 ucs2 to 13 digits", Repeat(QStringLiteral("й"), 70), "+4477009001234", "", true, false, 2},
        {"emoji across a part boundary", Repeat(QStringLiteral("a"), 65) + QStringLiteral("😀") + Repeat(QStringLiteral("b"), 10),
         "+447700900123", "", true, false, 2},
    };
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    int expectedTotal = 0;
    for (const AgreementCase &c : cases) {
        SCOPED_TRACE(c.name);
        f.SetOptions(c.flash, c.unicode);
        const int before = int(f.line.server->Submissions().size());
        ASSERT_EQ(f.Send(Sender::Pdu, Sms(c.number, c.text, c.serviceCentre)), QString());
        const auto all = f.line.server->Submissions();
        const auto mine = all.mid(before);
        ASSERT_EQ(int(mine.size()), c.parts);
        expectedTotal += c.parts;
        EXPECT_EQ(DeliveredTexts(mine), QStringList{c.text});
        for (const sim::SimSubmission &s : mine) {
            EXPECT_EQ(s.destination, c.number);
            EXPECT_EQ(s.serviceCentre, c.serviceCentre);
            EXPECT_EQ(s.flash, c.flash);
            EXPECT_EQ(s.unicode, c.unicode);
            EXPECT_EQ(s.dcs, (c.flash ? 0x10 : 0) | (c.unicode ? 0x08 : 0));
            if (c.parts > 1) {
                EXPECT_EQ(s.concatTotal, c.parts);
                EXPECT_EQ(s.concatReference, int(f.reference.Current() & 0xFFFF));
            } else {
                EXPECT_EQ(s.concatReference, -1);
            }
        }
    }
    EXPECT_EQ(int(f.line.server->Submissions().size()), expectedTotal);
}

TEST(PduSenderTest, ConsecutiveMessagesTakeConsecutiveReferences)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    const QString text = Repeat(QStringLiteral("r"), 200);
    ASSERT_EQ(f.Send(Sender::Pdu, Sms(QStringLiteral("+447700900123"), text)), QString());
    ASSERT_EQ(f.Send(Sender::Pdu, Sms(QStringLiteral("+447700900123"), text)), QString());
    const auto s = f.line.server->Submissions();
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].concatReference, s[1].concatReference);
    EXPECT_EQ(s[2].concatReference, s[0].concatReference + 1);
}

TEST(PduSenderTest, AModemLeftInTextModeIsSwitchedBack)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    f.port.Open(unsigned(f.pacing.quietTimeMs), CSimLine::kPort);
    // Another program puts the modem into text mode between the set-up and the part.
    f.line.server->UpdateProfile([](sim::SimProfile &p) { p.messageFormat = 1; });
    ASSERT_EQ(f.Send(Sender::Pdu, Sms(QStringLiteral("+447700900123"), QStringLiteral("back to pdu"))), QString());
    ASSERT_EQ(f.line.server->Submissions().size(), 1);
    EXPECT_EQ(f.line.server->Submissions()[0].mode, QStringLiteral("pdu"));
}

TEST(TextSenderTest, ParametersCharacterSetsAndBodies)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    // Unicode switched on, but the text needs none: GSM parameters.
    f.SetOptions(false, true);
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QStringLiteral("plain"))), QString());
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CSMP=17,255,0,0")));

    // A Unicode text: UCS2 parameters, a hex character set and a hex body.
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QStringLiteral("Привет"))), QString());
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CSMP=17,255,0,8")));
    auto s = f.line.server->Submissions();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[1].text, QStringLiteral("Привет"));
    EXPECT_TRUE(s[1].unicode);

    // The modem was left in a hex set; a plain text switches it back to GSM.
    f.SetOptions(true, false);
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QStringLiteral("flash plain"))), QString());
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CSMP=17,255,0,16")));
    EXPECT_EQ(f.line.server->Profile().charset, QStringLiteral("GSM"));
    s = f.line.server->Submissions();
    EXPECT_EQ(s.last().text, QStringLiteral("flash plain"));
    EXPECT_TRUE(s.last().flash);

    // An empty body goes out as one blank.
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QString())), QString());
    EXPECT_EQ(f.line.server->Submissions().last().text, QStringLiteral(" "));

    // 71 Unicode characters: two messages, a full one of 70 and the last one.
    f.SetOptions(false, true);
    const QString seventyOne = Repeat(QStringLiteral("ж"), 71);
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), seventyOne)), QString());
    s = f.line.server->Submissions();
    EXPECT_EQ(s[s.size() - 2].text, seventyOne.left(70));
    EXPECT_EQ(s.last().text, seventyOne.mid(70));
}

TEST(TextSenderTest, EscapedCharactersShortenTheParts)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    const QString text = Repeat(QStringLiteral("€"), 200); // 400 septets
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), text)), QString());
    QStringList texts;
    for (const auto &s : f.line.server->Submissions())
        texts << s.text;
    EXPECT_EQ(texts, (QStringList{text.left(80), text.mid(80, 80), text.mid(160)}));
}

TEST(TextSenderTest, ACustomCentreIsRestoredAfterSuccessAndRefusal)
{
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok());
    const QString custom = QStringLiteral("+441111111111");
    ASSERT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QStringLiteral("via custom"), custom)),
              QString());
    EXPECT_EQ(f.line.server->Submissions().last().serviceCentre, custom);
    EXPECT_EQ(f.line.server->Profile().serviceCentre, QStringLiteral("+447785016005"));

    sim::SimFaults faults;
    faults.errorAlways = QStringLiteral("+CMS ERROR: 500");
    f.line.server->SetFaults(faults);
    f.line.server->UpdateProfile([](sim::SimProfile &p) { p.cmee = 1; });
    EXPECT_EQ(f.Send(Sender::Text, Sms(QStringLiteral("+447700900123"), QStringLiteral("refused"), custom)),
              QStringLiteral("+CMS ERROR: 500"));
    const QStringList commands = f.line.server->Commands();
    EXPECT_EQ(commands.last(), QStringLiteral("AT+CSCA=\"+447785016005\",145"));
    EXPECT_EQ(f.line.server->Profile().serviceCentre, QStringLiteral("+447785016005"));
}

TEST(FaultyModemTest, GarbageStallAndDisappearanceGiveClearErrors)
{
    for (const Sender sender : {Sender::Pdu, Sender::Text}) {
        SCOPED_TRACE(NameOf(sender));
        {
            SenderFixture f(false);
            ASSERT_TRUE(f.line.ok());
            sim::SimFaults faults;
            faults.silent = true;
            f.line.server->SetFaults(faults);
            // No prompt ever came, so no body was written: nothing went out.
            EXPECT_EQ(f.Send(sender, Sms(QStringLiteral("+447700900123"), QStringLiteral("stalled"))),
                      QStringLiteral("Failed to receive a response from the modem."));
        }
        {
            SenderFixture f(false);
            ASSERT_TRUE(f.line.ok());
            // Noise instead of a verdict: neither OK nor an error is no success.
            sim::SimFaults faults;
            faults.errorAlways = QString::fromLatin1("\x13\x07#@! garbled");
            f.line.server->SetFaults(faults);
            EXPECT_EQ(f.Send(sender, Sms(QStringLiteral("+447700900123"), QStringLiteral("noise"))),
                      QStringLiteral("No answer from the modem: may have been sent"));
            EXPECT_TRUE(f.line.server->Submissions().isEmpty());
        }
        {
            SenderFixture f(false);
            ASSERT_TRUE(f.line.ok());
            sim::SimFaults faults;
            faults.submitLatencyMs = 100;
            f.line.server->SetFaults(faults);
            QThread *pull = QThread::create([&f] {
                f.line.server->WaitForCommands(3, 2000);
                f.line.server->Disconnect();
            });
            pull->start();
            const QString error = f.Send(sender, Sms(QStringLiteral("+447700900123"), Repeat(QStringLiteral("d"), 400)));
            pull->wait();
            delete pull;
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

} // namespace
