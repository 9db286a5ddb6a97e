// What a message costs, checked two ways: against the parts a table says it
// takes, and against what the simulated modem actually received when the
// same text was sent, so the label cannot drift from the senders.

#include "modem/MessageCost.h"
#include "modem/SenderFixture.h"

#include <gtest/gtest.h>

using namespace velmo::modem;
using namespace velmo::test;

namespace {

struct CostCase {
    const char *name;
    QString text;
    bool unicodeSwitch;
    bool textMode;
    int parts;
    bool unicode;
    bool lossy;
};

void PrintTo(const CostCase &c, std::ostream *out)
{
    *out << c.name;
}

QString Times(const QString &piece, int count)
{
    return piece.repeated(count);
}

class MessageCostTest : public ::testing::TestWithParam<CostCase> {};

TEST_P(MessageCostTest, MatchesTheTable)
{
    const CostCase &c = GetParam();
    const MessageCost cost = CostOfMessage(c.text, QString::fromLatin1(kTypicalNumber), c.unicodeSwitch, c.textMode);
    EXPECT_EQ(cost.parts, c.parts);
    EXPECT_EQ(cost.unicode, c.unicode);
    EXPECT_EQ(cost.lossy, c.lossy);
}

TEST_P(MessageCostTest, MatchesWhatTheModemReceived)
{
    const CostCase &c = GetParam();
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok()) << f.line.error.toStdString();
    f.SetOptions(false, c.unicodeSwitch);
    const QString number = QString::fromLatin1(kTypicalNumber);
    ASSERT_EQ(f.Send(c.textMode ? Sender::Text : Sender::Pdu, Sms(number, c.text)), QString());
    const auto submissions = f.line.server->Submissions();
    const MessageCost cost = CostOfMessage(c.text, number, c.unicodeSwitch, c.textMode);
    EXPECT_EQ(cost.parts, submissions.size());
    for (const auto &s : submissions)
        EXPECT_EQ(s.unicode, cost.unicode);
}

const QString kCyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");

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
        CostCase{"TextModeLong", Times(QStringLiteral("a"), 301), false, true, 3, false, false},
        CostCase{"TextModeUnicodeOnlyWhenNeeded", QStringLiteral("Hello"), true, true, 1, false, false},
        CostCase{"TextModeCyrillic", kCyrillic, true, true, 1, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CostText, SaysPartsAndCoding)
{
    EXPECT_EQ(CostText({1, false, false}), QStringLiteral("1 part (GSM)"));
    EXPECT_EQ(CostText({3, true, false}), QStringLiteral("3 parts (Unicode)"));
    EXPECT_EQ(CostText({2, false, true}), QStringLiteral("2 parts (GSM, some characters lost)"));
}

} // namespace
