#pragma once
// The application object: finds the application folder, prepares the data
// folder, then runs the main window until it closes.

#include <QStringList>

namespace velmo::ui {

class CVelmoApp {
public:
    // Runs the program with its command-line arguments; returns the exit code.
    int Run(const QStringList &arguments);
};

// Platforms that need a component runtime for port descriptions or workbooks
// start it here. This one needs none.
inline bool InitialiseComponentRuntime(long *resultCode)
{
    *resultCode = 0;
    return true;
}

} // namespace velmo::ui
