#include "platform/ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::platform {

CReplacingFile::CReplacingFile(const QString &target, NewFileAccess access) : m_target(target), m_access(access) {}

CReplacingFile::~CReplacingFile()
{
    if (!m_committed && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

QString CReplacingFile::Folder() const
{
    return QFileInfo(m_target).absolutePath();
}

bool CReplacingFile::Create(QString *error)
{
    const QFileInfo info(m_target);
    // Made with open() rather than a temporary-file class so that the
    // finished file gets the permissions asked for; a file replaced keeps
    // its own, so a folder shared on purpose stays shared.
    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(m_target).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = m_access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    int code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (replacing)
                ::fchmod(fd, existing.st_mode & 07777);
            ::close(fd);
            m_temporary = candidate;
            return true;
        }
        code = errno;
        if (code != EEXIST)
            break;
    }
    *error = QStringLiteral("The file \"%1\" cannot be written: %2.")
                 .arg(info.fileName(), QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

namespace {

// fsync on a path: for the finished file and for the folder whose entry the
// rename changed.
bool SyncPath(const QString &path, int openFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool CReplacingFile::Commit(QString *error)
{
    const auto fail = [&](int code) {
        *error = QStringLiteral("The file \"%1\" cannot be written: %2.")
                     .arg(QFileInfo(m_target).fileName(), QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    if (!SyncPath(m_temporary, O_RDONLY))
        return fail(errno);
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(errno);
    m_committed = true;
    // Without this the rename itself may not survive a power cut.
    SyncPath(Folder(), O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace velmo::platform
