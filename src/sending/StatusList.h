#pragma once
// The sending job's table: one row per recipient, shown in eight columns. It
// is the work queue, the progress record and what the views show, all at once.
//
// Every read and write holds one lock, and a take decision with its writes is
// one call under it, so two device threads never take the same row. Nothing
// calls out of the table while the lock is held except the functions handed
// to Update/Read, which must stay short (never a modem dialogue).
//
// Views do not get one notification per cell: a change only raises a flag
// and, the first time after the view last collected, calls the listener
// once; the view then collects every changed row in one batch.

#include "messages/RecipientList.h"
#include "sending/DeliveryOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velmo::sending {

enum StatusColumn { kNumberColumn, kMessageColumn, kUsePortColumn, kUseStatusColumn, kCurrentStatusColumn,
                    kStatusColumn, kRetryColumn, kSentItemColumn, kStatusColumnCount,
                    // Shown (and exported) only for a job that asked for delivery reports.
                    kDeliveryColumn = kStatusColumnCount };

// "Number", "Message", "Use Port", "Use Status", "Current Status", "Status", "Retry", "Sent_item".
const QStringList &StatusListHeaders();
// The headers of a job's table: with "Delivery" when it asked for reports.
QStringList StatusListHeaders(bool withDelivery);

inline const char *const kWaitToDispatch = "Wait to dispatch...";
inline const char *const kWaitForRetry = "Wait to dispatch...(Retry)";
inline const char *const kSendingState = "Sending...";
inline const char *const kDoneState = "Done";
inline const char *const kStoppedState = "Stopped";
inline const char *const kSavedState = "Save";
inline const char *const kExcludedText = "Excluded.";
inline const char *const kSkippedText = "Skipped.";
// The "Current Status" of rows no device handled: never "Done (device)".
inline const char *const kNotSentExcludedText = "Not sent (excluded)";
inline const char *const kNotSentDuplicateText = "Not sent (duplicate)";
inline const char *const kNotSentText = "Not sent: no device was left to send it";

// What became of a row's message. Decisions (the retry pass, the summary,
// the export, the command line's exit status) are made on it; the Status
// text is made from it in one place (RowRules) and never read back.
enum class SendOutcome : quint8 {
    None,       // not sent yet: waiting, or on its way
    Sent,       // the modem accepted every part
    Refused,    // the modem refused it; nothing of it went out
    Failed,     // not sent: the line was lost, the modem did not answer, the device did not open
    PartlySent, // some parts went out, then one was refused or failed
    Unknown,    // the body went to the modem and no verdict came: it may have gone out
    Stopped,    // the user stopped the job before it went out
    NotSent,    // the job ended without it: no device was left to send it
    Skipped,    // a duplicate, skipped as asked
    Excluded,   // on an exclusion list in force
};

// Where a row stands in this run of the job. The take decisions, the one
// rule for rows a stop leaves behind and the "Use Status" and "Current
// Status" texts all come from it (RowRules); no text is ever read back.
enum class RowStage : quint8 {
    Waiting,      // no device has taken it yet
    Sending,      // a device took it; its message is on its way
    Done,         // it has its outcome for this job
    RetryNext,    // it failed and goes back to the next retry pass
    WaitingRetry, // back for a retry pass, not taken yet
    Stopped,      // the job ended before a device took it (again)
};

// Whether the row's sent item record was written: the "Sent_item" cell.
enum class RowRecord : quint8 {
    None,       // not tried
    Written,    // "1"
    NotWritten, // "0": tried once, the store refused it; counted, not tried again
    ItsHost,    // a shared job's row another host sent: that host keeps its record
};

struct StatusRow {
    QString Number;
    QString Message;
    QString Status;        // the words of the outcome, as the modem layer and RowRules put them
    QString Device;        // the label of the device that has (or had) it in this pass
    RowStage Stage = RowStage::Waiting;
    SendOutcome Outcome = SendOutcome::None;
    RowRecord Record = RowRecord::None;
    int Port = 0;          // the port number of that device ("Use Port"); 0 for none
    int Retries = 0;       // retry passes that gave it back ("Retry")
    int PartsSent = 0;     // message parts the modem accepted
    int FailedOnPort = 0;  // the device that failed it last: a retry pass prefers another
    int TakenOnPort = 0;   // the device that took it last, for the sent items record
    qint64 HostId = 0;     // a shared job's host that holds or held it; 0: none
    DeliveryOutcome Delivery = DeliveryOutcome::NotAsked; // what the delivery reports of its parts said
    // A shared job: when this host last changed it, by its own count. A read
    // of the database that began before then is older than what it knows.
    quint32 Touched = 0;

    // The text of one column, made from the fields above (RowRules).
    QString Cell(int column) const;
};

// A row as the recipient list hands it over: waiting, never retried.
StatusRow WaitingRow(const messages::RecipientRow &row);

class StatusList {
public:
    StatusList() = default;
    StatusList(const StatusList &) = delete;
    StatusList &operator=(const StatusList &) = delete;

    // Replaces every row; the index of first occurrences is rebuilt.
    void Fill(const QList<messages::RecipientRow> &rows);
    void Clear();

    int RowCount() const;
    StatusRow Row(int row) const;
    QString Cell(int row, int column) const;
    std::vector<StatusRow> Rows() const;

    // Runs `change` on one row under the lock; the row counts as changed when
    // `change` returns true.
    bool Update(int row, const std::function<bool(StatusRow &)> &change);
    // Runs `change` on every row in order (a pass reset, the marking of
    // stopped rows); returns how many rows it changed. Each row is changed
    // under the lock, but the lock is let go between chunks of rows, so a
    // long scan is not atomic across rows: callers decide row by row.
    int UpdateAll(const std::function<bool(int, StatusRow &)> &change);
    // Reads every row in order, each under the lock, chunked as UpdateAll;
    // `visit` returns false to stop.
    void ReadAll(const std::function<bool(int, const StatusRow &)> &visit) const;
    // The first row at or after `from` that `match` accepts, -1 when none;
    // read as ReadAll reads. A device looks for its next row with it, so
    // passing over a long stretch of finished rows costs no lock per row.
    int FindFrom(int from, const std::function<bool(const StatusRow &)> &match) const;

    // The first row whose "Number" equals `number` (case-insensitive, whole
    // text, trimmed); -1 when there is none. A look-up, not a scan.
    int FirstOccurrence(const QString &number) const;

    // --- change notifications ------------------------------------------------
    // Called (on the changing thread, without the lock) when a change arrives
    // and the previous batch has been collected. It should only schedule the
    // view's refresh.
    void SetChangeListener(std::function<void()> listener);
    // The rows changed since the last call, in order, each once.
    QList<int> TakeChangedRows();
    // Counts every change; for waiting on one.
    quint64 Version() const;
    // Waits until the table has changed after `seen`, at most `timeoutMs`.
    // True when it changed.
    bool WaitForChange(quint64 seen, int timeoutMs) const;

private:
    // With the lock held.
    void MarkChanged(int row, std::unique_lock<std::mutex> &lock);
    // Ends a change made under `lock`: wakes the waiters and, for the first
    // change of a batch, calls the listener without the lock.
    void Publish(std::unique_lock<std::mutex> &lock);
    static void LetOthersIn(std::unique_lock<std::mutex> &lock);
    static constexpr std::size_t kScanChunk = 4096; // rows a scan reads or changes in one hold of the lock
    static QString NumberKey(const QString &number);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<StatusRow> m_rows;
    std::vector<std::pair<std::size_t, int>> m_firstOccurrence; // (hash of the number, row), sorted
    std::vector<bool> m_dirty;
    QList<int> m_dirtyRows;
    bool m_batchOpen = false; // the listener was called and the batch not yet collected
    quint64 m_version = 0;
    std::function<void()> m_listener;
};

} // namespace velmo::sending
