#pragma once
// The sent items store: one line per finished message, appended by the send
// threads, read and rewritten by the sent items window.
//
// A line is BEL number VT message BEL date VT status CR LF, in UTF-16LE after
// the byte-order mark, with every LF inside it written as the line-break
// escape. A record written since outcomes, times and devices are kept ends
// its status with US time US port US outcome code ("14:05:09", "3", "S"), so
// decisions are made on its typed outcome, never on its words; a record
// written before that has no such end and is rewritten without one.

#include "platform/LocalTime.h"
#include "storage/StoreFile.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace velmo::records {
using storage::CStoreLocks;

// What became of a recorded message: the modem took it, it did not go out
// (refused, failed, only partly sent, never sent), or it may have gone out
// (the body was written and no verdict came).
enum class SentItemOutcome : quint8 { Sent, Failed, Unknown };

struct SentItemRecord {
    QString Number;
    QString Message;
    QString Date; // "dd/MM/yyyy" as written
    QString Status;
    SentItemOutcome Outcome = SentItemOutcome::Unknown;
    QTime Time = QTime(); // when it was recorded; invalid in a record written before times were kept
    int Port = 0; // the COM number of the device that sent it; 0 when not known
    bool operator==(const SentItemRecord &) const = default;
};

} // namespace velmo::records

Q_DECLARE_TYPEINFO(velmo::records::SentItemRecord, Q_RELOCATABLE_TYPE);

namespace velmo::records {

inline const char *const kSentSuccessfullyText = "Message sent successfully.";

// A record written before outcomes were kept says it only in words: exactly
// "Message sent successfully." was sent, one holding "Error" or starting
// "Not sent" was not, anything else may have been. The store's reader is the
// one caller; the sent records it describes are ours too.
SentItemOutcome OutcomeOfOldStatus(QStringView status);

// The record of a message finished now: today's date, the time, its device.
SentItemRecord NewSentItem(const QString &number, const QString &message, const QString &status,
                           SentItemOutcome outcome, int port, const QDateTime &when = platform::LocalNow());

// "14:05:09"; empty when not known.
QString SentItemTimeText(const SentItemRecord &record);
// "COM3"; empty when not known.
QString SentItemDeviceText(const SentItemRecord &record);

// "dd/MM/yyyy", the one date form of the store.
QString SentItemDate(const QDate &date);
// The date of a stored record; invalid for anything else.
QDate ParseSentItemDate(const QString &text);

// The line of one record without its CR LF, line breaks escaped.
QString FormatSentItemLine(const SentItemRecord &record);

// One line of the store (without its line end) read back. Returns false for
// a line that is no record: one without a number, and one that holds neither
// a BEL nor a VT (text that is not a record at all); `damaged` tells those
// apart from blank lines.
bool ParseSentItemLine(QString line, SentItemRecord &record, bool *damaged = nullptr);

// Appends one record (see NewSentItem) under the store's lock, creating the
// store when missing. A store whose last line was left unfinished (or whose
// length is odd) gets its line ended first, so the new record starts a line
// of its own. The record is flushed to the disk before this returns true.
// False with *error when the store cannot be opened or written; the record
// is then dropped.
bool AppendSentItem(CStoreLocks &locks, const QString &store, const SentItemRecord &record, QString *error = nullptr);

// Empty when a record can be appended to the store now, else why not (the
// store is a folder, its folder is missing or read-only, it is not a Unicode
// text file, ...). Opens the store as AppendSentItem does, under its lock, and
// writes nothing: a store it had to create is removed again. Asked before a
// job, so that sent items are never lost without the user knowing.
QString SentItemsWriteProblem(CStoreLocks &locks, const QString &store);

// "Sent items cannot be saved: <problem>", the words the window and
// velmo-cli send-list use.
QString SentItemsUnsavedText(const QString &problem);

// Where a load stopped reading, so that a later rewrite can keep what the
// send threads appended since.
struct StoreMark {
    bool valid = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0; // bytes read, at a line boundary of the appends
};

struct SentItemsLoad {
    QList<SentItemRecord> rows;
    StoreMark mark;
    bool missing = false;   // no store: an empty list
    QString error;          // the store could not be read (rows empty)
    int damagedLines = 0;   // lines that are no record, or too long to be one
    bool notUnicode = false; // no byte-order mark: read as well as it goes
    bool oddLength = false;  // a last byte that is half a character
    bool Damaged() const { return damagedLines > 0 || notUnicode || oddLength; }
};

// What the user is told about a damaged store: what was left out, and
// that the file stays as it is until the list is changed.
QString DamageReport(const SentItemsLoad &load, const QString &store);

// A line longer than this (in UTF-16 units) is no record: skipped, counted
// as damaged, and never held in memory whole.
constexpr qsizetype kMaxSentItemLine = 256 * 1024;

// Reads the whole store. The size read is taken under the store's lock, so a
// record being appended at that moment is either read whole or left for
// later.
SentItemsLoad LoadSentItems(CStoreLocks &locks, const QString &store);

// Replaces the store with `rows` in order (an empty list leaves the mark
// alone), in one step, under the store's lock. Records appended after the
// load that *mark describes are kept after `rows`, so a send job running
// while the window was open loses nothing; *mark then describes the new file
// up to the end of `rows`, ready for the next rewrite. With `keepDamagedCopy`
// the old file stays beside the new one as store + ".damaged". False with
// *error when the store could not be written; it is then left as it was.
bool RewriteSentItems(CStoreLocks &locks, const QString &store, const QList<SentItemRecord> &rows,
                      StoreMark *mark, QString *error, bool keepDamagedCopy = false);

} // namespace velmo::records
