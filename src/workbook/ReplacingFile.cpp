/*
 * Manages a file that a library writes under a temporary name before it replaces the target.
 * Create makes an empty, hidden, randomly named file in the target's folder; the writer fills
 * TemporaryPath(); Commit renames it over the target. The destructor deletes the temporary file
 * whenever Commit has not succeeded, so the calls must come in that order.
 */
#include "workbook/ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::workbook::detail {

CReplacingFile::CReplacingFile(const QString &target) : m_target(target) {}

CReplacingFile::~CReplacingFile()
{
    // m_temporary stays empty when Create failed, so there is nothing to remove.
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
    // finished file gets the usual permissions (umask), not owner-only ones.
    int code = 0;
    // Tries up to 100 random names. O_EXCL makes open fail with EEXIST for a name already taken,
    // and only that error tries again; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A target "out.xlsx" gives a name such as ".out.xlsx.0000beef.part": hidden, in the same
        // folder, with 8 zero-padded hex digits. The same folder keeps the later rename on one
        // file system.
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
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

bool CReplacingFile::Commit(QString *error)
{
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        *error = QStringLiteral("The file \"%1\" cannot be written: %2.")
                     .arg(QFileInfo(m_target).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // From now on the destructor leaves the file, which now carries the target's name.
    m_committed = true;
    return true;
}

} // namespace velmo::workbook::detail
