// What a message costs, checked two ways: against the parts a table says it
// takes, and against what the simulated modem actually received when the
// same text was sent, so the label cannot drift from the senders.

#include "modem/MessageCost.h"
#include "modem/MessagePlan.h"
#include "modem/SenderFixture.h"

#include <gtest/gtest.h>

using namespace velmo::modem;
using namespace velmo::test;

namespace {

// One text with its two sending switches and the cost expected for it. tooLong defaults to false,
// so only the refusal rows spell it out.
struct CostCase {
    const char *name;
    QString text;
    bool unicodeSwitch;
    bool textMode;
    int parts;
    bool unicode;
    bool lossy;
    bool tooLong = false;
};

// Lets gtest print a parameter as its name rather than as raw bytes when a case fails.
void PrintTo(const CostCase &c, std::ostream *out)
{
    *out << c.name;
}

QString Times(const QString &piece, int count)
{
    return piece.repeated(count);
}

class MessageCostTest : public ::testing::TestWithParam<CostCase> {};

// Compares CostOfMessage with the expected row, using the fixture's typical number.
TEST_P(MessageCostTest, MatchesTheTable)
{
    const CostCase &c = GetParam();
    const MessageCost cost = CostOfMessage(c.text, QString::fromLatin1(kTypicalNumber), c.unicodeSwitch, c.textMode);
    EXPECT_EQ(cost.parts, c.parts);
    EXPECT_EQ(cost.unicode, c.unicode);
    EXPECT_EQ(cost.lossy, c.lossy);
    EXPECT_EQ(cost.tooLong, c.tooLong);
}

// Sends the same text through the simulated modem and checks the cost against what arrived,
// counting one submission per part.
TEST_P(MessageCostTest, MatchesWhatTheModemReceived)
{
    const CostCase &c = GetParam();
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok()) << f.line.error.toStdString();
    f.SetOptions(false, c.unicodeSwitch);
    const QString number = QString::fromLatin1(kTypicalNumber);
    // The row's textMode picks the text-mode or the PDU-mode sender.
    const QString error = f.Send(c.textMode ? Sender::Text : Sender::Pdu, Sms(number, c.text));
    const auto submissions = f.line.server->Submissions();
    const MessageCost cost = CostOfMessage(c.text, number, c.unicodeSwitch, c.textMode);
    // The cost decides which branch runs, so the table test above is what pins tooLong for each
    // row.
    if (cost.tooLong) {
        // Refused whole, before the modem heard a thing.
        EXPECT_EQ(error, RefusalText(PlanRefusal::TooManyParts, cost.parts));
        EXPECT_EQ(SubmitCommands(f.line.server->Commands()), 0);
        EXPECT_TRUE(submissions.isEmpty());
        return;
    }
    ASSERT_EQ(error, QString());
    // Each part arrives as its own submission, and each must be flagged Unicode exactly when the
    // cost says so.
    EXPECT_EQ(cost.parts, submissions.size());
    for (const auto &s : submissions)
        EXPECT_EQ(s.unicode, cost.unicode);
}

// Six Cyrillic letters. Without the switch they are costed as lossy GSM. In text mode with the
// switch they become Unicode, while Hello stays GSM there, unlike PDU mode where the switch makes
// Hello Unicode.
const QString kCyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");

// A GSM part holds 160 septets alone or 152 with a header, so 304 characters fill two parts and
// 305 need three. Unicode holds 70 alone or 66 per part, so 132 fit in two. 53 repeats of ab plus
// CRLF are 212 characters but only 159 septets once each CRLF counts as one. Text mode sends whole
// messages, so 320 characters fit in two. 40960 / 152 rounds up to 270 parts and 160 × 255 + 1
// gives 256; both exceed 255.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageCostTest,
    ::testing::Values(
        CostCase{"ShortGsm", QStringLiteral("Your appointment is at 10:30."), false, false, 1, false, false},
        CostCase{"FullGsm", Times(QStringLiteral("a"), 160), false, false, 1, false, false},
        CostCase{"OneOverGsm", Times(QStringLiteral("a"), 161), false, false, 2, false, false},
        CostCase{"AccentsOfTheAlphabet", Times(QStringLiteral("\u00e9"), 160), false, false, 1, false, false},
        // An escaped character takes two septets: 80 braces fill one message.
        CostCase{"EscapesFill", Times(QStringLiteral("{"), 80), false, false, 1, false, false},
        CostCase{"EscapesOver", Times(QStringLiteral("{"), 81), false, false, 2, false, false},
        CostCase{"SwitchOnMeansUnicode", QStringLiteral("Hello"), true, false, 1, true, false},
        CostCase{"FullUnicode", Times(QStringLiteral("\u00e9"), 70), true, false, 1, true, false},
        CostCase{"LongUnicode", Times(QStringLiteral("\u00e9"), 71), true, false, 2, true, false},
        CostCase{"CyrillicWithoutTheSwitch", kCyrillic, false, false, 1, false, true},
        CostCase{"WindowsLineBreaksCountOnce", Times(QStringLiteral("ab\r\n"), 53), false, false, 1, false, false},
        // Every part as full as its header allows, none without text.
        CostCase{"TwoFullGsmParts", Times(QStringLiteral("a"), 304), false, false, 2, false, false},
        CostCase{"ThreeHundredAndOneGsm", Times(QStringLiteral("a"), 301), false, false, 2, false, false},
        CostCase{"OnePastTwoFullGsmParts", Times(QStringLiteral("a"), 305), false, false, 3, false, false},
        CostCase{"UnicodeInTwoParts", Times(QStringLiteral("\u00e9"), 130), true, false, 2, true, false},
        CostCase{"UnicodeTwoFullParts", Times(QStringLiteral("\u00e9"), 132), true, false, 2, true, false},
        // Text mode sends independent messages, each a full 160 or 70.
        CostCase{"TextModeLong", Times(QStringLiteral("a"), 301), false, true, 2, false, false},
        CostCase{"TextModeTwoFull", Times(QStringLiteral("a"), 320), false, true, 2, false, false},
        CostCase{"TextModeUnicodeInTwo", Times(QStringLiteral("\u0416"), 140), true, true, 2, true, false},
        // More than one message may take: refused whole (and costed so).
        CostCase{"TooLongGsm", Times(QStringLiteral("a"), 40960), false, false, 270, false, false, true},
        CostCase{"TooLongTextMode", Times(QStringLiteral("a"), 160 * 255 + 1), false, true, 256, false, false, true},
        CostCase{"TextModeUnicodeOnlyWhenNeeded", QStringLiteral("Hello"), true, true, 1, false, false},
        CostCase{"TextModeCyrillic", kCyrillic, true, true, 1, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The fourth field marks the message as too long and appends the 255-part limit. One part is
// written in the singular, and lossy adds a note after the coding.
TEST(CostText, SaysPartsAndCoding)
{
    EXPECT_EQ(CostText({1, false, false}), QStringLiteral("1 part (GSM)"));
    EXPECT_EQ(CostText({3, true, false}), QStringLiteral("3 parts (Unicode)"));
    EXPECT_EQ(CostText({2, false, true}), QStringLiteral("2 parts (GSM, some characters lost)"));
    EXPECT_EQ(CostText({270, false, false, true}), QStringLiteral("270 parts (GSM): too long to send, at most 255 parts"));
}

} // namespace
