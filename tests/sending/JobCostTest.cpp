// The message parts of a whole job: per row, with the number's length taken
// into account where it decides the split, and the job's devices' mode.

#include "sending/JobCost.h"
#include "sending/RowRules.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::sending;

namespace {

messages::RecipientRow Row(const char *number, const QString &message)
{
    return {QString::fromLatin1(number), message};
}

TEST(TotalParts, CountsEveryRowAndTheNumbersThatTipAFullText)
{
    const QString full = QStringLiteral("a").repeated(160);
    const QString longer = QStringLiteral("b").repeated(300);
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < 3; ++i) {
        rows << Row("+447700900123", full);          // fits one message
        rows << Row("+4477009001234567890", full);   // a long number pushes it into two
        rows << Row("07700900123", longer);          // two parts
    }
    EXPECT_EQ(TotalParts(rows, false, false), 3 * (1 + 2 + 2));
    // Long Unicode texts take 66 units a part: 160 take three parts, 300 five.
    EXPECT_EQ(TotalParts(rows, true, false), 3 * (3 + 3 + 5));
    EXPECT_EQ(TotalParts({}, false, false), 0);
}

TEST(TotalParts, PersonalisedListBeyondTheMemo)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows << messages::RecipientRow{QStringLiteral("+4477009%05d").arg(i),
                                       QStringLiteral("Dear %1, ").arg(i) + QStringLiteral("x").repeated(151)};
    // "Dear 0, " and longer prefixes make 159 to 161 characters: rows 100 on need two parts.
    EXPECT_EQ(TotalParts(rows, false, false), 100 * 1 + 900 * 2);
}

// Every part full, none empty: 130 Unicode units are two parts, not three;
// 301 letters two, not three.
TEST(TotalParts, CountsWhatTheModemReceives)
{
    const QList<messages::RecipientRow> rows{Row("+447700900123", QStringLiteral("\u00e9").repeated(130)),
                                             Row("+447700900123", QStringLiteral("a").repeated(301))};
    EXPECT_EQ(TotalParts(rows, true, false), 2 + 5); // 301 units: 66 x 4 + 37
    EXPECT_EQ(TotalParts(rows, false, false), 1 + 2); // 130 GSM letters fit one message
    EXPECT_EQ(TotalParts(rows, false, true), 1 + 2);  // text mode: 160 + 141
}

// A row whose message needs more than 255 parts is refused whole: its parts
// are not in the total, and the cost says how many such rows there are.
TEST(CostOfJob, CountsTheRowsTooLongToSend)
{
    const QString tooLong = QStringLiteral("a").repeated(40960); // 270 parts of 152
    const QList<messages::RecipientRow> rows{Row("+447700900123", QStringLiteral("Hello")),
                                             Row("+447700900124", tooLong), Row("+447700900125", tooLong)};
    for (const bool textMode : {false, true}) {
        const std::optional<JobCost> cost = CostOfJob(rows, false, textMode);
        ASSERT_TRUE(cost);
        EXPECT_EQ(cost->parts, 1);
        EXPECT_EQ(cost->tooLong, 2);
        EXPECT_EQ(TooLongText(*cost), QStringLiteral(", 2 messages too long to send (more than 255 parts)"));
    }
    EXPECT_EQ(TooLongText({3, 0}), QString());
    EXPECT_EQ(TooLongText({0, 1}), QStringLiteral(", 1 message too long to send (more than 255 parts)"));
}

// Separators a row may still hold (a phone's book bypasses the list's rule)
// are dropped as the list's rule drops them; what is left is costed and sent.
TEST(SendableNumber, DropsTheListsSeparatorsOnly)
{
    EXPECT_EQ(SendableNumber(QStringLiteral("+44 7700-900 (123)")), QStringLiteral("+447700900123"));
    EXPECT_EQ(SendableNumber(QStringLiteral("07700900123")), QStringLiteral("07700900123"));
    EXPECT_EQ(SendableNumber(QStringLiteral("0770\"0900")), QStringLiteral("0770\"0900")); // refused by the modem layer
    // A full-length text to a number whose separators would push it past 12 characters.
    const QList<messages::RecipientRow> rows{Row("+44-7700-900-123", QStringLiteral("a").repeated(160))};
    EXPECT_EQ(TotalParts(rows, false, false), 1);
}

TEST(TotalParts, StopsWhenAsked)
{
    QList<messages::RecipientRow> rows(5000, Row("+447700900123", QStringLiteral("Hello")));
    std::atomic<bool> stop{true};
    EXPECT_EQ(TotalParts(rows, false, false, &stop), -1);
}

TEST(JobInTextMode, OnlyWhenEveryDeviceOfTheJobIs)
{
    SendJobSetup setup;
    EXPECT_FALSE(JobInTextMode(setup));
    DeviceAssignment text;
    text.SmsMode = 2;
    DeviceAssignment pdu;
    pdu.SmsMode = 1;
    setup.Devices = {text, text};
    EXPECT_TRUE(JobInTextMode(setup));
    setup.Devices = {text, pdu};
    EXPECT_FALSE(JobInTextMode(setup));
    setup.AllDevices = false; // the one device chosen runs the job
    EXPECT_TRUE(JobInTextMode(setup));
}

} // namespace
