#pragma once
// What the network behind the simulated modem does with the messages it
// took: whether and when a status report comes back and what it says, and the
// time zone of its service centre's time stamps. Changed by options, the
// control channel and tests while the modem runs.

#include <QMap>
#include <QString>

namespace velmo::sim {

// What becomes of a message that asked for a status report, as its reports say.
enum class SimReportOutcome {
    Delivered,           // one report: TP-ST 0x00
    Failed,              // one report: TP-ST 0x41, a permanent error
    Pending,             // one report: TP-ST 0x30, the centre still trying; nothing after it
    PendingThenDelivered,// 0x30, then 0x00 another reportAfterMs later
    PendingThenFailed,   // 0x30, then 0x60 (the centre gave up) another reportAfterMs later
    NoReport,            // the network never sends one
};

constexpr int kSimStatusDelivered = 0x00;
constexpr int kSimStatusPending = 0x30;
constexpr int kSimStatusFailed = 0x41;
constexpr int kSimStatusGaveUp = 0x60;

// "delivered", "failed", "pending", "pending-delivered", "pending-failed", "none".
bool ParseReportOutcome(const QString &text, SimReportOutcome &outcome);

struct SimNetwork {
    int reportAfterMs = 100;        // a report comes this long after "+CMGS: <mr>"
    int reportFailPercent = 0;      // this share of the messages fails for good ...
    int reportPendingPercent = 0;   // ... and this share stays pending (the rest is delivered)
    SimReportOutcome pendingThen = SimReportOutcome::Pending; // what a pending one becomes: Pending (stays),
                                    // PendingThenDelivered or PendingThenFailed
    QMap<int, SimReportOutcome> reportForMessage;   // the Nth message asking for a report (from 1) -> outcome
    QMap<QString, SimReportOutcome> reportForNumber;// recipient as submitted ("+4477...") -> outcome
    // Both set: a report names the recipient in the other form than it was
    // submitted in ("+447700900123" <-> "07700900123"), as some networks do.
    QString country;                // "44"
    QString nationalPrefix;         // "0"
    int zoneMinutes = 60;           // the service centre's offset from UTC in its time stamps

    // The outcome of the `n`th message (from 1) that asked for a report, to
    // `recipient`: the per-message and per-number choices first, then the
    // shares, spread evenly (with 10% failing, the 10th, 20th, ... fail).
    SimReportOutcome OutcomeFor(int n, const QString &recipient) const;
    // `number` in the other form, or as it is when that is not known.
    QString OtherForm(const QString &number) const;
};

} // namespace velmo::sim
