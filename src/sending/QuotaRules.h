#pragma once
// The per-device quota as the job derives it: one line per selected device,
// with its type (the rest of the list, or a number), the number and its tick.

#include <QList>
#include <QString>

namespace velmo::sending {

enum class QuotaType { Auto, Manual };

struct QuotaLine {
    QString PortName;
    QString Description;
    QuotaType Type = QuotaType::Auto;
    unsigned Quota = 0; // the number of a Manual line
    bool Ticked = true;
    bool operator==(const QuotaLine &) const = default;
};

// "Auto" or "Manual".
QString QuotaTypeText(QuotaType type);
// The quota cell: the number of a Manual line, "Auto" otherwise.
QString QuotaCellOf(const QuotaLine &line);
// ";COM7;<description>;<Auto|Manual>;<quota|Auto>;<Y|N>;\n": the line as text,
// made here only (traces and the tests read it; nothing parses it).
QString QuotaLineText(const QuotaLine &line);

// "A" or "M" for a port ("A" when no line names it).
QString QuotaTypeCode(const QList<QuotaLine> &lines, const QString &portName);
// The port's quota: its number for a Manual line, else `rowCount`.
int QuotaFor(const QList<QuotaLine> &lines, const QString &portName, int rowCount);
// The first Auto line decides: is it ticked.
bool AnyAutoTicked(const QList<QuotaLine> &lines);
// The quotas of the ticked Manual lines, added up.
int AssignedTotal(const QList<QuotaLine> &lines);
// The lines that take part: ticked, and a Manual one only with a quota above 0;
// with `singlePort` only that port's line.
QList<QuotaLine> QualifyingLines(const QList<QuotaLine> &lines, const QString &singlePort = QString());

// The question asked when the ticked quotas cover fewer rows than the list.
QString QuotaShortfallQuestion(int rows, int assigned);

inline const char *const kNoQuotaAssignedText = "No quota assigned.";
inline const char *const kNoQualifyingQuotaText =
    "Please check your Quota Management settings.\n\nIn your Quota Management Settings, No device or Selected "
    "Device has not been assigned sufficient quota to send sms.";

} // namespace velmo::sending
