#pragma once
// Reading the line stores (templates, exclusion lists and their index) as far
// as they make sense, and appending records so that a damaged end never
// swallows the next record.
//
// Stores are written by this program as UTF-16LE with the mark, but another
// program may have left one without the mark, with an odd last byte, with a
// line of hundreds of megabytes or with a last line that never got its line
// feed. Reading never fails on such a file: it takes every line it can and
// counts what it had to leave out.

#include <QString>

#include <functional>

namespace velmo::storage {

// Longer lines are left out, so one damaged line cannot take all the memory.
constexpr qsizetype kMaxStoreLine = 1 << 20; // characters

struct StoreReadStats {
    qint64 lines = 0;        // lines handed to the callback
    qint64 droppedLines = 0; // lines longer than kMaxStoreLine
    bool oddLastByte = false;
};

// Calls `take` for each line of `path` (without its CR LF or LF) in file
// order; `take` returns false to stop. A file with the mark FF FE is read as
// UTF-16LE; so is a file without it that plainly holds UTF-16LE text (zero
// high bytes); anything else is ANSI text. A last line without its line feed
// is a line; code units U+FEFF are skipped. False with *error only when the
// file cannot be opened or read; a missing file is an error too.
bool ReadStoreLines(const QString &path, const std::function<bool(const QString &line)> &take, QString *error,
                    StoreReadStats *stats = nullptr);

// Appends `text` (each "\n" written as CR LF) to the Unicode store `path`,
// creating it with the mark when missing. Before the text, a store whose last
// line lacks its line feed gets one, and an odd last byte is completed to a
// whole code unit, so the new record starts a line of its own. A non-empty
// file without the mark is left unchanged and refused. The caller holds the
// store's lock.
bool AppendStoreText(const QString &path, const QString &text, QString *error);

} // namespace velmo::storage
