#pragma once
// What runs when the user leaves: stray phone-tool helpers are ended and the
// scratch files that phone tools leave next to the program are deleted.

#include "platform/ProcessList.h"

#include <QString>
#include <QStringList>

namespace velmo::app {

// The scratch files deleted from the application folder.
QStringList ScratchFileNames();

struct ExitRoutineResult {
    int processTreesEnded = 0;
    QStringList deletedFiles;
};

// Ends every "adb.exe" process tree and deletes the scratch files. The caller
// then ends the process with exit code 0.
ExitRoutineResult RunExitRoutine(platform::CProcessControl &processes, const QString &applicationFolder);

} // namespace velmo::app
