/*
 * Runs the whole program. It configures tracing, resolves paths, prepares the data folder and the
 * port map, and may start simulated modems. It then builds the shared state and the main window
 * and blocks in the window's loop. Startup problems are reported through the message service and
 * never stop the run. The demo modems enter the port map before the state is built from it, and
 * they are declared before the state and the window, so they are destroyed after both.
 */
#include "ui/CVelmoApp.h"

#include "app/AppState.h"
#include "app/DataFolder.h"
#include "platform/ProcessList.h"
#include "platform/Trace.h"
#include "ui/AppFonts.h"
#include "ui/CKAVRI_VelmoDlg.h"
#include "ui/DemoModems.h"
#include "ui/QtFileDialogService.h"
#include "ui/QtMessageService.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace velmo::ui {

int CVelmoApp::Run(const QStringList &arguments)
{
    // Set first, so every later debug line follows the --verbose choice.
    trace::ConfigureTrace(arguments.contains(QStringLiteral("--verbose")));
    const settings::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    CQtMessageService messages;

    long resultCode = 0;
    // A failure is printed and shown, but the run goes on.
    if (!InitialiseComponentRuntime(&resultCode)) {
        std::fprintf(stdout, "Failed to initialize COM security, Error : %lx\n", resultCode);
        messages.Inform(QStringLiteral("Failed to initialize COM.Please restart the application."));
    }

    const CAppFonts fonts;
    const app::DataFolderReport folder = app::PrepareDataFolder(paths);
    qCDebug(trace::lcApp).noquote() << QStringLiteral("data folder %1%2")
                                           .arg(paths.dataFolder, folder.ok() ? QString() : QStringLiteral(" (not ready)"));
    // An unready folder only warns, with each problem on its own line under the message.
    if (!folder.ok())
        messages.Warn(QStringLiteral("The data folder is not ready; sent items, templates and exclusion lists "
                                     "may not be saved.\n\n")
                      + folder.problems.join(QLatin1Char('\n')));

    QString mapErrors;
    platform::CComPortMap map = platform::CComPortMap::FromEnvironment(&mapErrors);
    if (!mapErrors.isEmpty())
        messages.Warn(QStringLiteral("Some entries of VELMO_COM_MAP were ignored:\n") + mapErrors);

    CDemoModems demo;
    // Started before the state is built, so the simulated ports are already in the map that
    // WithSerialPorts receives.
    if (arguments.contains(QStringLiteral("--demo"))) {
        QString error;
        if (!demo.Start(map, &error))
            messages.Warn(QStringLiteral("The simulated modems could not be started: ") + error);
    }

    // The prune option below needs a value after it. A flag at index 0 or with nothing after it is
    // ignored, and a negative or non-numeric value becomes 0, e.g. "-3" or "abc" gives 0.
    const auto state = app::CAppState::WithSerialPorts(paths, map);
    // "--prune-jobs-older-than DAYS": ended jobs older than that leave the job store at start.
    if (const int at = int(arguments.indexOf(QStringLiteral("--prune-jobs-older-than"))); at > 0 && at + 1 < arguments.size())
        state->Options().PruneJobsAfterDays = std::max(0, arguments[at + 1].toInt());
    platform::CLinuxProcessControl processes;
    CQtFileDialogService files;
    CKAVRI_VelmoDlg window(*state, messages, files, processes, fonts);
    // The services get the window as their parent only once it exists, so messages shown earlier
    // have no parent.
    messages.SetParent(&window);
    files.SetParent(&window);
    // The simulated modems answer at once: a demo job need not wait out the
    // pauses real phones are given.
    if (demo.Count() > 0)
        window.Ui().fastSending->setChecked(true);
    // The inbox reads the chosen devices while the window is idle.
    window.SetInboxSweeps(true);
    window.show();
    window.raise();
    window.activateWindow();
    qCDebug(trace::lcApp) << "main window shown";
    // Once the window is up: a job a crash left unfinished is offered.
    QTimer::singleShot(0, &window, [&window] { window.StartJobHousekeeping(); });
    // Blocks until the main window closes; the queued housekeeping call runs from inside this
    // loop.
    window.exec();
    // Called once with false and once with true, while the state and the modems still exist.
    state->Devices().CloseAllPorts(false);
    state->Devices().CloseAllPorts(true);
    // Always 0: the startup problems above only warn.
    return 0;
}

} // namespace velmo::ui
