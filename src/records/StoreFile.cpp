#include "records/StoreFile.h"

#include "records/CStdioFileEx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::records {

QMutex &CStoreLocks::For(const QString &path)
{
    // Two spellings of one file must share a lock.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QMutexLocker locker(&m_guard);
    std::unique_ptr<QMutex> &lock = m_locks[key];
    if (!lock)
        lock = std::make_unique<QMutex>();
    return *lock;
}

namespace {

QString SystemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString CannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("The file \"%1\" cannot be written: %2.").arg(path, why);
}

// fsync on a path: for the finished temporary file and for the folder whose
// entry the rename changed.
bool SyncPath(const QString &path, int openFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A new, empty file with a name of its own beside `target`. Made with open()
// rather than a temporary-file class so the store keeps the usual
// permissions (umask), not owner-only ones.
QString CreateSibling(const QString &target, QString *error)
{
    const QFileInfo info(target);
    int code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        code = errno;
        if (code != EEXIST)
            break;
    }
    *error = CannotWrite(target, SystemText(code));
    return QString();
}

} // namespace

qint64 ReadFileAt(int fd, char *into, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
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

bool RewriteTextFile(const QString &path, bool unicode, const std::function<bool(CStdioFileEx &)> &write,
                     QString *error)
{
    error->clear();
    const QString temporary = CreateSibling(path, error);
    if (temporary.isEmpty())
        return false;

    bool written = false;
    {
        CStdioFileEx file;
        unsigned flags = CStdioFileEx::modeCreate | CStdioFileEx::modeWrite;
        if (unicode)
            flags |= CStdioFileEx::typeUnicode;
        if (!file.Open(temporary, flags)) {
            *error = file.ErrorString();
        } else {
            // An empty Unicode store is the mark alone.
            written = (!unicode || file.WriteString(QString())) && write(file);
            if (!written && error->isEmpty())
                *error = file.ErrorString().isEmpty() ? CannotWrite(path, QStringLiteral("writing stopped"))
                                                      : file.ErrorString();
            if (!file.Close() && written) {
                written = false;
                *error = file.ErrorString();
            }
        }
    }
    if (written && !SyncPath(temporary, O_RDONLY)) {
        written = false;
        *error = CannotWrite(path, SystemText(errno));
    }
    if (written && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        written = false;
        *error = CannotWrite(path, SystemText(errno));
    }
    if (!written) {
        QFile::remove(temporary);
        return false;
    }
    // Without this the rename itself may not survive a power cut.
    SyncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace velmo::records
