/*
 * Lists, shows, prunes or stops the send jobs of a job store, which is either this computer's
 * store or a shared database named with --job-store. RunJobs first takes --job-store out of the
 * arguments wherever it appears, then reads one of four forms: no subcommand lists, "show ID"
 * prints one job, "prune" deletes old ended jobs, and "stop ID" asks a shared job to stop. Without
 * a shared target and without a local store file, it answers as if the store were empty instead of
 * creating one. ListJobs and ShowJob both count rows handed over in a job that no live process
 * holds as unknown.
 */
#include "cli/CliJobs.h"

#include "cli/CliOutput.h"
#include "settings/AppPaths.h"
#include "app/DataFolder.h"
#include "sending/JobHistory.h"
#include "sending/JournaledJob.h"
#include "sending/ResumeOffer.h"
#include "sending/JobStoreTarget.h"
#include "sending/SharedJobStore.h"
#include "sending/StatusExport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

namespace velmo::cli {
namespace {

using sending::JobRowState;

// Prints the reason and the whole usage to stderr and returns kExitUsage.
int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli jobs: %1\nusage:\n%2").arg(why, JobsUsage()));
    return kExitUsage;
}

QString JobStateText(const sending::JobListing &job)
{
    // The same stored state can read differently depending on whether another live process holds
    // the job.
    return sending::JobStateName(job.header.state, job.runningElsewhere);
}

int ListJobs(sending::CJobStore &store)
{
    QString error;
    const std::vector<sending::JobListing> jobs = store.ListJobs(&error);
    if (!error.isEmpty())
        return Fail(error);
    // RunJobs prints this same header when there is no store, so both must stay identical.
    QString text = QStringLiteral("ID\tSTARTED\tSTATE\tROWS\tSENT\tFAILED\tUNKNOWN\tWAITING\tSENDING\tSKIPPED\n");
    for (const sending::JobListing &job : jobs) {
        const sending::JobCounts &c = job.counts;
        // Rows handed over in a job nobody holds are unknown: a resume says so.
        const int inFlight = c.Of(JobRowState::HandedOver);
        const bool held = job.runningElsewhere;
        // Several row states share a column: FAILED adds Refused, Failed and PartlySent; WAITING
        // adds Waiting, Stopped and NotSent; SKIPPED adds Skipped and Excluded.
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\n")
                    .arg(job.header.id)
                    .arg(job.header.created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), JobStateText(job))
                    .arg(c.Total())
                    .arg(c.Of(JobRowState::Sent))
                    .arg(c.Of(JobRowState::Refused) + c.Of(JobRowState::Failed) + c.Of(JobRowState::PartlySent))
                    .arg(c.Of(JobRowState::Unknown) + (held ? 0 : inFlight))
                    .arg(c.Of(JobRowState::Waiting) + c.Of(JobRowState::Stopped) + c.Of(JobRowState::NotSent))
                    .arg(held ? inFlight : 0)
                    .arg(c.Of(JobRowState::Skipped) + c.Of(JobRowState::Excluded));
    }
    Print(stdout, text);
    return kExitOk;
}

int PruneJobs(sending::CJobStore &store, int days)
{
    QString error;
    // A negative count marks an error; 0 is a valid answer.
    const int pruned = sending::PruneJobs(store, days, QDateTime::currentDateTime(), &error);
    if (pruned < 0)
        return Fail(error);
    Print(stdout, QStringLiteral("%1 jobs older than %2 days deleted\n").arg(pruned).arg(days));
    return kExitOk;
}

// The names of a shared job's hosts by id; empty for a job of one computer.
QHash<qint64, QString> HostNames(sending::CJobStore &store, qint64 id)
{
    QHash<qint64, QString> names;
    sending::CSharedJobStore *shared = sending::SharedOf(&store);
    if (!shared)
        return names;
    QByteArray cursor;
    sending::SharedJobChanges changes;
    // The pull starts from an empty cursor; if it fails, the map stays empty and DeviceText falls
    // back to "host N".
    if (shared->PullChanges(id, &cursor, &changes, nullptr))
        for (const sending::SharedHost &host : changes.hosts)
            names.insert(host.id, host.name);
    return names;
}

// "COM7", or "host1: COM7" for a row of a shared job.
QString DeviceText(const sending::JobRowRecord &row, const QHash<qint64, QString> &hosts)
{
    // A row that never reached a device shows "-".
    if (row.device <= 0)
        return QStringLiteral("-");
    const QString port = QStringLiteral("COM%1").arg(row.device);
    if (row.host == 0)
        return port;
    // An unknown host id shows as "host 5" rather than being left out.
    return QStringLiteral("%1: %2").arg(hosts.value(row.host, QStringLiteral("host %1").arg(row.host)), port);
}

int ShowJob(sending::CJobStore &store, qint64 id, const QString &exportPath)
{
    QString error;
    // A missing job is told through LoadJob's error text.
    const std::optional<sending::JobHeader> header = store.LoadJob(id, &error);
    if (!header)
        return Fail(error);
    std::vector<sending::JobRowRecord> rows = store.LoadRows(id, &error);
    if (!error.isEmpty())
        return Fail(error);
    // Rows handed over by a process that is gone are unknown, as a resume
    // will make them; only a live process's rows are still on their way.
    bool held = false;
    // The job counts as held when any listed job with this id is running elsewhere.
    for (const sending::JobListing &job : store.ListJobs(nullptr))
        held = held || (job.header.id == id && job.runningElsewhere);
    if (!held)
        rows = sending::RowsAsLeft(std::move(rows));
    QString text = QStringLiteral("Job %1, started %2 by %3, pass %4, devices: %5\n")
                       .arg(id)
                       .arg(header->created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), header->origin)
                       .arg(header->pass)
                       .arg(header->devices.join(QStringLiteral(", ")));
    // The schedule is appended to the first line by removing its newline and adding it back after.
    if (const sending::JobSchedule schedule = sending::ScheduleOf(header->options); !schedule.IsEmpty()) {
        // On the first line too: scripts read the rows from the third line on.
        text.chop(1);
        if (schedule.startAt)
            text += QStringLiteral(", begins %1").arg(schedule.startAt->toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        if (schedule.HasHours())
            text += QStringLiteral(", allowed hours %1").arg(sending::AllowedHoursText(schedule));
        text += QLatin1Char('\n');
    }
    // A job that asked for delivery reports: their counts on the first line, and a column before the words.
    const bool reports = sending::StoredDeliveryReports(*header);
    if (reports) {
        sending::DeliveryCounts counts{};
        // Counts are indexed by each row's delivery value.
        for (const sending::JobRowRecord &row : rows)
            ++counts[std::size_t(row.delivery)];
        text.chop(1);
        text += QStringLiteral(", delivery reports: %1\n").arg(sending::DeliveryCountsText(counts));
    }
    const QHash<qint64, QString> hosts = HostNames(store, id);
    text += reports ? QStringLiteral("ROW\tNUMBER\tSTATE\tDEVICE\tATTEMPTS\tRECORDED\tDELIVERY\tWORDS\n")
                    : QStringLiteral("ROW\tNUMBER\tSTATE\tDEVICE\tATTEMPTS\tRECORDED\tWORDS\n");
    for (const sending::JobRowRecord &row : rows) {
        // Rows are numbered from 1 in the output, while the stored index starts at 0.
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t")
                    .arg(row.index + 1)
                    .arg(row.number, sending::StateName(row.state), DeviceText(row, hosts))
                    .arg(row.attempts)
                    .arg(row.recorded ? QStringLiteral("yes") : QStringLiteral("no"));
        if (reports)
            text += sending::DeliveryName(row.delivery) + QLatin1Char('\t');
        // The error words always come last, after the optional delivery column.
        text += row.lastError + QLatin1Char('\n');
    }
    Print(stdout, text);
    if (exportPath.isEmpty())
        return kExitOk;
    sending::StatusList list;
    sending::FillFromStore(list, *header, rows);
    // Every row is exported. The second flag is true only when the job's "retries" option is above
    // 0, and the third shows delivery reports as in the printed table.
    const auto written = sending::ExportStatusRows(exportPath, list, sending::StatusExportChoice::All,
                                                   header->options.value(QStringLiteral("retries")).toInt() > 0,
                                                   reports);
    if (!written.ok)
        return Fail(written.error);
    Print(stdout, QStringLiteral("Statuses written to %1\n").arg(exportPath));
    return kExitOk;
}

// Stop from any host: the job's state says Stopped, and every host working it
// stops between messages.
int StopJob(sending::CJobStore &store, qint64 id)
{
    // Stopping works only through a shared store; a local job has no way here to reach the process
    // sending it.
    sending::CSharedJobStore *shared = sending::SharedOf(&store);
    if (!shared)
        return Fail(QStringLiteral("jobs stop works on a shared job: give its database with --job-store. "
                                   "A job of this computer's store is stopped by Ctrl-C on its velmo-cli."));
    QString error;
    if (!shared->RequestStop(id, &error))
        return Fail(error);
    Print(stdout, QStringLiteral("Job %1: stop asked; every host stops between messages\n").arg(id));
    return kExitOk;
}

} // namespace

QString JobsUsage()
{
    return QStringLiteral(
        "  velmo-cli jobs [show ID [--status-export OUT.xls|OUT.xlsx]] [--job-store TARGET]\n"
        "  velmo-cli jobs prune --older-than DAYS [--job-store TARGET]\n"
        "  velmo-cli jobs stop ID --job-store TARGET\n"
        "      lists the send jobs of the job store (id, start, state, row counts), or shows one job row by\n"
        "      row and writes its statuses as the sending window exports them. A job left \"interrupted\" is\n"
        "      taken up again with velmo-cli send-list --resume ID. prune deletes the jobs that ended\n"
        "      (finished, stopped or discarded) and were started more than DAYS days ago, with their rows.\n"
        "      --job-store names a shared job database (a libpq connection string, a postgresql:// URI or a\n"
        "      service name) instead of this computer's store; its password comes from the password file,\n"
        "      the service file or PGPASSWORD, never from TARGET. stop stops a shared job for every host\n");
}

int RunJobs(const QStringList &arguments)
{
    // --job-store anywhere; the rest as before.
    QStringList args = arguments;
    QString target;
    if (const qsizetype at = args.indexOf(QStringLiteral("--job-store")); at >= 0) {
        if (at + 1 >= args.size())
            return UsageError(QStringLiteral("--job-store takes a connection string, URI or service name."));
        target = args[at + 1];
        args.remove(at, 2);
        if (!sending::IsSharedTarget(target))
            return UsageError(QStringLiteral("--job-store takes a connection string, URI or service name."));
    }
    qint64 id = 0;
    QString exportPath;
    int pruneDays = 0;
    bool stop = false;
    // Prune needs exactly "prune --older-than DAYS" with DAYS of at least 1, so "prune
    // --older-than 0" is refused.
    if (!args.isEmpty() && args[0] == QLatin1String("prune")) {
        bool ok = false;
        if (args.size() == 3 && args[1] == QLatin1String("--older-than"))
            pruneDays = args[2].toInt(&ok);
        if (!ok || pruneDays < 1)
            return UsageError(QStringLiteral("prune takes --older-than DAYS (1 or more)."));
    } else if (!args.isEmpty()) {
        // Only show and stop are known here, and both need an id after them.
        stop = args[0] == QLatin1String("stop");
        if ((args[0] != QLatin1String("show") && !stop) || args.size() < 2)
            return UsageError(QStringLiteral("unknown option or missing value: %1").arg(args.join(QLatin1Char(' '))));
        bool ok = false;
        id = args[1].toLongLong(&ok);
        if (!ok || id < 1)
            return UsageError(QStringLiteral("\"%1\" is not a job number.").arg(args[1]));
        for (int i = 2; i < args.size(); ++i) {
            // After the id, only --status-export is allowed, and only for show.
            if (args[i] == QLatin1String("--status-export") && i + 1 < args.size() && !stop) {
                exportPath = args[++i];
                if (!exportPath.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)
                    && !exportPath.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
                    return UsageError(QStringLiteral("--status-export needs a file ending in .xls or .xlsx."));
            } else {
                return UsageError(QStringLiteral("unknown option or missing value: %1").arg(args[i]));
            }
        }
        if (stop && target.isEmpty())
            return UsageError(QStringLiteral("stop needs --job-store: the shared job's database."));
    }
    const settings::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    // Without a shared target and without a store file, the answers are given directly so a read
    // does not create a store.
    if (!sending::IsSharedTarget(target) && !QFileInfo::exists(paths.JobStore())) {
        // Only reading: no store is made for it.
        if (pruneDays > 0) {
            Print(stdout, QStringLiteral("0 jobs older than %1 days deleted\n").arg(pruneDays));
            return kExitOk;
        }
        if (id > 0)
            return Fail(QStringLiteral("There is no job %1.").arg(id));
        Print(stdout, QStringLiteral("ID\tSTARTED\tSTATE\tROWS\tSENT\tFAILED\tUNKNOWN\tWAITING\tSENDING\tSKIPPED\n"));
        return kExitOk;
    }
    QString error;
    const std::unique_ptr<sending::CJobStore> store = sending::OpenJobStore(target, paths.JobStore(), &error);
    if (!store)
        return Fail(error);
    // Prune and stop come before show and list because their flags are set only by those
    // subcommands.
    if (pruneDays > 0)
        return PruneJobs(*store, pruneDays);
    if (stop)
        return StopJob(*store, id);
    // An id of 0 means no subcommand was given, so the jobs are listed.
    return id > 0 ? ShowJob(*store, id, exportPath) : ListJobs(*store);
}

} // namespace velmo::cli
