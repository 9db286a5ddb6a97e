#include "sending/RowRules.h"

#include "messages/RecipientList.h"
#include "modem/OutgoingSms.h"

namespace velmo::sending {

namespace {
bool Has(const QString &cell, const char *text)
{
    return cell.trimmed().contains(QLatin1String(text));
}
bool Is(const QString &cell, const char *text)
{
    return cell.trimmed() == QLatin1String(text);
}
} // namespace

QString SendableNumber(const QString &rowNumber)
{
    return messages::NormalizeNumber(rowNumber);
}

QString OwnTagOf(int portNumber)
{
    return QStringLiteral("COM%1 - ").arg(portNumber);
}

bool IsOnDevice(const StatusRow &row, const QString &deviceLabel)
{
    return deviceLabel.contains(QStringLiteral("COM") + row.UsePort.trimmed() + QStringLiteral(" - "));
}

bool ClaimRow(const StatusRow &row, const QString &deviceLabel, int portNumber)
{
    return ClaimRow(row, deviceLabel.contains(OwnTagOf(portNumber)));
}

bool ClaimRow(const StatusRow &row, bool own)
{
    // A row stopped (or kept aside at a stop) has reached its end for this job.
    if (Is(row.UseStatus, kStoppedState) || Is(row.UseStatus, kSavedState) || Is(row.Status, kStoppedState))
        return false;
    const bool hasStatus = !row.Status.trimmed().isEmpty();
    if (hasStatus && Has(row.UseStatus, kWaitForRetryPrefix) && own)
        return true;
    if (hasStatus && Has(row.UseStatus, kDoneState) && Has(row.CurrentStatus, kWaitForRetryPrefix))
        return true;
    if (hasStatus && Has(row.UseStatus, kDoneState))
        return false;
    if (Is(row.Status, kSendingState) || Is(row.Status, kDoneState))
        return false;
    if (!row.UsePort.trimmed().isEmpty())
        return false;
    return own;
}

bool CanTake(const StatusRow &row, const QString &deviceLabel, int portNumber)
{
    if (!ClaimRow(row, deviceLabel, portNumber) || !deviceLabel.contains(OwnTagOf(portNumber)))
        return false;
    return row.UsePort.trimmed().isEmpty() || Has(row.UseStatus, kSendingState)
           || Has(row.UseStatus, kWaitForRetryPrefix);
}

bool IsPendingRow(const StatusRow &row)
{
    const bool hasStatus = !row.Status.trimmed().isEmpty();
    if (hasStatus)
        return Has(row.UseStatus, kWaitForRetryPrefix) || Has(row.UseStatus, "Sending");
    return Has(row.UseStatus, kWaitToDispatch) || Is(row.UseStatus, kSendingState);
}

bool IsStoppedRow(const StatusRow &row)
{
    return Has(row.Status, kStoppedState) && (Has(row.UseStatus, kDoneState) || Has(row.CurrentStatus, kStoppedState));
}

bool IsRecordableRow(const StatusRow &row)
{
    const QString status = row.Status.trimmed();
    // A record the store refused is counted, not tried again.
    return row.SentItem.trimmed().isEmpty() && !status.isEmpty()
           && status != QLatin1String(kStoppedState) && status != QLatin1String(kSkippedText)
           && status != QLatin1String(kExcludedText);
}

QString OutcomeText(const QString &errorText, bool thrown)
{
    const QString sent = QString::fromLatin1(modem::kSentText);
    if (!thrown || errorText.isEmpty())
        return sent;
    const QString result = QStringLiteral("Error : %1").arg(errorText);
    if (result == QLatin1String("Error : The operation completed successfully."))
        return sent;
    if (!result.contains(QLatin1String("+CMS ERROR")) && !result.contains(QLatin1String("+CME ERROR")))
        return QStringLiteral("Error : +CMS ERROR: 500");
    return result;
}

bool IsErrorText(const QString &status)
{
    return status.contains(QLatin1String("Error"));
}

int ProgressPosition(int finished, int total)
{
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
    const qint64 s = ms / 1000;
    const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    const auto part = [](qint64 value, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(value).arg(QLatin1String(value >= 2 ? many : one));
    };
    const QString hours = part(h, "Hour ", "Hours ");
    const QString minutes = part(m, "Minute ", "Minutes ");
    const QString seconds = part(sec, "Second.", "Seconds.");
    QString text = QStringLiteral("Pausing the process for ");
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
