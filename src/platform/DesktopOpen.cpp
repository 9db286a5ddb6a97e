#include "platform/DesktopOpen.h"

#include <QMimeDatabase>
#include <QProcess>

namespace velmo::platform {
namespace {

// xdg-mime is a shell script that may consult several desktop databases.
constexpr int kQueryMs = 5000;

// The desktop entry that opens files of `mimeType`, empty when none (or when
// the desktop tools are not installed at all).
QString DefaultProgramFor(const QString &mimeType)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted(kQueryMs))
        return {};
    if (!query.waitForFinished(kQueryMs)) {
        query.kill();
        query.waitForFinished(kQueryMs);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

bool OpenWithDesktop(const QString &path, QString *error)
{
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    if (DefaultProgramFor(mimeType).isEmpty()) {
        *error = QString::fromLatin1(kNoOpenerText);
        return false;
    }
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path})) {
        *error = QStringLiteral("The file could not be opened: the desktop's file opener (xdg-open) did not start.");
        return false;
    }
    return true;
}

} // namespace velmo::platform
