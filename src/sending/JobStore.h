#pragma once
// The job store: every send job and each of its rows, kept so that what is
// true after a crash is what the store holds. One interface, so a second
// backend (a database shared by several hosts) can stand beside the embedded
// one. The in-memory StatusList stays the views' fast table; the store is the
// record.
//
// A backend only stores and answers: the rule of which state may follow
// which (MayMove), the grouping of commits (CJobJournal) and the recovery
// after a crash (RecoverInFlight) are the same for every backend.

#include "messages/RecipientList.h"
#include "modem/IncomingPdu.h"
#include "sending/DeliveryOutcome.h"
#include "sending/StatusList.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo::sending {

// A row's state in the store. The values are stored: never renumber them.
enum class JobRowState : quint8 {
    Waiting = 0,    // not handed to a device yet (or given back to a retry)
    HandedOver = 1, // given to a device; its first byte may be on the modem
    Sent = 2,
    Refused = 3,
    Failed = 4,
    PartlySent = 5,
    Unknown = 6,    // handed over and no verdict: it may have gone out
    Stopped = 7,
    NotSent = 8,
    Skipped = 9,
    Excluded = 10,
};
constexpr int kJobRowStateCount = 11;

// The one rule of a row's life: may a row in `from` go to `to`. A row is
// handed over only from Waiting; a verdict only follows a hand-over; a row
// sent, skipped or excluded never changes again; a row may go back to
// Waiting from a refusal, a failure, a stop, "not sent" or (when the user
// asks to resend them) an unknown or partly sent verdict.
bool MayMove(JobRowState from, JobRowState to);
// The verdict state of an outcome, and back (Waiting and HandedOver have no
// outcome yet: None).
JobRowState StateOfOutcome(SendOutcome outcome);
SendOutcome OutcomeOfState(JobRowState state);
// "waiting", "handed over", "sent", ...: the words of `velmo-cli jobs`.
QString StateName(JobRowState state);

// The values are stored: never renumber them.
enum class JobState : quint8 {
    Running = 0,   // a process works on it, or one did and ended without closing it
    Finished = 1,  // every pass ran
    Stopped = 2,   // the user stopped it
    Scheduled = 3, // created to start later (its options hold the schedule); nothing sent yet
    Discarded = 4, // left unfinished, and the user chose not to take it up again
};
// "running", "finished", "stopped", "scheduled", "discarded"; a Running job
// that no live process holds is "interrupted".
QString JobStateName(JobState state, bool heldByAProcess);

// What a job was created with; options and message settings are kept as
// JSON objects so a backend needs no column per option.
struct JobHeader {
    qint64 id = 0;
    QDateTime created;
    QString origin;          // "window" or "velmo-cli"
    QJsonObject options;     // retries, duplicates, exclusion, ...
    QStringList devices;     // the device labels it started with
    QJsonObject message;     // unicode, flash, text mode
    int pass = 0;            // the retry pass it is in
    JobState state = JobState::Running;
    int rowCount = 0;
};

struct JobRowRecord {
    int index = 0;
    QString number;
    QString message;
    JobRowState state = JobRowState::Waiting;
    int device = 0;          // the port number of the device it was handed to last
    int attempts = 0;        // hand-overs so far
    QString lastError;       // the words of its last verdict
    int parts = 0;           // parts the modem accepted
    QString references;      // the modem's message references, when known
    qint64 handedOverMs = 0; // ms since the epoch, 0 when never
    qint64 settledMs = 0;
    bool recorded = false;   // its sent item is on disk
    qint64 host = 0;         // a shared job's host that holds or held it; 0: none
    DeliveryOutcome delivery = DeliveryOutcome::NotAsked; // from its parts' delivery reports
};

// One change the journal commits, in order.
struct RowChange {
    enum class Kind : quint8 { HandOver, Settle, Recorded, Reset } kind = Kind::Settle;
    int index = 0;
    JobRowState state = JobRowState::Waiting; // HandOver, Settle, Reset
    int device = 0;                           // HandOver
    QString error;                            // Settle
    int parts = 0;                            // Settle
    bool recorded = false;                    // Settle: its sent item went to disk before
    QString references;                       // Settle: the modem's references of the parts it accepted
    // Settle of a sent row of a job that asked for delivery reports: each
    // part with a reference awaits its report (matched by ApplyReports).
    bool awaitReports = false;
    qint64 atMs = 0;
};

// A row whose delivery outcome a report changed.
struct ReportedRow {
    qint64 job = 0;
    int index = 0;
    DeliveryOutcome delivery = DeliveryOutcome::Awaiting;
};

// What ApplyReports made of a batch of reports.
struct ReportsApplied {
    int matched = 0;
    std::vector<bool> matchedEach;  // by report, in order
    std::vector<ReportedRow> rows;  // rows whose delivery changed; of a row changed twice, the later outcome comes later
};

struct JobCounts {
    int counts[kJobRowStateCount] = {};
    int Of(JobRowState state) const { return counts[int(state)]; }
    int Total() const;
};

struct JobListing {
    JobHeader header;
    JobCounts counts;
    bool runningElsewhere = false; // a live process holds it now
};

class CJobStore {
public:
    virtual ~CJobStore() = default;

    // Creates a job with every row Waiting; its id, or nothing with *error.
    virtual std::optional<qint64> CreateJob(const JobHeader &header, const QList<messages::RecipientRow> &rows,
                                            QString *error) = 0;
    // Commits `changes` in order, with the job's pass and state when given, in
    // one transaction that is on disk when this returns true.
    virtual bool Apply(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
                       std::optional<JobState> state, QString *error) = 0;
    virtual std::vector<JobListing> ListJobs(QString *error) = 0;
    virtual std::optional<JobHeader> LoadJob(qint64 job, QString *error) = 0;
    virtual std::vector<JobRowRecord> LoadRows(qint64 job, QString *error) = 0;

    // This process works on the job until Release (or its end): false with
    // *error when another live process does.
    virtual bool Claim(qint64 job, QString *error) = 0;
    virtual void Release(qint64 job) = 0;

    // Deletes the job and its rows in one transaction; refuses (false with
    // *error) a job that a live process holds.
    virtual bool DeleteJob(qint64 job, QString *error) = 0;

    // Matches each report heard from (or read on) the device on `port` to
    // the part it speaks of, in any job: same device, same reference and the
    // same recipient (national and international forms of one number are
    // one: SameRecipient), and of those the latest part with no final
    // report yet, since references wrap at 256. Each matched part takes the
    // report's state and its row the outcome of all its parts
    // (RowDeliveryOf). One transaction, on disk when this returns true; a
    // report that matches nothing changes nothing.
    virtual bool ApplyReports(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied *out,
                              QString *error) = 0;
};

// After a crash: every row handed over without a verdict becomes Unknown
// (its message may have gone out). Refuses a job another process holds.
// Returns how many rows it changed, or -1 with *error.
int RecoverInFlight(CJobStore &store, qint64 job, QString *error);
// The words an in-flight row gets when the process that sent it ended.
QString EndedBeforeVerdictText();
// The words a shared job's row gets when its host's lease ran out first.
QString HostLeftBeforeVerdictText();

// A StatusList row made from a stored row: the display cells of its state,
// made here and nowhere else for stored rows.
StatusRow StatusRowOf(const JobRowRecord &row, const QString &deviceLabel);

} // namespace velmo::sending
