#include "platform/FileLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::platform {

int OpenForWritingError(const QString &path)
{
    if (!QFileInfo::exists(path))
        return 0;
    // Opened for appending, so nothing in it changes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace velmo::platform
