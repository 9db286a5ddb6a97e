#pragma once
// What the "Assign Quota" window computes, as pure functions over its rows:
// the totals, the quota cell's text, a change of type and the verdict of OK.
// A row is a QuotaLine (port, description, type, quota, tick); the window
// builds its rows from the selected devices' settings and writes them back.

#include "sending/QuotaRules.h"

#include <QList>
#include <QString>

namespace velmo::sending {

// A quota cell holds at most this many digits, so every quota and the sum of
// 32 of them stay exact numbers.
constexpr int kMaxQuotaDigits = 9;

struct QuotaTotals {
    qint64 Total = 0;     // "Total Messages :"
    qint64 Assigned = 0;  // "Quota Assigned :": ticked rows whose type is not Auto
    qint64 Available = 0; // "Available Quota :": Total - Assigned (negative when over)
};
QuotaTotals QuotaTotalsOf(const QList<QuotaLine> &rows, qint64 totalMessages);

// The quota cell after editing: its leading digits (at most kMaxQuotaDigits),
// "0" when there are none, since a Manual quota is always a number.
QString QuotaCellText(const QString &typed);

// The number of a quota cell as typed (its leading digits, 0 for none).
unsigned QuotaOfCell(const QString &typed);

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
