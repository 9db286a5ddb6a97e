/*
 * Runs the run-due command. It checks the arguments, opens this computer's job store only long
 * enough to list the jobs due at the local time, and then hands each due job to send-list as a
 * resume. The accepted options are gathered once and appended unchanged to every send-list run,
 * after that job's own --resume ID and --stop-outside-hours. A job whose schedule gate is closed
 * when it is reached is only reported. The exit statuses of the runs are OR-ed into one.
 */
#include "cli/CliRunDue.h"

#include "app/DataFolder.h"
#include "cli/CliOutput.h"
#include "cli/CliSendList.h"
#include "platform/LocalTime.h"
#include "sending/JobHistory.h"
#include "sending/SqliteJobStore.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velmo::cli {
namespace {

// Prints the reason and the whole usage text on stderr, and returns the usage status so the caller
// can return it directly.
int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli run-due: %1\nusage:\n%2").arg(why, RunDueUsage()));
    return kExitUsage;
}

} // namespace

QString RunDueUsage()
{
    return QStringLiteral(
        "  velmo-cli run-due --devices PORT[,PORT...] [--fast] [--verdict-timeout MS] [--require-all-devices]\n"
        "      starts every job created with --start-at whose time has come and sends it to the end, with\n"
        "      the devices given; a job outside its allowed hours stops between messages, says when it\n"
        "      goes on and is left for the next run\n");
}

int RunDue(const QStringList &args)
{
    // Holds only the options forwarded to each send-list run; an option that takes a value is
    // copied together with its value.
    QStringList passed;
    bool devices = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A value option that is the last argument falls through to the error branch, so a lone
        // "--devices" is reported as an unknown option or missing value.
        if ((arg == QLatin1String("--devices") || arg == QLatin1String("--verdict-timeout")) && i + 1 < args.size()) {
            // Only --devices satisfies the required check; "--verdict-timeout 5000" alone still
            // ends in the usage error below.
            devices = devices || arg == QLatin1String("--devices");
            passed << arg << args[++i];
        } else if (arg == QLatin1String("--fast") || arg == QLatin1String("--require-all-devices")) {
            passed << arg;
        } else {
            return UsageError(QStringLiteral("unknown option or missing value: %1").arg(arg));
        }
    }
    if (!devices)
        return UsageError(QStringLiteral("--devices is needed."));

    const settings::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    // With no store file, no job can have been created, so the command reports that nothing is due
    // and succeeds without opening anything.
    if (!QFileInfo::exists(paths.JobStore())) {
        Print(stdout, QStringLiteral("No job is due.\n"));
        return kExitOk;
    }
    std::vector<sending::JobListing> due;
    {
        // Closed again before the jobs run: each run holds its own job.
        QString error;
        const std::unique_ptr<sending::CSqliteJobStore> store =
            sending::CSqliteJobStore::Open(paths.JobStore(), &error);
        if (!store)
            return Fail(QStringLiteral("The job store cannot be opened: %1").arg(error));
        // The error string is the failure signal: a non-empty error ends the command even if some
        // jobs were listed.
        due = sending::DueJobs(*store, platform::LocalNow(), &error);
        if (!error.isEmpty())
            return Fail(error);
    }
    if (due.empty()) {
        Print(stdout, QStringLiteral("No job is due.\n"));
        return kExitOk;
    }
    int status = kExitOk;
    for (const sending::JobListing &job : due) {
        const sending::JobSchedule schedule = sending::ScheduleOf(job.header.options);
        // The clock is read again for each job, because an earlier run may have taken hours; a
        // later job's gate is judged at the moment it is reached.
        const QDateTime now = platform::LocalNow();
        const sending::ScheduleGate gate = sending::GateAt(schedule, now);
        if (!gate.Open()) {
            // Due, but not within its hours: the next run takes it.
            Print(stdout, QStringLiteral("Job %1: %2\n").arg(job.header.id).arg(sending::GateText(schedule, gate, now)));
            continue;
        }
        Print(stdout, QStringLiteral("Job %1 is due.\n").arg(job.header.id));
        // The statuses are OR-ed: one run ending with 4 and another with 8 give 12, and a run that
        // could not start adds its own bit.
        status |= RunSendList(QStringList{QStringLiteral("--resume"), QString::number(job.header.id),
                                          QStringLiteral("--stop-outside-hours")}
                              + passed);
    }
    return status;
}

} // namespace velmo::cli
