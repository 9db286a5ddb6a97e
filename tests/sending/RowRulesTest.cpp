// The row decisions and texts of the device threads.

#include "sending/RowRules.h"

#include <gtest/gtest.h>

using namespace velmo::sending;

namespace {

StatusRow Row(QString port, QString use, QString current, QString status)
{
    StatusRow row;
    row.Number = "+44";
    row.UsePort = port;
    row.UseStatus = use;
    row.CurrentStatus = current;
    row.Status = status;
    row.Retry = "0";
    return row;
}

TEST(RowRules, ClaimAndTake)
{
    const QString label = "COM7 - Modem";
    struct Case {
        const char *what;
        StatusRow row;
        bool claim, take;
    } cases[] = {
        {"fresh row", Row("", "Wait to dispatch...", "Wait to dispatch...", ""), true, true},
        {"taken by another", Row("8", "Sending...", "Sending (COM8 - x)", ""), false, false},
        {"reset for a retry", Row("", "Wait to dispatch...(Retry)", "Wait to dispatch...(Retry)", "Error : +CMS ERROR: 330"), true, true},
        {"failed, waiting for the retry pass", Row("8", "Done", "Wait to dispatch...(Retry)", "Error : +CMS ERROR: 330"), true, false},
        {"done", Row("8", "Done", "Done (COM8 - x)", "Message sent successfully."), false, false},
        {"stopped", Row("", "Stopped", "Stopped", "Stopped"), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClaimRow(c.row, label, 7), c.claim) << c.what;
        EXPECT_EQ(CanTake(c.row, label, 7), c.take) << c.what;
    }
    EXPECT_FALSE(ClaimRow(Row("", "Wait to dispatch...", "", ""), "COM17 - Modem", 1)) << "COM1 is not COM17";
}

TEST(RowRules, PendingRows)
{
    EXPECT_TRUE(IsPendingRow(Row("", "Wait to dispatch...", "Wait to dispatch...", "")));
    EXPECT_TRUE(IsPendingRow(Row("7", "Sending...", "Sending (x)", "")));
    EXPECT_TRUE(IsPendingRow(Row("", "Wait to dispatch...(Retry)", "", "Error : x")));
    EXPECT_FALSE(IsPendingRow(Row("7", "Done", "Wait to dispatch...(Retry)", "Error : x")));
    EXPECT_FALSE(IsPendingRow(Row("7", "Done", "Done (x)", "Message sent successfully.")));
}

TEST(RowRules, Outcomes)
{
    struct Case {
        QString error;
        bool thrown;
        QString result;
    } cases[] = {
        {"", false, "Message sent successfully."},
        {"", true, "Message sent successfully."},
        {"The operation completed successfully.", true, "Message sent successfully."},
        {"+CMS ERROR: 330", true, "Error : +CMS ERROR: 330"},
        {"+CME ERROR: 10", true, "Error : +CME ERROR: 10"},
        {"No answer from the modem.", true, "Error : +CMS ERROR: 500"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutcomeText(c.error, c.thrown), c.result) << c.error.toStdString();
}

TEST(RowRules, ProgressText)
{
    EXPECT_EQ(ProgressText(3, 8), "3 / 8 Message or 37.50%");
    EXPECT_EQ(ProgressText(0, 8), "1 / 8 Message or 12.50%");
    EXPECT_EQ(ProgressText(5, 30), "5 / 30 Message or 16.67%");
    EXPECT_EQ(ProgressText(1, 3), "1 / 3 Message or 33.33%");
    EXPECT_EQ(ProgressText(2, 3), "2 / 3 Message or 66.67%");
    // Never 100% while a row remains, however many there are.
    EXPECT_EQ(ProgressText(199999, 200000), "199999 / 200000 Message or 99.99%");
    EXPECT_EQ(ProgressText(9, 8), "8 / 8 Message or 100.00%");
    EXPECT_EQ(ProgressText(5, 5), "5 / 5 Message or 100.00%");
}

TEST(RowRules, PauseText)
{
    EXPECT_EQ(PauseText(90000), "Pausing the process for 1 Minute 30 Seconds.");
    EXPECT_EQ(PauseText(60000), "Pausing the process for 1 Minute 0 Second.");
    EXPECT_EQ(PauseText(10000), "Pausing the process for 10 Seconds.");
    EXPECT_EQ(PauseText(1000), "Pausing the process for 1 Second.");
    EXPECT_EQ(PauseText(2 * 3600000 + 60000 + 2000), "Pausing the process for 2 Hours 1 Minute 2 Seconds.");
}

TEST(RowRules, DelaySettings)
{
    EXPECT_EQ(DelaySettingMs(" 5  Seconds"), 5000);
    EXPECT_EQ(DelaySettingMs("10 Seconds"), 10000);
    EXPECT_EQ(DelaySettingMs(" 1  Minute"), 60000);
    EXPECT_EQ(DelaySettingMs("50 Minutes"), 3000000);
    EXPECT_EQ(DelaySettingMs(" 2  Hours"), 7200000);
    EXPECT_EQ(DelaySettingMs(""), 0);
    EXPECT_EQ(DelaySettingMs("No delay"), 0);
}

} // namespace
