#pragma once
// One send job: the StatusList, a device thread per device and pass, the
// retry passes, the end of each pass, Stop, and the close-out that records
// what the threads left unrecorded. The window and velmo-cli both run this.
//
// The job's control thread starts a pass's device threads and, once the last
// of them has ended, decides on the next pass (the work the sending window's
// end-of-pass check and launcher do).

#include "settings/MainOptions.h"
#include "messages/RecipientList.h"
#include "sending/CSend_SMS_Thread.h"
#include "sending/DeviceJob.h"
#include "sending/JobClock.h"
#include "sending/JobStore.h"
#include "sending/JobSchedule.h"
#include "sending/RowSender.h"
#include "sending/SendingState.h"
#include "sending/StatusList.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmo::storage {
class CStoreLocks;
}
namespace velmo::messages {
class CSentTemplates;
}

namespace velmo::sending {

class CJobJournal;
class CJobShare;
struct SharedJobChanges;

struct SendJobSetup {
    std::vector<DeviceAssignment> Devices; // the device list, in order; DeviceIndex = position
    bool AllDevices = true;                // "All Device" (else the one device chosen)
    std::vector<CRowSender *> Senders;     // by DeviceIndex; not owned, live for the whole job
    QString SentItemsStore;                // with "Save Sent Items"
    storage::CStoreLocks *StoreLocks = nullptr;
    messages::CSentTemplates *Templates = nullptr; // with "Save sent message to Templates"
    QStringList Exclusions;                // with "Use Exclusion Rules"
    QStringList OptedOut;                  // "Opted out" while in force: excluded even without them
    // The job store's journal: every row's hand-over is committed through it
    // before its message is sent, and every outcome after. Not owned; null
    // for a job kept in memory only (tests of the engine alone).
    CJobJournal *Journal = nullptr;
    // The job row of each list row (a resumed job sends only some of its
    // rows); empty when they are the same.
    std::vector<int> JobRows;
    // A job shared with other hosts through a database: rows are claimed
    // there, one at a time, and the others' rows show in the list. Not
    // owned; null for a job of this host alone.
    CJobShare *Share = nullptr;
    // The retry pass the job is in when this run begins (a host joining a
    // shared job late).
    int FirstPass = 0;
    CJobClock Clock;
    // When the job may take a row (its start, its allowed hours); empty:
    // always. Asked before each take, so a waiting job holds no modem
    // dialogue open; it looks again every second of the job's clock.
    JobGate Gate;
    // A thread with nothing to take waits this long at most for a row to
    // change before it looks again.
    int IdleWaitMs = 200;

    // The devices that run the job: all of them, or the first one alone.
    std::size_t RunningDeviceCount() const
    {
        return AllDevices ? Devices.size() : std::min<std::size_t>(1, Devices.size());
    }
};

// The outcome counts of a job, from the rows' typed outcomes.
struct JobSummary {
    int rows = 0;
    int sent = 0;     // the modem accepted every part
    int failed = 0;   // refused, or not sent through a fault (the line, no answer)
    int partly = 0;   // partly delivered: some parts went out, then one failed
    int unknown = 0;  // no verdict after the body was written: may have been sent
    int skipped = 0, excluded = 0;
    int stopped = 0;  // the user stopped the job before they went out
    int unsent = 0;   // the job ended without them: no device was left
    qint64 partsSent = 0; // message parts the modems accepted
    int recordsNotWritten = 0; // rows whose sent item the store refused
    QList<QPair<QString, int>> sentPerDevice; // device label, messages sent
    QStringList departures; // "COM7 - ... left the job: <why>", in the order they left
    bool AllSent() const { return rows > 0 && sent == rows; }
    // Every row ended as the user wanted: sent, or skipped or excluded by the user's own rules.
    bool AllDone() const { return rows > 0 && sent + skipped + excluded == rows; }
};

// The outcome counts of a table's rows; rows without an outcome count as
// stopped when the user stopped the job, else as not sent. With
// `sentPerPort`, the messages sent per "Use Port".
JobSummary SummaryOfStatusList(const StatusList &list, bool stopRequested,
                               QMap<QString, int> *sentPerPort = nullptr,
                               const std::function<bool(const StatusRow &)> &counted = {});

class CSendJob final : public CDeviceJob {
public:
    CSendJob(CSendingState &state, const settings::CMainOptions &options, SendJobSetup setup);
    ~CSendJob();
    CSendJob(const CSendJob &) = delete;
    CSendJob &operator=(const CSendJob &) = delete;

    // Fills the StatusList and runs the job on its control thread.
    void Start(const QList<messages::RecipientRow> &rows);
    // Stop: no further row is taken; a message already handed to a device is
    // completed, all its parts, and keeps its result; a pause ends at once.
    // A shared job stops on every host.
    void StopJob();
    // A second stop: the job stops waiting for the messages still on their
    // way. Their rows are reported unknown (they may have gone out), rows
    // not taken are stopped, the records are written, and the summary is
    // made at once; what the devices answer later changes nothing. The job's
    // threads still end on their own (Wait, or the destructor, waits for them).
    JobSummary Abandon();
    bool Abandoned() const { return m_abandoned.load(); }
    // Waits for the end of the job, at most `timeoutMs` (-1: no limit).
    bool Wait(int timeoutMs = -1);
    bool Finished() const { return m_finished.load(); }

    StatusList &List() { return m_list; }
    const StatusList &List() const { return m_list; }
    CSendingState &State() override { return m_state; }
    const settings::CMainOptions &Options() const override { return m_options; }
    const SendJobSetup &Setup() const { return m_setup; }

    QString ProgressText() const;
    // The rows the progress text counts as done (for the window's bar).
    int ProgressPosition() const;
    // The pause text while a pause runs, else empty.
    QString CurrentPauseText() const;
    // The devices not retired by their quota.
    QStringList DevicesLeft() const;
    // The outcome counts (kept from the end of the job once it has finished);
    // of a shared job, those of the whole job.
    JobSummary Summary() const;
    // A shared job's counts of the rows this host took (the whole job's
    // counts for a job of this host alone).
    JobSummary HostSummary() const;
    // Why a shared job's host stopped taking rows when its database failed
    // it (unreachable, or its lease ran out); empty otherwise.
    QString StoreError() const;
    // Ran passes, for tests.
    int PassesRun() const { return m_passes.load(); }
    // The job asked for delivery reports (and has a store to keep them in).
    bool ReportsAsked() const { return m_reportsAsked; }
    // Once the job has ended (Wait returned), before its devices close: what
    // they said since their last read is heard and applied (on disk when this
    // returns), they are told to keep later reports, and nobody listens any
    // more. Once; the destructor does it when the owner did not.
    void FinishReports();
    // How many of the rows this run sent stand at each delivery outcome now,
    // by DeliveryOutcome; moves as reports arrive.
    sending::DeliveryCounts DeliveryCounts() const;

    // --- the device threads' side (CDeviceJob) ---------------------------------
    int RowCount() const override { return m_list.RowCount(); }
    bool GateOpen() const override { return !m_setup.Gate || m_setup.Gate().Open(); }
    bool HasPendingRows() const override;
    int NextRow(int from, int portNumber, bool ownDevice) const override;
    quint64 RowsVersion() const override { return m_list.Version(); }
    void WaitForRows(quint64 seen) const override { m_list.WaitForChange(seen, m_setup.IdleWaitMs); }
    TakenRow TakeRow(int row, int portNumber, const QString &deviceLabel) override;
    RowEnd FinishRow(int row, int portNumber, int runId, const SendResult &result) override;
    void UpdateProgress(int runId) override;
    CRowSender *SenderFor(int deviceIndex) const override;
    int NoteNoVerdict(int portNumber) override;
    void DeviceLeaves(int portNumber, const QString &deviceLabel, const QString &reason) override;
    void RetireDevice(const QString &ownTag) override;
    void Sleep(int ms, const std::function<bool()> &until) override;
    void Wake() override;

    // Called, on whichever thread made the change, when the progress moves or
    // the job ends; it should only schedule a refresh. Set before Start.
    std::function<void()> OnProgress;

private:
    // On the journal's writer thread: the rows reports changed.
    void ApplyDelivery(const std::vector<ReportedRow> &rows);
    void CountDelivery(DeliveryOutcome from, DeliveryOutcome to);
    bool IsExcluded(const QString &number) const;
    // Records row `row` in the sent items store when it is recordable. The
    // row is marked first, under the table's lock, so no two threads record it.
    void RecordRow(int row);
    void RecordAll();
    void KeepTemplate(const QString &message);
    bool JournalHandOver(int row, int portNumber, QString *error);
    void JournalSettle(int row, SendOutcome outcome, const QString &words, int parts = 0,
                       const QString &references = {});
    // Ends every row the job leaves behind (EndRow), in the store too. Of a
    // shared job, only this host's rows, and the waiting ones once the job
    // was stopped for all: the others go on with the rest.
    void EndRows(SendOutcome end);
    // No further row is taken here; `byUser`: the user stopped the job (here or on another host).
    void StopHere(bool byUser);
    TakenRow TakeSharedRow(int row, int portNumber, const QString &deviceLabel);
    void ApplyShared(const SharedJobChanges &changes, quint32 stamp);
    void AwaitOtherHosts();
    bool OwnRow(const StatusRow &row) const;
    JobSummary CountSummary(bool hostOnly = false) const;
    int JobRowOf(int row) const;
    void Run();
    bool RunPass();
    bool AnyRowWaiting() const;
    // The end of a pass: true when another pass follows.
    bool EndOfPass();
    bool StartRetryPass();
    void CloseOut();

    CSendingState &m_state;
    const settings::CMainOptions &m_options;
    SendJobSetup m_setup;
    StatusList m_list;
    QSet<QString> m_exclusions;
    QSet<QString> m_optedOut;
    QList<messages::RecipientRow> m_rows;

    mutable std::mutex m_devicesMutex;
    std::set<QString> m_retiredTags;
    QStringList m_departures;
    QString m_storeError;
    std::map<int, int> m_noVerdicts; // by port number

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_abandoned{false};
    mutable std::mutex m_summaryMutex;
    JobSummary m_finalSummary;     // counted once by the control thread before m_finished is set
    JobSummary m_abandonedSummary; // made by Abandon, kept from then on
    std::atomic<int> m_passes{0};
    std::atomic<quint32> m_touch{0}; // a shared job: counts this host's own changes of rows
    std::mutex m_doneMutex;
    std::condition_variable m_done;
    // Delivery reports: heard on the devices' channels, kept by the journal,
    // shown in the table.
    bool m_reportsAsked = false;
    bool m_reportsFinished = false;
    std::unique_ptr<modem::CUnsolicitedListener> m_ear;
    std::unordered_map<int, int> m_listRowOfJobRow; // a resumed job: job row -> table row
    std::array<std::atomic<int>, kDeliveryOutcomeCount> m_deliveryCounts{};
    std::thread m_control;
};

} // namespace velmo::sending
