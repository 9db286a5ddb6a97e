#pragma once
// What a device thread sees of its job, and nothing more: rows to take and
// outcomes to hand back, its own standing, the flags the job shares, and the
// job's clock. CSendJob is the one real side; a thread's loop reads as take,
// send, hand back the outcome, pause.

#include "settings/MainOptions.h"
#include "sending/RowRules.h"
#include "sending/SendingState.h"
#include "sending/StatusList.h"

#include <QString>

#include <functional>

namespace velmo::sending {

class CRowSender;

// What a device's take of a row came to.
struct TakenRow {
    enum class Take {
        None,    // another device has it, or it is not waiting
        Settled, // skipped or excluded: nothing to send
        ToSend,  // this device has it
    } take = Take::None;
    int index = -1;         // the row taken: a shared job's claim may take a later one than asked
    StatusRow row;          // the row as taken
    bool handedOver = true; // its hand-over is committed; else nothing of it may be sent
    QString why;            // why the hand-over was not committed
};

// What the job made of a row's outcome.
struct RowEnd {
    bool written = false;     // the outcome is the row's (the job had not ended or moved on)
    bool countedSent = false; // sent, and final: it counts against the device's quota
};

class CDeviceJob {
public:
    virtual ~CDeviceJob() = default;

    virtual CSendingState &State() = 0;
    virtual const settings::CMainOptions &Options() const = 0;

    // --- rows -----------------------------------------------------------------
    virtual int RowCount() const = 0;
    // The job's schedule lets a row be taken now (always, without one).
    virtual bool GateOpen() const = 0;
    // Some row is still waiting or on its way in this pass.
    virtual bool HasPendingRows() const = 0;
    // The first row at or after `from` the device of `portNumber` may try to
    // take (`ownDevice`: its label holds its own port's tag); -1 when none.
    virtual int NextRow(int from, int portNumber, bool ownDevice) const = 0;
    // Counts every change of the rows; WaitForRows waits (at most the job's
    // idle wait) for one after `seen`.
    virtual quint64 RowsVersion() const = 0;
    virtual void WaitForRows(quint64 seen) const = 0;
    // The device of `portNumber` takes row `row` when it may: a duplicate or
    // an excluded row is settled at once; a row to send has its hand-over
    // committed to the store first (when that fails the job stops, and the
    // row must not be sent).
    virtual TakenRow TakeRow(int row, int portNumber, const QString &deviceLabel) = 0;
    // The outcome of a row the device sent, in this order: the row, its sent
    // item and template, then the store (a crash between the two leaves the
    // row unknown with its record, never sent without one), then the views.
    virtual RowEnd FinishRow(int row, int portNumber, int runId, const SendResult &result) = 0;
    // The views move on (a retry pass began).
    virtual void UpdateProgress(int runId) = 0;

    // --- the device -------------------------------------------------------------
    virtual CRowSender *SenderFor(int deviceIndex) const = 0;
    // Counts a message without a verdict on the device; returns its count so far in this job.
    virtual int NoteNoVerdict(int portNumber) = 0;
    // The device leaves the job for `reason` (a lost line, no answer): it is
    // retired and the summary says why.
    virtual void DeviceLeaves(int portNumber, const QString &deviceLabel, const QString &reason) = 0;
    // The device used up its quota: it takes no part in later passes.
    virtual void RetireDevice(const QString &ownTag) = 0;

    // --- the clock --------------------------------------------------------------
    // Sleeps `ms` on the job's clock, or less once `until` holds; a Stop and
    // the end of a pause wake it.
    virtual void Sleep(int ms, const std::function<bool()> &until) = 0;
    virtual void Wake() = 0;
};

} // namespace velmo::sending
