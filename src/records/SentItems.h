#pragma once
// The sent items store: one line per finished message, appended by the send
// threads, read and rewritten by the sent items window.
//
// A line is BEL number VT message BEL date VT status CR LF, in UTF-16LE after
// the byte-order mark, with every LF inside it written as the line-break
// escape.

#include "storage/StoreFile.h"

#include <QDate>
#include <QList>
#include <QString>

namespace velmo::records {
using storage::CStoreLocks;


struct SentItemRecord {
    QString Number;
    QString Message;
    QString Date; // "dd/MM/yyyy" as written
    QString Status;
    bool operator==(const SentItemRecord &) const = default;
};

} // namespace velmo::records

Q_DECLARE_TYPEINFO(velmo::records::SentItemRecord, Q_RELOCATABLE_TYPE);

namespace velmo::records {

inline const char *const kSentSuccessfullyText = "Message sent successfully.";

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

// Appends one record dated `date` under the store's lock, creating the store
// when missing. A store whose last line was left unfinished (or whose length
// is odd) gets its line ended first, so the new record starts a line of its
// own. The record is flushed to the disk before this returns true. False
// with *error when the store cannot be opened or written; the record is
// then dropped.
bool AppendSentItem(CStoreLocks &locks, const QString &store, const QString &number, const QString &message,
                    const QString &status, QString *error = nullptr, const QDate &date = QDate::currentDate());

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
