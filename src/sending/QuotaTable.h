#pragma once
// What the "Assign Quota" window computes, as pure functions over its rows:
// the rows built from the selected devices and a saved assignment, the
// totals, the quota cell's text, the verdict of OK and the assignment text
// written back. A row is a QuotaLine (port, description, type, quota, tick).

#include "sending/QuotaRules.h"

#include <QList>
#include <QString>

namespace velmo::sending {

// One selected device, as the device selection lists it.
struct QuotaDevice {
    QString PortName; // "COM7"
    QString Description;
};

// A quota cell holds at most this many digits, so every quota and the sum of
// 32 of them stay exact numbers.
constexpr int kMaxQuotaDigits = 9;

// One row per device, in device order: a device the saved assignment names
// keeps its type ("Auto"/"Manual"), quota (the number, or "Auto") and tick;
// every other device is Auto, Auto, ticked.
QList<QuotaLine> BuildQuotaRows(const QList<QuotaDevice> &devices, const QString &savedAssignment);

struct QuotaTotals {
    qint64 Total = 0;     // "Total Messages :"
    qint64 Assigned = 0;  // "Quota Assigned :": ticked rows whose type is not Auto
    qint64 Available = 0; // "Available Quota :": Total - Assigned (negative when over)
};
QuotaTotals QuotaTotalsOf(const QList<QuotaLine> &rows, qint64 totalMessages);

// The quota cell after editing: its leading digits (at most kMaxQuotaDigits),
// "0" when there are none, since a Manual quota is always a number.
QString QuotaCellText(const QString &typed);

// Changes a row's type. Switching to Auto keeps the Manual number in `last`
// and shows "Auto"; switching back to Manual brings that number back ("0"
// when there is none).
void SetQuotaType(QuotaLine &row, QString &last, const QString &type);

// The assignment text of the rows, every row in order, "Y" for ticked and "N"
// otherwise: ";COM7;<description>;<type>;<quota>;<Y|N>;\n" per row.
QString QuotaAssignmentText(const QList<QuotaLine> &rows);

// What OK does with the rows.
struct QuotaVerdict {
    enum class Kind {
        Refuse, // show `text` in "Message" and keep the window open
        Ask,    // ask `text` (OK/Cancel); OK accepts, Cancel keeps the window open
        Accept,
    };
    Kind kind = Kind::Accept;
    QString text;
};
QuotaVerdict JudgeQuotaRows(const QList<QuotaLine> &rows, qint64 totalMessages);

inline const char *const kSelectDeviceText = "Please select a device.";
inline const char *const kQuotaOverTotalText =
    "Currently assigned SMS Quota should not be greater than the Total number of Messages to be sent in your SMS "
    "list.";
inline const char *const kResetQuotaQuestion =
    "This option will clear the all assigned quota. Are you sure you want to continue?";

} // namespace velmo::sending
