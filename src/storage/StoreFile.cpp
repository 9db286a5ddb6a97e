/*
 * Holds the per-path store locks, the one-step replacing rewrite of a text store, and a positioned
 * read that reports short counts. RewriteTextFile writes through CStdioFileEx into
 * CReplacingFile's temporary file and commits only after a clean Close.
 */
#include "storage/StoreFile.h"

#include "platform/ReplacingFile.h"
#include "storage/CStdioFileEx.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <unistd.h>

namespace velmo::storage {

QMutex &CStoreLocks::For(const QString &path)
{
    // Two spellings of one file must share a lock.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QMutexLocker locker(&m_guard);
    // operator[] inserts a null pointer on first use. The mutex lives behind the pointer, so its
    // address stays valid as the map grows and after m_guard is released.
    std::unique_ptr<QMutex> &lock = m_locks[key];
    if (!lock)
        lock = std::make_unique<QMutex>();
    return *lock;
}

bool RewriteTextFile(const QString &path, bool unicode, const std::function<bool(CStdioFileEx &)> &write,
                     QString *error, platform::NewFileAccess access)
{
    error->clear();
    platform::CReplacingFile output(path, access);
    if (!output.Create(error))
        return false;
    {
        CStdioFileEx file;
        unsigned flags = CStdioFileEx::modeCreate | CStdioFileEx::modeWrite;
        if (unicode)
            flags |= CStdioFileEx::typeUnicode;
        if (!file.Open(output.TemporaryPath(), flags)) {
            *error = file.ErrorString();
            return false;
        }
        // An empty Unicode store is the mark alone.
        const bool written = (!unicode || file.WriteString(QString())) && write(file);
        // Close runs even when writing failed, so the file is released before the error is
        // reported.
        const bool closed = file.Close();
        if (!written || !closed) {
            *error = file.ErrorString().isEmpty()
                ? QStringLiteral("The file \"%1\" cannot be written: writing stopped.").arg(path)
                : file.ErrorString();
            return false;
        }
    }
    return output.Commit(error);
}

qint64 ReadFileAt(int fd, char *into, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
        // pread leaves the descriptor's file offset alone; a zero return is the end of the file.
        const ssize_t r = ::pread(fd, into + done, size_t(count - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

} // namespace velmo::storage
