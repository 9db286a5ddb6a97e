#pragma once
// The inbox sweep: what a device keeps in its storage is read, kept, and only
// then deleted from the device. One sweep of one device:
//   1. list the storage (PDU mode, every message);
//   2. keep the received messages in the inbox store (one committed
//      transaction: on the disk when it returns);
//   3. hand the status reports to the reports sink (durable when it returns);
//   4. judge the replies that became whole for opt-out words;
//   5. delete from the device only what step 2 or 3 made safe.
// A crash anywhere before step 5 leaves the messages on the device, and the
// next sweep reads them again: the store recognises each part it has, so a
// message is there once, never twice and never lost. What the sweep cannot
// decode, and what is not a received message or a report (messages the user
// stored to send), stays on the device.
//
// Runs on whatever thread calls it, on a channel it owns for the while; it
// never touches a window.

#include "modem/CSMSSerialPort.h"
#include "modem/DeviceStorage.h"
#include "modem/IncomingPdu.h"
#include "records/ExclusionLists.h"
#include "records/InboxStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace velmo::devices {

// Applies status reports read from device `port` to the sent messages and
// returns how many matched one; nothing when they could not be applied (they
// then stay on the device). Durable when it returns.
using StatusReportSink =
    std::function<std::optional<int>(unsigned port, const std::vector<modem::StatusReport> &reports)>;

struct SweepTargets {
    records::CInboxStore *inbox = nullptr;            // required
    records::CExclusionStore *exclusions = nullptr;   // none: replies are not judged for opt-out
    StatusReportSink reports;                         // none: reports stay on the device
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Called after the keep was committed and before anything is deleted
    // (tests stop the sweep here, as a crash would).
    std::function<void()> afterKeep;
    // Held while replies are judged, when sweeps of several devices run at
    // once on these stores (the list "Opted out" is read and rewritten whole).
    std::mutex *judging = nullptr;
};

struct SweepOutcome {
    bool ok = false;
    bool read = false;                     // the storage was listed (the line and the modem worked)
    QString error;                         // what went wrong; after a failed listing nothing was deleted
    std::optional<modem::StorageUse> use;  // the storage's counts before the sweep, when told
    int listed = 0;
    int kept = 0;          // parts new to the inbox
    int duplicates = 0;    // parts it already had (read again after an interrupted sweep)
    int reports = 0;       // status reports handed on
    int reportsMatched = 0;
    int deleted = 0;
    int left = 0;          // left on the device: not ours to delete, undecodable, or not deleted
    int optedOut = 0;
    int optedIn = 0;
};

// One sweep on an open, readied channel. `device` is the device's label in
// the inbox ("COM7").
SweepOutcome SweepStorage(modem::CSMSSerialPort &channel, const QString &device, const SweepTargets &targets);

// Opens COM<port>, readies it, sweeps it and closes it. Never throws.
SweepOutcome SweepPort(const platform::CSerialOpener &opener, const modem::Pacing &pacing, unsigned port,
                       const SweepTargets &targets);

// The sweep the windows run: each of `ports` in turn, into the inbox and the
// exclusion lists of `paths`, each opened for the while.
struct SweepRequest {
    const platform::CSerialOpener *opener = nullptr;
    modem::Pacing pacing;
    std::vector<unsigned> ports;
    settings::CAppPaths paths;
    storage::CStoreLocks *locks = nullptr;
    StatusReportSink reports;
};
struct SweepRound {
    QStringList summaries; // one per port (SweepSummary), or why the stores could not be opened
    bool ok = false;       // every port swept without an error
    int kept = 0;
};
SweepRound SweepDevices(const SweepRequest &request);

// "COM7: 3 kept, 1 already kept, 2 reports, 4 deleted" and the like, for the
// command line and the trace.
QString SweepSummary(const QString &device, const SweepOutcome &outcome);

} // namespace velmo::devices
