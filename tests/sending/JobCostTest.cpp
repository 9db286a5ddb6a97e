// The message parts of a whole job: per row, with the number's length taken
// into account where it decides the split, and the job's devices' mode.

#include "sending/JobCost.h"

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
    // Long Unicode texts are cut every 64 units: 160 take three parts, 300 five.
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
