// The row decisions and texts of the device threads.

#include "sending/RowRules.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace velmo;
using namespace velmo::sending;

namespace {

// Builds a row at the given stage. Its Status is the outcome's text with a fixed modem error, so
// refused and failed rows read "Error : +CMS ERROR: 330". Port 0 stands for no device and leaves
// Device empty. Any other port gets the label "COM<port> - Modem".
StatusRow Row(RowStage stage, SendOutcome outcome = SendOutcome::None, int port = 0)
{
    StatusRow row;
    row.Number = "+44";
    row.Stage = stage;
    row.Outcome = outcome;
    row.Status = OutcomeText(outcome, "+CMS ERROR: 330");
    row.Port = port;
    row.Device = port ? QStringLiteral("COM%1 - Modem").arg(port) : QString();
    return row;
}

// Which rows a device may take, by stage alone: whatever a text column says
// is made from the stage, never read back.
TEST(RowRules, WhatADeviceMayTake)
{
    // The device that claims in these cases is COM7 with this label.
    const QString label = "COM7 - Modem";
    const struct {
        const char *what;
        StatusRow row;
        bool claim, pending, waiting;
    } cases[] = {
        {"fresh row", Row(RowStage::Waiting), true, true, true},
        {"taken by another", Row(RowStage::Sending, SendOutcome::None, 8), false, true, false},
        {"back for a retry pass", Row(RowStage::WaitingRetry, SendOutcome::Refused), true, true, true},
        {"failed, waiting for the next pass", Row(RowStage::RetryNext, SendOutcome::Refused, 8), false, false, true},
        {"done", Row(RowStage::Done, SendOutcome::Sent, 8), false, false, false},
        {"stopped", Row(RowStage::Stopped, SendOutcome::Stopped), false, false, false},
        {"kept aside at a stop", Row(RowStage::Stopped, SendOutcome::Refused, 8), false, false, false},
    };
    for (const auto &c : cases) {
        // Going by the cases, only Waiting and WaitingRetry can be claimed. Pending covers these
        // two and Sending. Waiting covers these two and RetryNext. Done and Stopped rows fit none
        // of the three, whatever their outcome.
        EXPECT_EQ(ClaimRow(c.row, label, 7), c.claim) << c.what;
        EXPECT_EQ(IsPendingRow(c.row), c.pending) << c.what;
        EXPECT_EQ(IsWaitingRow(c.row), c.waiting) << c.what;
    }
    // The label and the port number must agree: "COM17 - Modem" with port 1 is refused, although
    // the label begins with "COM1".
    EXPECT_FALSE(ClaimRow(Row(RowStage::Waiting), "COM17 - Modem", 1)) << "COM1 is not COM17";
}

// The texts of the "Use Port", "Use Status", "Current Status", "Retry" and
// "Sent_item" columns, for every stage.
TEST(RowRules, ColumnTextsComeFromTheStage)
{
    // Retries 2 shows "2" in the Retry column. Record Written shows "1" in Sent_item and
    // NotWritten shows "0". Rows given neither leave Sent_item empty.
    StatusRow retried = Row(RowStage::Done, SendOutcome::Sent, 7);
    retried.Retries = 2;
    retried.Record = RowRecord::Written;
    StatusRow refusedRecord = Row(RowStage::Done, SendOutcome::Refused, 7);
    refusedRecord.Record = RowRecord::NotWritten;
    const struct {
        const char *what;
        StatusRow row;
        const char *port, *use, *current, *retry, *sentItem;
    } cases[] = {
        {"waiting", Row(RowStage::Waiting), "", "Wait to dispatch...", "Wait to dispatch...", "0", ""},
        {"sending", Row(RowStage::Sending, SendOutcome::None, 7), "7", "Sending...", "Sending (COM7 - Modem)", "0", ""},
        {"sent after two retries", retried, "7", "Done", "Done (COM7 - Modem)", "2", "1"},
        {"refused, record refused", refusedRecord, "7", "Done", "Done (COM7 - Modem)", "0", "0"},
        {"excluded", Row(RowStage::Done, SendOutcome::Excluded, 7), "7", "Done", "Not sent (excluded)", "0", ""},
        {"duplicate", Row(RowStage::Done, SendOutcome::Skipped, 7), "7", "Done", "Not sent (duplicate)", "0", ""},
        {"failed, waits for the next pass", Row(RowStage::RetryNext, SendOutcome::Refused, 7), "7", "Done",
         "Wait to dispatch...(Retry)", "0", ""},
        {"back for a retry", Row(RowStage::WaitingRetry, SendOutcome::Refused), "", "Wait to dispatch...(Retry)",
         "Wait to dispatch...(Retry)", "0", ""},
        {"stopped before any device took it", Row(RowStage::Stopped, SendOutcome::Stopped), "", "Stopped", "Stopped",
         "0", ""},
        {"no device was left", Row(RowStage::Stopped, SendOutcome::NotSent), "", "Stopped", "Stopped", "0", ""},
        {"stopped between retry passes", Row(RowStage::Stopped, SendOutcome::Refused), "", "Save", "Stopped", "0", ""},
    };
    // The Status column is always the row's own Status text, and every other column is made from
    // the stage, the outcome and the port. A RetryNext row keeps port "7" and "Done" in Use
    // Status, yet Current Status reads "Wait to dispatch...(Retry)". A row stopped between retry
    // passes reads "Save" in Use Status but "Stopped" in Current Status. Excluded and duplicate
    // rows give their reason in place of the device.
    for (const auto &c : cases) {
        EXPECT_EQ(c.row.Cell(kUsePortColumn), QString::fromLatin1(c.port)) << c.what;
        EXPECT_EQ(c.row.Cell(kUseStatusColumn), QString::fromLatin1(c.use)) << c.what;
        EXPECT_EQ(c.row.Cell(kCurrentStatusColumn), QString::fromLatin1(c.current)) << c.what;
        EXPECT_EQ(c.row.Cell(kRetryColumn), QString::fromLatin1(c.retry)) << c.what;
        EXPECT_EQ(c.row.Cell(kSentItemColumn), QString::fromLatin1(c.sentItem)) << c.what;
        EXPECT_EQ(c.row.Cell(kStatusColumn), c.row.Status) << c.what;
    }
}

// The one rule for rows a job leaves behind when it ends early.
TEST(RowRules, WhatAnEarlyEndLeaves)
{
    // EndRow returns whether it changed the row. A Waiting row becomes Stopped with the end
    // outcome and its text. A Sending row becomes Done and Unknown, since the message may have
    // gone out. RetryNext and WaitingRetry rows become Stopped but keep their outcome and status.
    // Done and Stopped rows are left alone.
    const struct {
        const char *what;
        StatusRow row;
        SendOutcome end;
        bool changed;
        RowStage stage;
        SendOutcome outcome;
        const char *status;
    } cases[] = {
        {"not taken, the user stopped", Row(RowStage::Waiting), SendOutcome::Stopped, true, RowStage::Stopped,
         SendOutcome::Stopped, "Stopped"},
        {"not taken, no device left", Row(RowStage::Waiting), SendOutcome::NotSent, true, RowStage::Stopped,
         SendOutcome::NotSent, "Not sent: no device was left to send it"},
        {"on its way: may have gone out", Row(RowStage::Sending, SendOutcome::None, 7), SendOutcome::Stopped, true,
         RowStage::Done, SendOutcome::Unknown, "Stopped before the modem answered: may have been sent"},
        {"waiting for the next pass keeps its verdict", Row(RowStage::RetryNext, SendOutcome::Refused, 7),
         SendOutcome::Stopped, true, RowStage::Stopped, SendOutcome::Refused, "Error : +CMS ERROR: 330"},
        {"back for a retry keeps its verdict", Row(RowStage::WaitingRetry, SendOutcome::Failed), SendOutcome::NotSent,
         true, RowStage::Stopped, SendOutcome::Failed, "Error : +CMS ERROR: 330"},
        {"sent stays sent", Row(RowStage::Done, SendOutcome::Sent, 7), SendOutcome::Stopped, false, RowStage::Done,
         SendOutcome::Sent, "Message sent successfully."},
        {"ended stays ended", Row(RowStage::Stopped, SendOutcome::Stopped), SendOutcome::NotSent, false,
         RowStage::Stopped, SendOutcome::Stopped, "Stopped"},
    };
    for (const auto &c : cases) {
        StatusRow row = c.row;
        EXPECT_EQ(EndRow(row, c.end), c.changed) << c.what;
        EXPECT_EQ(row.Stage, c.stage) << c.what;
        EXPECT_EQ(row.Outcome, c.outcome) << c.what;
        EXPECT_EQ(row.Status, QString::fromLatin1(c.status)) << c.what;
        // Judged on the row after EndRow, every outcome except Stopped and NotSent is recordable,
        // so a row that is on its way at a stop, or that keeps its verdict, still counts.
        EXPECT_TRUE(IsRecordableRow(row) == (c.outcome != SendOutcome::Stopped && c.outcome != SendOutcome::NotSent))
            << c.what;
    }
}

// What each way a send can end becomes: the row's outcome and words, and
// what it says of the device.
TEST(RowRules, ResultsOfASend)
{
    using modem::CSMSException;
    using Kind = CSMSException::Kind;
    using Device = SendResult::Device;
    // ResultOfFailure turns an exception into the row's outcome, its status, the parts sent and
    // the device's state. A modem error is a refusal, and the device still answers. With no
    // verdict the outcome is Unknown, while no response to a command is Failed. A lost line is
    // Failed before the body and Unknown after it (AfterBody). A failure in part 1 of n keeps the
    // single-part outcome. One in part k > 1 gives PartlySent with k − 1 parts sent: no verdict in
    // part 3 of 3 gives 2.
    const struct {
        const char *what;
        CSMSException error;
        SendOutcome outcome;
        const char *status;
        int partsSent;
        Device device;
    } cases[] = {
        {"refused", CSMSException::ModemError("+CMS ERROR: 330"), SendOutcome::Refused, "Error : +CMS ERROR: 330", 0,
         Device::Answering},
        {"a bare ERROR", CSMSException::ModemError("ERROR"), SendOutcome::Refused, "Error : ERROR", 0, Device::Answering},
        {"no verdict", CSMSException::Failure(Kind::NoVerdict, modem::kNoVerdictText), SendOutcome::Unknown,
         "No answer from the modem: may have been sent", 0, Device::NoVerdict},
        {"no answer to a command", CSMSException::NoResponse(), SendOutcome::Failed,
         "Error : Failed to receive a response from the modem.", 0, Device::NoVerdict},
        {"line lost before the body", CSMSException::SystemError(EIO), SendOutcome::Failed,
         "Error : Line lost: Input/output error", 0, Device::LineLost},
        {"line lost after the body", CSMSException::SystemError(EIO).AfterBody(), SendOutcome::Unknown,
         "Line lost after the message was written: may have been sent (Input/output error)", 0, Device::LineLost},
        {"device not open", CSMSException::Failure(Kind::NotOpen, "No such file or directory"), SendOutcome::Failed,
         "Error : The device did not open: No such file or directory", 0, Device::Answering},
        {"stopped before it began", CSMSException::Failure(Kind::Stopped, "Stopped"), SendOutcome::Stopped, "Stopped",
         0, Device::Answering},
        {"unsupported", CSMSException::Failure(Kind::Unsupported, "SMS mode 3 is not supported"), SendOutcome::Failed,
         "Error : SMS mode 3 is not supported", 0, Device::Answering},
        {"the first of 3 parts refused", CSMSException::ModemError("+CMS ERROR: 38").InPart(1, 3), SendOutcome::Refused,
         "Error : +CMS ERROR: 38", 0, Device::Answering},
        {"the second of 3 parts refused", CSMSException::ModemError("+CMS ERROR: 38").InPart(2, 3), SendOutcome::PartlySent,
         "Error : Refused after 1 of 3 parts: +CMS ERROR: 38", 1, Device::Answering},
        {"no verdict on the last of 3 parts", CSMSException::Failure(Kind::NoVerdict, modem::kNoVerdictText).InPart(3, 3),
         SendOutcome::PartlySent, "Error : After 2 of 3 parts: No answer from the modem: may have been sent", 2,
         Device::NoVerdict},
        {"line lost at the second of 2 parts", CSMSException::SystemError(EIO).InPart(2, 2), SendOutcome::PartlySent,
         "Error : After 1 of 2 parts: Line lost: Input/output error", 1, Device::LineLost},
    };
    for (const auto &c : cases) {
        const SendResult result = ResultOfFailure(c.error);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.status, QString::fromLatin1(c.status)) << c.what;
        EXPECT_EQ(result.partsSent, c.partsSent) << c.what;
        EXPECT_EQ(result.device, c.device) << c.what;
        // Each status carries only the modem's own text and words built from it, which the check
        // shows by never finding "500" in any of them.
        EXPECT_FALSE(result.status.contains(QLatin1String("500"))) << c.what << ": no code is made up";
    }
    // A sent result counts every part it is given, 3 here, as sent.
    const SendResult sent = ResultOfSent(3);
    EXPECT_EQ(sent.outcome, SendOutcome::Sent);
    EXPECT_EQ(sent.status, "Message sent successfully.");
    EXPECT_EQ(sent.partsSent, 3);
}

// Without resending Unknown rows, only Refused and Failed go back for a retry pass. With it,
// PartlySent and Unknown go back too. Refused, Failed and PartlySent count as failures, and
// Unknown does not.
TEST(RowRules, WhatTheRetryPassTakes)
{
    const struct {
        SendOutcome outcome;
        bool retried, withResendUnknown, failure;
    } cases[] = {
        {SendOutcome::Sent, false, false, false},      {SendOutcome::Refused, true, true, true},
        {SendOutcome::Failed, true, true, true},       {SendOutcome::PartlySent, false, true, true},
        {SendOutcome::Unknown, false, true, false},    {SendOutcome::Stopped, false, false, false},
        {SendOutcome::NotSent, false, false, false},   {SendOutcome::Skipped, false, false, false},
        {SendOutcome::Excluded, false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsRetryable(c.outcome, false), c.retried) << int(c.outcome);
        EXPECT_EQ(IsRetryable(c.outcome, true), c.withResendUnknown) << int(c.outcome);
        EXPECT_EQ(IsFailure(c.outcome), c.failure) << int(c.outcome);
    }
    // A row that failed on port 7 is left to the others by port 7 only while another device
    // exists, which is the third argument. Port 8 takes it in any case.
    StatusRow row = Row(RowStage::WaitingRetry, SendOutcome::Refused);
    row.FailedOnPort = 7;
    EXPECT_TRUE(LeftToOthers(row, 7, true));
    EXPECT_FALSE(LeftToOthers(row, 7, false)) << "no other device: this one takes it";
    EXPECT_FALSE(LeftToOthers(row, 8, true));
}

// The count shown is the done count, raised to at least 1 and capped at the total: 0 of 8 shows 1
// and 9 of 8 shows 8. The percentage is the shown count over the total to two decimals, so 5/30
// gives 16.67 and 2/3 gives 66.67. Yet it never reads 100.00 before the last row: 199999/200000 is
// 99.9995 and shows 99.99.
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

// Milliseconds are split into hours, minutes and seconds. A unit word is plural only above 1, so 0
// reads "0 Second". Leading units of zero are dropped (10000 gives only seconds), but once minutes
// show, the seconds show too: 90000 is 1 Minute 30 Seconds.
TEST(RowRules, PauseText)
{
    EXPECT_EQ(PauseText(90000), "Pausing the process for 1 Minute 30 Seconds.");
    EXPECT_EQ(PauseText(60000), "Pausing the process for 1 Minute 0 Second.");
    EXPECT_EQ(PauseText(10000), "Pausing the process for 10 Seconds.");
    EXPECT_EQ(PauseText(1000), "Pausing the process for 1 Second.");
    EXPECT_EQ(PauseText(2 * 3600000 + 60000 + 2000), "Pausing the process for 2 Hours 1 Minute 2 Seconds.");
}

// The setting is a number and a unit word with any spacing around them. Seconds multiply by 1000,
// Minute or Minutes by 60000 (50 × 60000 = 3000000) and Hours by 3600000. Empty text and "No
// delay" both give 0.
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
