// Send outcomes against modems that behave like real ones: echo on,
// unsolicited lines inside transactions, text-form errors, late verdicts,
// prompt variants. Every case runs on all four senders under both pacing
// presets, against the simulated modem over a pty.

#include "modem/AtCommands.h"
#include "modem/DeviceQueries.h"
#include "modem/SenderFixture.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace velmo;
using namespace velmo::modem;
using namespace velmo::test;

namespace {

bool IsTextMode(Sender sender)
{
    return sender == Sender::Text || sender == Sender::TextDirect;
}

QStringList TextsOf(const QList<sim::SimSubmission> &submissions)
{
    QStringList texts;
    for (const sim::SimSubmission &s : submissions)
        texts << s.text;
    return texts;
}

// What arrived for one message: text mode sends independent messages, PDU
// mode the parts of one.
QString Arrived(Sender sender, const QList<sim::SimSubmission> &submissions)
{
    return IsTextMode(sender) ? TextsOf(submissions).join(QString()) : DeliveredTexts(submissions).join(QString());
}

class TruthfulSendTest : public SenderPacingTest {};

TEST_P(TruthfulSendTest, EchoedBodiesDecideNothing)
{
    const struct {
        const char *body;
        const char *refusal; // the modem's answer to the body; null: accepted
        const char *expected;
    } cases[] = {
        {"OK", "+CMS ERROR: 500", "+CMS ERROR: 500"},
        {"All OK, see you at 5", "+CMS ERROR: 330", "+CMS ERROR: 330"},
        {"ERROR", nullptr, ""},
        {"Line one\nERROR\nline three", nullptr, ""},
        {"OK\n+CMS ERROR: 1\nERROR", nullptr, ""},
        {"Refused", "+CMS ERROR: Unidentified subscriber", "+CMS ERROR: Unidentified subscriber"},
        {"+CMGS: 5\nOK", "ERROR", "ERROR"},
    };
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    f.line.server->UpdateProfile([](sim::SimProfile &p) { p.cmee = 1; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        sim::SimFaults faults;
        if (c.refusal)
            faults.errorAlways = QString::fromLatin1(c.refusal);
        f.line.server->SetFaults(faults);
        const int before = int(f.line.server->Submissions().size());
        EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QString::fromLatin1(c.body))),
                  QString::fromLatin1(c.expected));
        EXPECT_EQ(int(f.line.server->Submissions().size()), before + (c.refusal ? 0 : 1));
    }
}

TEST_P(TruthfulSendTest, UnsolicitedLinesAreNoAnswers)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    sim::SimFaults faults;
    faults.urcBeforeEveryAnswer = true; // before every echo's answer, the prompt and the verdict
    f.line.server->SetFaults(faults);
    f.line.server->UpdateProfile([](sim::SimProfile &p) {
        p.cmee = 1;
        p.urcEveryMs = 20; // and at random moments besides
    });
    const QString shortText = QStringLiteral("Meeting moved to 3 pm");
    const QString longText = Repeat(QStringLiteral("A long note for the parents. "), 330);
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), shortText)), QString());
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("07700900124"), longText)), QString());
    const auto submissions = f.line.server->Submissions();
    ASSERT_FALSE(submissions.isEmpty());
    EXPECT_EQ(submissions.first().text, shortText);
    EXPECT_EQ(Arrived(sender(), submissions.mid(1)), longText);

    faults.errorAlways = QStringLiteral("+CMS ERROR: 38");
    f.line.server->SetFaults(faults);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), shortText)), QStringLiteral("+CMS ERROR: 38"));
}

TEST_P(TruthfulSendTest, OnePartMeansOnePartAndEscapesAreNeverCut)
{
    const QString letters151 = Repeat(QStringLiteral("abcdefghij"), 151);
    const struct {
        const char *name;
        QString text;
        int pduParts;
    } cases[] = {
        {"159 letters and a euro", Repeat(QStringLiteral("x"), 159) + QStringLiteral("€"), 2},
        {"151 letters, a euro, 20 letters", letters151 + QStringLiteral("€") + Repeat(QStringLiteral("y"), 20), 2},
        {"escapes on every boundary", Repeat(QStringLiteral("a€"), 160), 2},
        {"80 brackets", Repeat(QStringLiteral("["), 80), 1},
    };
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(f.line.server->Submissions().size());
        ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("9876543210"), c.text)), QString());
        const auto mine = f.line.server->Submissions().mid(before);
        EXPECT_EQ(Arrived(sender(), mine), c.text);
        if (!IsTextMode(sender()))
            EXPECT_EQ(int(mine.size()), c.pduParts);
        EXPECT_TRUE(f.line.server->Refused().isEmpty());
    }
}

TEST_P(TruthfulSendTest, AMessageIsSentOnlyWhenEveryPartWas)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    f.line.server->UpdateProfile([](sim::SimProfile &p) { p.cmee = 1; });
    const QString text = Repeat(QStringLiteral("p"), 400); // three parts in either mode
    for (const int refusedPart : {1, 2, 3}) {
        SCOPED_TRACE(refusedPart);
        sim::SimFaults faults;
        const int bodiesSoFar = int(f.line.server->Submissions().size() + f.line.server->Refused().size());
        faults.errorForMessage.insert(bodiesSoFar + refusedPart, QStringLiteral("+CMS ERROR: 38"));
        f.line.server->SetFaults(faults);
        const int before = int(f.line.server->Submissions().size());
        // A refusal after the first part says how many went before it: they arrived.
        EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), text)),
                  refusedPart == 1 ? QStringLiteral("+CMS ERROR: 38")
                                   : QStringLiteral("Refused after %1 of 3 parts: +CMS ERROR: 38").arg(refusedPart - 1));
        // Nothing is sent after a refused part: the message cannot arrive whole.
        EXPECT_EQ(int(f.line.server->Submissions().size()), before + refusedPart - 1);
    }

    // Stop takes effect between messages: once the first part went out, the
    // message is finished, every part of it.
    f.line.server->SetFaults({});
    f.line.server->SetSubmissionLog([&f](const sim::SimSubmission &) { f.stop = true; });
    int before = int(f.line.server->Submissions().size());
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), text)), QString());
    EXPECT_EQ(int(f.line.server->Submissions().size()), before + 3);
    EXPECT_EQ(Arrived(sender(), f.line.server->Submissions().mid(before)), text);
    // A stop before a message begins sends nothing of it.
    f.line.server->SetSubmissionLog({});
    before = int(f.line.server->Submissions().size());
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), text)), QStringLiteral("Stopped"));
    EXPECT_EQ(int(f.line.server->Submissions().size()), before);
}

// What became of a message when the modem goes wrong part-way: refused,
// sent in part, or perhaps sent; the kind says it, the parts say how far it got.
TEST_P(TruthfulSendTest, AModemThatGoesWrongMidMessageSaysHowFarItGot)
{
    using Kind = CSMSException::Kind;
    const QString text = Repeat(QStringLiteral("q"), 400); // three parts in either mode
    const struct {
        const char *what;
        int stallAfter, vanishAfter;
        bool beforeVerdict;
        Kind kind;
        int partsSent;
        bool maySent;
    } cases[] = {
        {"stalls before the verdict on the first part", 1, 0, true, Kind::NoVerdict, 0, true},
        {"stalls before the verdict on the second part", 2, 0, true, Kind::NoVerdict, 1, true},
        // The second part's AT+CMGS gets no prompt, so its body is never written.
        {"stalls after the first part was accepted", 1, 0, false, Kind::NoAnswer, 1, false},
        {"line goes before the verdict on the first part", 0, 1, true, Kind::LineLost, 0, true},
        {"line goes after the second part was accepted", 0, 2, false, Kind::LineLost, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SenderFixture f(fast());
        ASSERT_TRUE(f.line.ok());
        // A verdict that never comes is waited for this long: long beside
        // the simulator's answers, short for the test.
        Pacing pacing = f.pacing;
        pacing.verdictTimeoutMs = 2 * pacing.quietTimeMs;
        f.port.SetPacing(pacing);
        f.direct.SetPacing(pacing);
        sim::SimFaults faults;
        faults.stallAfterMessages = c.stallAfter;
        faults.vanishAfterMessages = c.vanishAfter;
        faults.failBeforeVerdict = c.beforeVerdict;
        f.line.server->SetFaults(faults);
        const std::optional<CSMSException> error = f.SendRaising(sender(), Sms(QStringLiteral("+447700900123"), text));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->PartsSent(), c.partsSent) << ErrorTextOf(*error).toStdString();
        EXPECT_EQ(int(f.line.server->Submissions().size()), c.partsSent) << "the parts the modem answered";
        // The byte-wise channel cannot tell a lost line from silence: it says
        // the message may have gone out, which is never less true.
        if (IsDirect(sender())) {
            EXPECT_TRUE(error->MayHaveBeenSent() || !c.maySent);
            continue;
        }
        EXPECT_EQ(error->GetKind(), c.kind) << ErrorTextOf(*error).toStdString();
        EXPECT_EQ(error->MayHaveBeenSent(), c.maySent);
        if (c.partsSent > 0)
            EXPECT_TRUE(ErrorTextOf(*error).startsWith(QStringLiteral("After %1 of 3 parts: ").arg(c.partsSent)))
                << ErrorTextOf(*error).toStdString();
    }
}

TEST_P(TruthfulSendTest, ALateVerdictIsStillAVerdict)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    sim::SimFaults faults;
    faults.submitLatencyMs = 2 * f.pacing.quietTimeMs; // longer than the quiet time, within the verdict bound
    f.line.server->SetFaults(faults);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("slow network"))), QString());
    EXPECT_EQ(f.line.server->Submissions().size(), 1);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("once more"))), QString());
    EXPECT_EQ(f.line.server->Submissions().size(), 2);
}

// What comes with the prompt or after a reference is no verdict on its own:
// every sender judges these answers as the normal channel does.
TEST_P(TruthfulSendTest, WhatFollowsThePromptIsNoVerdict)
{
    const QString longError =
        QStringLiteral("+CMS ERROR: ") + Repeat(QStringLiteral("network busy, try later; "), 2000) + QStringLiteral("end");
    const struct {
        const char *name;
        QByteArray afterPrompt;
        QString answer; // to the body, in place of "+CMGS: <mr>" and OK; empty: those
        QString expected;
    } cases[] = {
        {"\"> \" and OK on one read, then a refusal", "\r\nOK\r\n", QStringLiteral("+CMS ERROR: 38"),
         QStringLiteral("+CMS ERROR: 38")},
        {"a reference, then ERROR", {}, QStringLiteral("+CMGS: 7\r\n\r\nERROR"), QStringLiteral("ERROR")},
        {"a reference and ERROR with the prompt, then a refusal", "\r\n+CMGS: 7\r\n\r\nERROR\r\n",
         QStringLiteral("+CMS ERROR: 38"), QStringLiteral("+CMS ERROR: 38")},
        {"a long error with the prompt, then acceptance", "\r\n" + longError.toLatin1() + "\r\n", QString(), QString()},
        {"a long error line", {}, longError, longError},
        {"a plain refusal", {}, QStringLiteral("+CMS ERROR: 500"), QStringLiteral("+CMS ERROR: 500")},
    };
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimFaults faults;
        faults.afterPrompt = c.afterPrompt;
        faults.errorAlways = c.answer;
        f.line.server->SetFaults(faults);
        const qsizetype before = f.line.server->Submissions().size();
        EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("judged"))), c.expected);
        EXPECT_EQ(f.line.server->Submissions().size(), before + (c.expected.isEmpty() ? 1 : 0));
    }
    // And the modem is still ready for the next message.
    f.line.server->SetFaults({});
    const qsizetype before = f.line.server->Submissions().size();
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("accepted"))), QString());
    EXPECT_EQ(f.line.server->Submissions().size(), before + 1);
}

// A modem whose answers run one command late: each final result comes once
// more a moment after the answer, so a reader that stops at the first one
// meets the rest later, and the modem loses a body written before its
// prompt went out. Every message still goes out once, judged by what the
// modem says after its body, and a refusal stays a refusal.
TEST_P(TruthfulSendTest, AnswersOneCommandLateAreNotTakenForVerdicts)
{
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    sim::SimFaults faults;
    faults.repeatFinalAfterMs = {{QStringLiteral("AT"), 20}};
    faults.commandLatencyMs = {{QStringLiteral("AT+CMGS"), 40}}; // a body written without waiting arrives first
    faults.bodyBeforePromptLost = true;
    f.line.server->SetFaults(faults);
    const QString longText = Repeat(QStringLiteral("One command late. "), 200);
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("first"))), QString());
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900124"), longText)), QString());
    const auto submissions = f.line.server->Submissions();
    ASSERT_FALSE(submissions.isEmpty());
    EXPECT_EQ(submissions.first().text, QStringLiteral("first"));
    EXPECT_EQ(submissions.first().destination, QStringLiteral("+447700900123"));
    EXPECT_EQ(Arrived(sender(), submissions.mid(1)), longText);
    EXPECT_TRUE(f.line.server->Refused().isEmpty());

    faults.errorAlways = QStringLiteral("+CMS ERROR: 38");
    f.line.server->SetFaults(faults);
    EXPECT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900125"), QStringLiteral("refused"))),
              QStringLiteral("+CMS ERROR: 38"));
    EXPECT_EQ(f.line.server->Submissions().size(), submissions.size());
    EXPECT_FALSE(f.line.server->AwaitingBody());
}

TEST_P(TruthfulSendTest, EveryPromptFormIsSeen)
{
    for (const char *prompt : {"crlf-blank", "crlf", "blank", "bare"}) {
        SCOPED_TRACE(prompt);
        sim::SimProfile profile;
        profile.prompt = QString::fromLatin1(prompt);
        SenderFixture f(fast(), profile);
        ASSERT_TRUE(f.line.ok());
        ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("prompted"))), QString());
        ASSERT_EQ(f.line.server->Submissions().size(), 1);
        EXPECT_EQ(f.line.server->Submissions()[0].text, QStringLiteral("prompted"));
    }
}

TEST_P(TruthfulSendTest, TheWholeGsmAlphabetArrives)
{
    // The default alphabet (27 is the escape) and the extension table.
    const QString alphabet = QStringLiteral("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                            "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà");
    const QString extension = QStringLiteral("\f^{}\\[~]|€");
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    f.SetOptions(false, IsTextMode(sender())); // text mode: Unicode allowed, but none of these may need it
    // Text mode types a lone CR as a line break.
    const auto expected = [&](const QString &text) {
        return IsTextMode(sender()) ? QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')) : text;
    };
    for (const QChar c : alphabet + extension) {
        // Between letters, so a text-mode body is never blank.
        const QString text = QStringLiteral("a") + c + QStringLiteral("b");
        SCOPED_TRACE(text.toStdString());
        const int before = int(f.line.server->Submissions().size());
        ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), text)), QString());
        const auto mine = f.line.server->Submissions().mid(before);
        ASSERT_EQ(mine.size(), 1);
        EXPECT_EQ(mine[0].text, expected(text));
        EXPECT_FALSE(mine[0].unicode);
    }
    const QString all = alphabet + extension;
    const int before = int(f.line.server->Submissions().size());
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), all)), QString());
    const auto mine = f.line.server->Submissions().mid(before);
    EXPECT_EQ(Arrived(sender(), mine), expected(all));
    for (const auto &s : mine)
        EXPECT_FALSE(s.unicode);
}

INSTANTIATE_TEST_SUITE_P(Senders, TruthfulSendTest,
                         ::testing::Combine(::testing::Values(Sender::Pdu, Sender::Text, Sender::PduDirect,
                                                              Sender::TextDirect),
                                            ::testing::Bool()),
                         SenderPacingName);

// Text mode only: what is typed after the prompt.
class TextBodyTest : public SenderPacingTest {};

TEST_P(TextBodyTest, BodiesKeepTheirMeaning)
{
    const struct {
        QString text;
        QString arrives;
    } cases[] = {
        // Control characters would end or cancel the body: blanks instead.
        {QStringLiteral("one\x1Btwo\x1Athree"), QStringLiteral("one two three")},
        {QString::fromLatin1("nul\0here", 8), QStringLiteral("nul here")},
        // The modem is told "GSM": these are typed as its septets.
        {QStringLiteral("mail@example.com costs $5_00"), QStringLiteral("mail@example.com costs $5_00")},
        {QStringLiteral("ΔΣΩ"), QStringLiteral("ΔΣΩ")},
        {QStringLiteral("price: 5€ [net]"), QStringLiteral("price: 5€ [net]")},
    };
    SenderFixture f(fast());
    ASSERT_TRUE(f.line.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const int before = int(f.line.server->Submissions().size());
        ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), c.text)), QString());
        const auto mine = f.line.server->Submissions().mid(before);
        ASSERT_EQ(mine.size(), 1);
        EXPECT_EQ(mine[0].text, c.arrives);
    }
}

TEST_P(TextBodyTest, UnicodeAddressesInUcs2WhenTheModemHasNoHex)
{
    sim::SimProfile profile;
    profile.charsets = {QStringLiteral("GSM"), QStringLiteral("IRA"), QStringLiteral("UCS2")};
    SenderFixture f(fast(), profile);
    ASSERT_TRUE(f.line.ok());
    f.SetOptions(false, true);
    const QString custom = QStringLiteral("+441111111111");
    ASSERT_EQ(f.Send(sender(), Sms(QStringLiteral("+447700900123"), QStringLiteral("Привет"), custom)), QString());
    const auto s = f.line.server->Submissions();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].text, QStringLiteral("Привет"));
    EXPECT_EQ(s[0].destination, QStringLiteral("+447700900123"));
    EXPECT_EQ(s[0].serviceCentre, custom);
    // The default centre is back, spelt in UCS2 too.
    EXPECT_EQ(f.line.server->Profile().serviceCentre, QStringLiteral("+447785016005"));
    EXPECT_TRUE(f.line.server->Commands().contains(QStringLiteral("AT+CMGS=\"002B003400340037003700300030003900300030003100320033\"")));
}

INSTANTIATE_TEST_SUITE_P(TextSenders, TextBodyTest,
                         ::testing::Combine(::testing::Values(Sender::Text, Sender::TextDirect), ::testing::Bool()),
                         SenderPacingName);

// --- reads that end ---------------------------------------------------------------

TEST(ReadDeadlineTest, AChattyPortEndsEveryRead)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        CSimLine line;
        ASSERT_TRUE(line.ok());
        sim::SimFaults faults;
        faults.chattyEveryMs = 20; // well inside the quiet time: it never falls quiet
        line.server->SetFaults(faults);
        Pacing pacing = PacingFor(fast);
        pacing.readDeadlineMs = 2 * pacing.quietTimeMs;

        CSMSSerialPort port(line.opener.get(), pacing);
        port.Open(unsigned(pacing.quietTimeMs), CSimLine::kPort);
        port.WriteCommand(QByteArray("AT\r"));
        EXPECT_FALSE(port.ReadUntil("OK"));
        EXPECT_TRUE(port.LastReadOverran());
        EXPECT_TRUE(port.LastResponse().contains(QStringLiteral("$GPGGA")));
        // A device report on it ends with a clear error.
        try {
            BuildDeviceReport(port);
            ADD_FAILURE() << "a chatty port gave a report";
        } catch (const CSMSException &error) {
            EXPECT_EQ(ErrorTextOf(error), QStringLiteral("Failed to receive a response from the modem."));
        }
        port.Close();

        CIrdaPort direct(line.opener.get(), pacing);
        ASSERT_TRUE(direct.Open(int(CSimLine::kPort)));
        QString answer;
        // Its lines are no answers to "AT"; the read still ends.
        EXPECT_TRUE(TransactDirect(direct, QStringLiteral("AT"), QStringLiteral("ERROR"), QStringLiteral("OK"), answer,
                                   false));
        EXPECT_TRUE(answer.startsWith(QStringLiteral("$GPGGA")));
        direct.Close();
    }
}

TEST(DirectPromptTest, ThePromptIsALineAndAModemLeftAtItRecovers)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        CSimLine line;
        ASSERT_TRUE(line.ok());
        const Pacing pacing = PacingFor(fast);
        {
            CIrdaPort port(line.opener.get(), pacing);
            ASSERT_TRUE(port.Open(int(CSimLine::kPort)));
            QString answer;
            // The prompt comes without a line end and is seen as ">".
            EXPECT_TRUE(TransactDirect(port, QStringLiteral("AT+CMGS=20"), QStringLiteral("ERROR"),
                                       QStringLiteral(">"), answer, true));
            EXPECT_EQ(answer, QStringLiteral(">"));
            // Left there: the modem waits for a body.
        }
        ASSERT_TRUE(line.server->AwaitingBody());
        CIrdaPort port(line.opener.get(), pacing);
        ASSERT_TRUE(port.Open(int(CSimLine::kPort)));
        const OutgoingSms sms = Sms(QStringLiteral("+447700900123"), QStringLiteral("after a stuck prompt"));
        EXPECT_NO_THROW(SendPduSmsDirect(port, sms, CSendEnvironment{}));
        ASSERT_EQ(line.server->Submissions().size(), 1);
        EXPECT_EQ(line.server->Submissions()[0].text, QStringLiteral("after a stuck prompt"));
    }
}

} // namespace
