#include "messages/RecipientList.h"

#include <gtest/gtest.h>

using namespace velmo::messages;

namespace {

struct SNumberCase {
    const char *input;
    const char *normalised;
    bool valid;
    bool validWithComma;
};

void PrintTo(const SNumberCase &c, std::ostream *out)
{
    *out << '"' << c.input << '"';
}

// Normalisation first, then the rule, as every caller does.
const SNumberCase kNumberCases[] = {
    {"+44 (20) 7946-0018", "+442079460018", true, true},
    {"98 76-54", "987654", true, true},
    {"44+20", "44+20", false, false},          // "+" only first
    {"++1", "++1", false, false},
    {"+", "+", true, true},                    // one allowed character is enough
    {"1", "1", true, true},
    {"", "", false, false},
    {" -( ) -", "", false, false},             // nothing left after normalising
    {"12345678901234567890", "12345678901234567890", true, true},    // 20 characters
    {"123456789012345678901", "123456789012345678901", false, false}, // 21
    {"+1234567890123456789", "+1234567890123456789", true, true},     // 20 with the "+"
    {"+12345678901234567890", "+12345678901234567890", false, false},
    {"1234-5678-9012-3456-7890", "12345678901234567890", true, true}, // long only before normalising
    {"12a45", "12a45", false, false},          // letters stay and fail
    {"ab-c", "abc", false, false},
    {"123.456", "123.456", false, false},
    {"12\t34", "12\t34", false, false},        // only blanks are removed, not tabs
    {"\u0661\u0662\u0663", "\u0661\u0662\u0663", false, false}, // digits of other scripts are not digits here
    {"123,456", "123,456", false, true},
    {",", ",", false, true},
    {"1,+2", "1,+2", false, false},
};

class NumberRule : public ::testing::TestWithParam<SNumberCase> {};

TEST_P(NumberRule, NormalisesThenValidates)
{
    const SNumberCase &c = GetParam();
    const QString normalised = NormalizeNumber(QString::fromUtf8(c.input));
    EXPECT_EQ(normalised, QString::fromUtf8(c.normalised));
    EXPECT_EQ(IsValidNumber(normalised), c.valid);
    EXPECT_EQ(IsValidNumber(normalised, true), c.validWithComma);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberRule, ::testing::ValuesIn(kNumberCases));

TEST(NumberRuleRaw, DashesPassTheRuleWhenNotNormalisedAway)
{
    // Other screens validate without normalising; "-" is an allowed character.
    EXPECT_TRUE(IsValidNumber(QStringLiteral("0171-555")));
    EXPECT_FALSE(IsValidNumber(QStringLiteral("0171 555")));
    EXPECT_FALSE(IsValidNumber(QStringLiteral("0171(555)")));
}

} // namespace
