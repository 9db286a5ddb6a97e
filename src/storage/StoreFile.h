#pragma once
// What every store (sent items, templates, exclusion lists and their index)
// needs besides CStdioFileEx: one lock per store file, so appends from the
// send threads and a window's rewrite never interleave, and a rewrite that
// replaces the file in one step, so a crash leaves the old or the new file.

#include "platform/ReplacingFile.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace velmo::storage {

class CStdioFileEx;

// One mutex per store path, made on first use and kept for the life of the
// object. Owned by the application state; every writer of a store takes it
// around its whole open-write-close.
class CStoreLocks {
public:
    QMutex &For(const QString &path);

private:
    QMutex m_guard;
    std::map<QString, std::unique_ptr<QMutex>> m_locks;
};

// Reads up to `count` bytes at `offset` of an open file, going on after
// interrupted and short reads; the count read (less only at the end), or -1
// with errno set.
qint64 ReadFileAt(int fd, char *into, qint64 count, qint64 offset);

// Writes a whole new file in place of `path`: `write` fills a fresh file
// opened as `unicode` (UTF-16LE with the mark) or ANSI text, beside the target;
// the file is flushed to disk and renamed over `path` only when `write`
// returned true and every byte was written. A Unicode file always gets its
// mark, also when `write` writes nothing. On failure `path` is untouched and
// *error says why. The caller holds the store's lock. `access` is the
// permissions of a file that did not exist (a replaced one keeps its own):
// the stores pass OwnerOnly.
bool RewriteTextFile(const QString &path, bool unicode, const std::function<bool(CStdioFileEx &)> &write,
                     QString *error, platform::NewFileAccess access = platform::NewFileAccess::Usual);

} // namespace velmo::storage
