/*
 * Ends the phone-tool helper processes and removes the scratch files from the application folder,
 * reporting what it did.
 */
#include "app/ExitRoutine.h"

#include <QFile>

namespace velmo::app {

QStringList ScratchFileNames()
{
    return {QStringLiteral("message.txt"),  QStringLiteral("kavrisms.txt"), QStringLiteral("myfile.txt"),
            QStringLiteral("myfilet.txt"),  QStringLiteral("myfiles.txt"),  QStringLiteral("build.prop")};
}

ExitRoutineResult RunExitRoutine(platform::CProcessControl &processes, const QString &applicationFolder)
{
    ExitRoutineResult result;
    result.processTreesEnded = platform::KillProcessesNamed(processes, QStringLiteral("adb.exe"));
    for (const QString &name : ScratchFileNames()) {
        const QString path = applicationFolder + QLatin1Char('/') + name;
        // A file that is missing or cannot be removed is skipped without a report.
        if (QFile::exists(path) && QFile::remove(path))
            result.deletedFiles << path;
    }
    return result;
}

} // namespace velmo::app
