/*
 * Holds the rules one row follows while a job sends: which device may claim it, which rows count
 * as pending, waiting or recordable, how a stop ends it, and what each status cell shows. It also
 * turns a send's result or a modem failure into an outcome and status text. OutcomeText supplies
 * every status string, so the ResultOf functions and EndRow share its wording. The remaining
 * functions format progress, pauses and departures, and read the delay setting.
 */
#include "sending/RowRules.h"

#include "messages/RecipientList.h"
#include "modem/OutgoingSms.h"

namespace velmo::sending {

QString SendableNumber(const QString &rowNumber)
{
    return messages::NormalizeNumber(rowNumber);
}

QString OwnTagOf(int portNumber)
{
    // A device owns a row only when its label contains this tag.
    return QStringLiteral("COM%1 - ").arg(portNumber);
}

bool ClaimRow(const StatusRow &row, bool own)
{
    // Only rows waiting for their first pass or for a retry can be claimed; RetryNext cannot,
    // though IsWaitingRow counts it.
    return own && (row.Stage == RowStage::Waiting || row.Stage == RowStage::WaitingRetry);
}

bool ClaimRow(const StatusRow &row, const QString &deviceLabel, int portNumber)
{
    // The tag ends in " - ", so port 1's "COM1 - " does not match a label holding "COM11 - ".
    return ClaimRow(row, deviceLabel.contains(OwnTagOf(portNumber)));
}

bool IsPendingRow(const StatusRow &row)
{
    // Pending and waiting differ: Sending is pending but not waiting, and RetryNext is waiting but
    // not pending.
    return row.Stage == RowStage::Waiting || row.Stage == RowStage::WaitingRetry || row.Stage == RowStage::Sending;
}

bool IsWaitingRow(const StatusRow &row)
{
    return row.Stage == RowStage::Waiting || row.Stage == RowStage::WaitingRetry || row.Stage == RowStage::RetryNext;
}

bool IsRecordableRow(const StatusRow &row)
{
    // A record the store refused is counted, not tried again.
    if (row.Record != RowRecord::None)
        return false;
    switch (row.Outcome) {
    case SendOutcome::Sent:
    case SendOutcome::Refused:
    case SendOutcome::Failed:
    case SendOutcome::PartlySent:
    case SendOutcome::Unknown:
        return true;
    default:
        return false; // nothing was handed to a modem
    }
}

bool EndRow(StatusRow &row, SendOutcome end)
{
    // A Waiting row never went out, so it takes `end` as its outcome. A row between retries stops
    // but keeps its last outcome and status. A row mid-send becomes Done and Unknown, since the
    // modem may have sent it. False means the row had already ended.
    switch (row.Stage) {
    case RowStage::Done:
    case RowStage::Stopped:
        return false;
    case RowStage::Waiting:
        row.Stage = RowStage::Stopped;
        row.Outcome = end;
        row.Status = OutcomeText(end);
        return true;
    case RowStage::RetryNext:
    case RowStage::WaitingRetry:
        row.Stage = RowStage::Stopped;
        return true;
    case RowStage::Sending:
        row.Stage = RowStage::Done;
        row.Outcome = SendOutcome::Unknown;
        row.Status = OutcomeText(SendOutcome::Unknown, AbandonedText());
        return true;
    }
    return false;
}

QString StatusCellText(const StatusRow &row, int column)
{
    switch (column) {
    case kNumberColumn:
        return row.Number;
    case kMessageColumn:
        return row.Message;
    case kUsePortColumn:
        // A port of 0 or below means no port and shows an empty cell.
        return row.Port > 0 ? QString::number(row.Port) : QString();
    case kUseStatusColumn:
        switch (row.Stage) {
        case RowStage::Waiting: return QString::fromLatin1(kWaitToDispatch);
        case RowStage::WaitingRetry: return QString::fromLatin1(kWaitForRetry);
        case RowStage::Sending: return QString::fromLatin1(kSendingState);
        case RowStage::Done:
        // A RetryNext row reads Done here but "wait for retry" in the current-status column.
        case RowStage::RetryNext: return QString::fromLatin1(kDoneState);
        case RowStage::Stopped:
            // A row a stop caught between retry passes keeps its last outcome, kept aside.
            return QString::fromLatin1(row.Outcome == SendOutcome::Stopped || row.Outcome == SendOutcome::NotSent
                                           ? kStoppedState
                                           : kSavedState);
        }
        break;
    case kCurrentStatusColumn:
        switch (row.Stage) {
        case RowStage::Waiting: return QString::fromLatin1(kWaitToDispatch);
        case RowStage::WaitingRetry:
        case RowStage::RetryNext: return QString::fromLatin1(kWaitForRetry);
        case RowStage::Sending: return QStringLiteral("Sending (%1)").arg(row.Device);
        case RowStage::Stopped: return QString::fromLatin1(kStoppedState);
        case RowStage::Done:
            // Excluded and Skipped rows get their own words instead of naming a device.
            if (row.Outcome == SendOutcome::Excluded)
                return QString::fromLatin1(kNotSentExcludedText);
            if (row.Outcome == SendOutcome::Skipped)
                return QString::fromLatin1(kNotSentDuplicateText);
            return QStringLiteral("Done (%1)").arg(row.Device);
        }
        break;
    case kStatusColumn:
        return row.Status;
    case kRetryColumn:
        return QString::number(row.Retries);
    case kSentItemColumn:
        switch (row.Record) {
        case RowRecord::None: return QString();
        case RowRecord::Written: return QStringLiteral("1");
        case RowRecord::NotWritten: return QStringLiteral("0");
        // A record that belongs to its host shows empty, as no record does.
        case RowRecord::ItsHost: return QString();
        }
        break;
    case kDeliveryColumn:
        return DeliveryText(row.Delivery);
    default:
        break;
    }
    return QString();
}

QString ReferencesText(const modem::SendReceipt &receipt)
{
    QStringList references;
    // Negative references are dropped: 12, -1 and 13 give "12,13", and none left gives empty text.
    for (const int reference : receipt.references)
        if (reference >= 0)
            references << QString::number(reference);
    return references.join(QLatin1Char(','));
}

SendResult ResultOfSent(int parts)
{
    SendResult result;
    result.outcome = SendOutcome::Sent;
    result.status = OutcomeText(SendOutcome::Sent);
    result.partsSent = parts;
    return result;
}

SendResult ResultOfUnrecorded(const QString &why)
{
    SendResult result;
    result.outcome = SendOutcome::Failed;
    result.reason = why;
    // The status reads "Error : Not sent: <why>" through OutcomeText's Failed case.
    result.status = OutcomeText(result.outcome, QStringLiteral("Not sent: %1").arg(why));
    return result;
}

SendResult ResultOfFailure(const modem::CSMSException &error)
{
    using Kind = modem::CSMSException::Kind;
    SendResult result;
    result.partsSent = error.PartsSent();
    result.reason = error.Reason();
    // The fallback means a failure's reason is never empty.
    if (result.reason.isEmpty())
        result.reason = QStringLiteral("No reason given");
    const bool maySent = error.MayHaveBeenSent();
    // The words of the failure itself, whatever part it came at.
    QString words = result.reason;
    // These are the words only; the outcome below is chosen separately. A NoAnswer that may have
    // been sent reads as no verdict, and other NoAnswers keep the reason.
    switch (error.GetKind()) {
    case Kind::NoVerdict:
        words = QString::fromLatin1(modem::kNoVerdictText);
        break;
    case Kind::LineLost:
        words = maySent ? QStringLiteral("Line lost after the message was written: may have been sent (%1)")
                              .arg(result.reason)
                        : QStringLiteral("Line lost: %1").arg(result.reason);
        break;
    case Kind::NotOpen:
        words = QStringLiteral("The device did not open: %1").arg(result.reason);
        break;
    case Kind::NoAnswer:
        if (maySent)
            words = QString::fromLatin1(modem::kNoVerdictText);
        break;
    case Kind::Refused:
    case Kind::Stopped:
    case Kind::Unsupported:
        break;
    }

    // What it tells of the device.
    if (error.GetKind() == Kind::LineLost)
        result.device = SendResult::Device::LineLost;
    else if (maySent || error.GetKind() == Kind::NoAnswer)
        result.device = SendResult::Device::NoVerdict;

    // Order decides the outcome. Any part sent makes PartlySent, even when stopped or refused.
    // Then come Stopped, then Unknown for a possible send, then Refused, and else Failed. So a
    // LineLost that cannot have sent is Failed.
    if (result.partsSent > 0) {
        words = modem::PartlySentText(error.GetKind() == Kind::Refused, result.partsSent, error.PartCount(), words);
        result.outcome = SendOutcome::PartlySent;
    } else if (error.GetKind() == Kind::Stopped) {
        result.outcome = SendOutcome::Stopped;
    } else if (maySent) {
        result.outcome = SendOutcome::Unknown;
    } else if (error.GetKind() == Kind::Refused) {
        result.outcome = SendOutcome::Refused;
    } else {
        result.outcome = SendOutcome::Failed;
    }
    // For Unknown the words become the whole status; for Stopped they are dropped, since
    // OutcomeText gives its fixed text.
    result.status = OutcomeText(result.outcome, words);
    return result;
}

QString OutcomeText(SendOutcome outcome, const QString &detail)
{
    switch (outcome) {
    case SendOutcome::Sent:
        return QString::fromLatin1(modem::kSentText);
    case SendOutcome::Refused:
    case SendOutcome::Failed:
    case SendOutcome::PartlySent:
        return QStringLiteral("Error : %1").arg(detail);
    case SendOutcome::Unknown:
        // Unknown shows its detail without the "Error :" prefix, or the no-verdict text when the
        // detail is empty.
        return detail.isEmpty() ? QString::fromLatin1(modem::kNoVerdictText) : detail;
    case SendOutcome::Stopped:
        return QString::fromLatin1(kStoppedState);
    case SendOutcome::NotSent:
        return QString::fromLatin1(kNotSentText);
    case SendOutcome::Skipped:
        return QString::fromLatin1(kSkippedText);
    case SendOutcome::Excluded:
        return QString::fromLatin1(kExcludedText);
    // None has no text and falls through to an empty string.
    case SendOutcome::None:
        break;
    }
    return QString();
}

QString AbandonedText()
{
    return QStringLiteral("Stopped before the modem answered: may have been sent");
}

records::SentItemOutcome SentItemOutcomeOf(SendOutcome outcome)
{
    if (outcome == SendOutcome::Sent)
        return records::SentItemOutcome::Sent;
    // NotSent counts as Failed in sent items; Stopped, Skipped, Excluded, Unknown and None become
    // Unknown.
    if (IsFailure(outcome) || outcome == SendOutcome::NotSent)
        return records::SentItemOutcome::Failed;
    return records::SentItemOutcome::Unknown;
}

bool IsFailure(SendOutcome outcome)
{
    return outcome == SendOutcome::Refused || outcome == SendOutcome::Failed || outcome == SendOutcome::PartlySent;
}

bool IsRetryable(SendOutcome outcome, bool resendUnknown)
{
    // Refused and Failed always retry; Unknown and PartlySent retry only with resendUnknown, since
    // their message may already have gone out.
    switch (outcome) {
    case SendOutcome::Refused:
    case SendOutcome::Failed:
        return true;
    case SendOutcome::Unknown:
    case SendOutcome::PartlySent:
        return resendUnknown;
    default:
        return false;
    }
}

bool LeftToOthers(const StatusRow &row, int portNumber, bool othersRunning)
{
    // Port 0 means no failure was recorded, so it never matches; a row that failed on this port is
    // left to other devices only while others run.
    return othersRunning && row.FailedOnPort != 0 && row.FailedOnPort == portNumber;
}

QString LineLostReason(const QString &detail)
{
    return QStringLiteral("its line was lost (%1)").arg(detail);
}

QString NotReadyReason(const QString &detail)
{
    return QStringLiteral("it did not answer \"AT\" after a message without a verdict (%1)").arg(detail);
}

QString NoVerdictTwiceReason()
{
    return QStringLiteral("it gave no verdict on two messages");
}

QString DepartureText(const QString &deviceLabel, const QString &reason)
{
    return QStringLiteral("%1 left the job: %2").arg(deviceLabel, reason);
}

int ProgressPosition(int finished, int total)
{
    // Kept between 1 and total: 0 of 50 shows 1, and 60 of 50 shows 50.
    return std::max(1, std::min(finished, total));
}

QString ProgressText(int finished, int total)
{
    if (total <= 0)
        return QString();
    const int shown = ProgressPosition(finished, total);
    // Hundredths of a per cent, rounded half up in whole numbers (no binary
    // fraction decides a figure), short of 100 while rows remain.
    qint64 hundredths = (qint64(shown) * 20000 + total) / (qint64(total) * 2);
    if (shown < total)
        hundredths = std::min<qint64>(hundredths, 9999);
    return QStringLiteral("%1 / %2 Message or %3.%4%")
        .arg(shown)
        .arg(total)
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString PauseText(qint64 ms)
{
    // Milliseconds below a second are dropped: 3,725,400 ms is 1 h, 2 min and 5 s.
    const qint64 s = ms / 1000;
    const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    const auto part = [](qint64 value, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(value).arg(QLatin1String(value >= 2 ? many : one));
    };
    const QString hours = part(h, "Hour ", "Hours ");
    const QString minutes = part(m, "Minute ", "Minutes ");
    const QString seconds = part(sec, "Second.", "Seconds.");
    QString text = QStringLiteral("Pausing the process for ");
    // Once hours are shown, minutes and seconds are shown too, even at 0: 3,600,000 ms reads "1
    // Hour 0 Minute 0 Second.".
    if (h > 0)
        text += hours + minutes + seconds;
    else if (m > 0)
        text += minutes + seconds;
    else
        text += seconds;
    return text;
}

qint64 DelaySettingMs(const QString &setting)
{
    const QString trimmed = setting.trimmed();
    // The first two characters are the number and the fourth is the unit letter: "10 Seconds"
    // gives 10 × 1000 = 10000. Text under four characters, text starting with "No", or any other
    // fourth letter gives 0.
    const QString number = trimmed.left(2).trimmed();
    if (number.isEmpty() || number == QLatin1String("No") || trimmed.size() < 4)
        return 0;
    const qint64 value = number.toLongLong();
    switch (trimmed.at(3).toLatin1()) {
    case 'S': return value * 1000;
    case 'M': return value * 60000;
    case 'H': return value * 3600000;
    default: return 0;
    }
}

} // namespace velmo::sending
