/*
 * Runs the send-list and join commands. Each one parses its arguments into a SendListArgs, and a
 * shared RunJob opens the local or shared job store and builds one job request, either from a list
 * file, a resumed job or a joined shared job. A new job due later is only stored as scheduled. Any
 * other job is assembled in order: Begin, a sent-items check, port resolution and quota filtering,
 * OpenDevices, then Finish. While the job sends on its own, the main thread polls every 200 ms for
 * progress, for the schedule gate and for signals counted in g_interrupted, and at the end it
 * prints summaries, exports statuses and builds the exit status from bit flags.
 */
#include "cli/CliSendList.h"

#include "app/DataFolder.h"
#include "settings/MainOptions.h"
#include "cli/CliImport.h"
#include "cli/CliOutput.h"
#include "cli/CliPort.h"
#include "messages/RecipientList.h"
#include "messages/TemplateStore.h"
#include "platform/PosixSerial.h"
#include "records/SentItems.h"
#include "storage/StoreFile.h"
#include "sending/DeviceProbe.h"
#include "sending/JobCost.h"
#include "sending/JobAssembly.h"
#include "sending/QuotaRules.h"
#include "sending/RowRules.h"
#include "sending/JournaledJob.h"
#include "sending/JobSchedule.h"
#include "platform/LocalTime.h"
#include "sending/SendJob.h"
#include "sending/JobStoreTarget.h"
#include "sending/StatusExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QSysInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace velmo::cli {
namespace {

// Counts SIGINT and SIGTERM: the first stops the job between messages, the
// second stops waiting for the messages still on their way.
volatile std::sig_atomic_t g_interrupted = 0;

// The handler only raises a sig_atomic_t counter, capped at 2; the polling loop in RunJob reads
// it, and any signal after the second changes nothing.
extern "C" void OnInterrupt(int)
{
    if (g_interrupted < 2)
        g_interrupted = g_interrupted + 1;
}

// The exit status bits of a job that ran; they add up when several hold.
constexpr int kExitRowsFailed = 4;   // refused, not sent through a fault, or only partly sent
constexpr int kExitRowsUnknown = 8;  // no verdict after the body was written: may have been sent
constexpr int kExitRowsUnsent = 16;  // the job ended without them: no device was left to send them
constexpr int kExitRowsStopped = 32; // the user stopped the job (Ctrl-C, SIGTERM) before they went out

// Each bit is set once however many rows hold it: 3 failed rows and 1 unknown give 4|8 = 12, and a
// job whose rows were all sent, skipped or excluded gives 0.
int ExitStatusOf(const sending::JobSummary &summary)
{
    int status = 0;
    // Failed and partly sent rows share bit 4.
    if (summary.failed + summary.partly > 0)
        status |= kExitRowsFailed;
    if (summary.unknown > 0)
        status |= kExitRowsUnknown;
    if (summary.unsent > 0)
        status |= kExitRowsUnsent;
    if (summary.stopped > 0)
        status |= kExitRowsStopped;
    return status;
}

// Builds several lines: the counts, then one line per device's sent count, each departure, an
// optional line about unsaved sent items, and the parts line. A caller that wants only the counts
// cuts the text at its first newline.
QString SummaryText(const sending::JobSummary &summary, const sending::JobCost &cost)
{
    QString text = QStringLiteral("%1 rows: %2 sent, %3 failed, %4 unknown (may have been sent), %5 partly sent, "
                                  "%6 skipped, %7 excluded, %8 stopped, %9 not sent\n")
                       .arg(summary.rows).arg(summary.sent).arg(summary.failed).arg(summary.unknown)
                       .arg(summary.partly).arg(summary.skipped).arg(summary.excluded).arg(summary.stopped)
                       .arg(summary.unsent);
    for (const auto &[label, sent] : summary.sentPerDevice)
        text += QStringLiteral("  %1: %2 sent\n").arg(label).arg(sent);
    for (const QString &departure : summary.departures)
        text += QStringLiteral("  %1\n").arg(departure);
    if (summary.recordsNotWritten > 0)
        text += QStringLiteral("%1 rows not saved in the sent items\n").arg(summary.recordsNotWritten);
    text += QStringLiteral("%1 message parts sent of %2 in the list%3\n")
                .arg(summary.partsSent)
                .arg(cost.parts)
                .arg(sending::TooLongText(cost));
    return text;
}

// Every option of send-list and join. Zero, false or empty means the option was not given; Parse
// decides which of them a new, resumed or joined job accepts.
struct SendListArgs {
    QStringList devices;
    ListSource list;
    bool unicode = false, flash = false, textMode = false, skipDuplicates = false, exclusion = false;
    int retries = 0;
    bool resendUnknown = false;
    int verdictTimeoutMs = 0; // 0: the pacing's own
    int pauseEvery = 0;
    QString pauseFor;
    // Keys are upper-cased port names: "com7=3" becomes "COM7" -> 3. RunJob later matches them
    // against "COM" plus each resolved port number.
    QMap<QString, int> quota; // "COM7" -> messages
    bool saveSentItems = false, saveTemplates = false, fast = false, requireAll = false;
    bool deliveryReports = false; // --delivery-reports: "Ask for delivery reports"
    bool evenIfUnsaved = false; // send although the sent items cannot be saved
    QString statusExport;
    // Any value of 1 or more comes from --resume; Parse refuses 0 and negatives there.
    qint64 resume = 0; // the job taken up again; 0: a new job from --list
    sending::JobSchedule schedule; // --start-at, --allowed-hours
    bool stopOutsideHours = false; // outside the allowed hours: stop and leave the job scheduled
    QString jobStore; // --job-store: a shared database; empty: this computer's store
    qint64 join = 0;  // velmo-cli join: the shared job this host joins
    QString host;     // this host's name in a shared job; empty: the computer's name
    int leaseMs = 0;  // --lease-ms (for tests); 0: the lease of SharePacing
};

int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli send-list: %1\nusage:\n%2").arg(why, SendListUsage()));
    return kExitUsage;
}

int JoinUsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli join: %1\nusage:\n%2").arg(why, JoinUsage()));
    return kExitUsage;
}

int UsageError(const QString &why, const SendListArgs &args)
{
    // Picks the usage text of the command that is running: join when a job number to join was
    // given, send-list otherwise.
    return args.join > 0 ? JoinUsageError(why) : UsageError(why);
}

// `join`: the arguments of velmo-cli join JOB (the job's own settings, a shared store).
std::optional<SendListArgs> Parse(const QStringList &args, QString *why, qint64 join = 0)
{
    // Options may come in any order. A repeated option overwrites the earlier value, except
    // --devices and --quota, which add to what is already there.
    SendListArgs parsed;
    parsed.join = join;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Only checks that some argument follows; it does not check that it is a value, so "--list
        // --fast" takes "--fast" as the list file.
        const bool hasValue = i + 1 < args.size();
        // Consumes the next argument and sets why when it is out of range: "--retries 11" gives
        // "--retries takes a number from 0 to 10." and Parse returns nothing.
        const auto number = [&](int low, int high, int &out) {
            bool ok = false;
            out = args[++i].toInt(&ok);
            if (!ok || out < low || out > high)
                *why = QStringLiteral("%1 takes a number from %2 to %3.").arg(arg).arg(low).arg(high);
            return ok && out >= low && out <= high;
        };
        if (arg == QLatin1String("--devices") && hasValue) {
            // Pieces are trimmed and empty ones dropped, so "COM7, COM8," gives two devices.
            for (const QString &device : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts))
                parsed.devices << device.trimmed();
        } else if (arg == QLatin1String("--list") && hasValue) {
            parsed.list.file = args[++i];
        } else if (arg == QLatin1String("--sheet") && hasValue) {
            parsed.list.sheet = args[++i];
        } else if ((arg == QLatin1String("--columns") || arg == QLatin1String("--message-column")) && hasValue) {
            QList<int> columns;
            // Empty parts are kept here, so "1,,2" is refused: an empty part does not parse as a
            // number.
            for (const QString &part : args[++i].split(QLatin1Char(','))) {
                bool ok = false;
                const int column = part.trimmed().toInt(&ok);
                if (!ok || column < 1) {
                    *why = QStringLiteral("%1 takes column numbers from 1.").arg(arg);
                    return std::nullopt;
                }
                columns << column;
            }
            if (arg == QLatin1String("--columns")) {
                parsed.list.columns = columns;
                parsed.list.columnsGiven = true;
            } else if (columns.size() == 1) {
                parsed.list.messageColumn = columns.first();
            } else {
                *why = QStringLiteral("--message-column takes one column number.");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--message") && hasValue) {
            parsed.list.message = args[++i];
        } else if (arg == QLatin1String("--unicode")) {
            parsed.unicode = true;
        } else if (arg == QLatin1String("--flash")) {
            parsed.flash = true;
        } else if (arg == QLatin1String("--delivery-reports")) {
            parsed.deliveryReports = true;
        } else if (arg == QLatin1String("--text-mode")) {
            parsed.textMode = true;
        } else if (arg == QLatin1String("--skip-duplicates")) {
            parsed.skipDuplicates = true;
        } else if (arg == QLatin1String("--exclusion")) {
            parsed.exclusion = true;
        } else if (arg == QLatin1String("--retries") && hasValue) {
            if (!number(0, 10, parsed.retries))
                return std::nullopt;
        } else if (arg == QLatin1String("--verdict-timeout") && hasValue) {
            if (!number(1000, 600000, parsed.verdictTimeoutMs))
                return std::nullopt;
        } else if (arg == QLatin1String("--resend-unknown")) {
            parsed.resendUnknown = true;
        } else if (arg == QLatin1String("--pause-every") && hasValue) {
            if (!number(1, 1000000, parsed.pauseEvery))
                return std::nullopt;
        } else if (arg == QLatin1String("--pause-for") && hasValue) {
            parsed.pauseFor = args[++i];
        } else if (arg == QLatin1String("--quota") && hasValue) {
            for (const QString &part : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                // section(..., 1) takes everything after the first '=', so "COM7=3" gives port
                // COM7 and value 3; a part without '=' has an empty value, which fails to parse.
                const int value = part.section(QLatin1Char('='), 1).toInt(&ok);
                const QString port = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
                if (!ok || value < 0 || port.isEmpty()) {
                    *why = QStringLiteral("--quota takes PORT=N[,PORT=N...].");
                    return std::nullopt;
                }
                parsed.quota.insert(port, value);
            }
        } else if (arg == QLatin1String("--save-sent-items")) {
            parsed.saveSentItems = true;
        } else if (arg == QLatin1String("--even-if-unsaved")) {
            parsed.evenIfUnsaved = true;
        } else if (arg == QLatin1String("--save-templates")) {
            parsed.saveTemplates = true;
        } else if (arg == QLatin1String("--fast")) {
            parsed.fast = true;
        } else if (arg == QLatin1String("--require-all-devices")) {
            parsed.requireAll = true;
        } else if (arg == QLatin1String("--status-export") && hasValue) {
            parsed.statusExport = args[++i];
        } else if (arg == QLatin1String("--start-at") && hasValue) {
            // ParseStartAt fills why itself when it returns nothing.
            parsed.schedule.startAt = sending::ParseStartAt(args[++i], why);
            if (!parsed.schedule.startAt)
                return std::nullopt;
        } else if (arg == QLatin1String("--allowed-hours") && hasValue) {
            if (!sending::ParseAllowedHours(args[++i], parsed.schedule, why))
                return std::nullopt;
        } else if (arg == QLatin1String("--job-store") && hasValue) {
            parsed.jobStore = args[++i];
            // Only a shared target is accepted here; the local store is chosen by leaving
            // --job-store out.
            if (!sending::IsSharedTarget(parsed.jobStore)) {
                *why = QStringLiteral("--job-store takes a connection string, URI or service name.");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--host") && hasValue) {
            parsed.host = args[++i].trimmed();
            if (parsed.host.isEmpty()) {
                *why = QStringLiteral("--host takes a name.");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--lease-ms") && hasValue) {
            if (!number(100, 600000, parsed.leaseMs))
                return std::nullopt;
        } else if (arg == QLatin1String("--stop-outside-hours")) {
            parsed.stopOutsideHours = true;
        } else if (arg == QLatin1String("--resume") && hasValue) {
            bool ok = false;
            parsed.resume = args[++i].toLongLong(&ok);
            if (!ok || parsed.resume < 1) {
                *why = QStringLiteral("--resume takes a job number (see velmo-cli jobs).");
                return std::nullopt;
            }
        } else {
            *why = QStringLiteral("unknown option or missing value: %1").arg(arg);
            return std::nullopt;
        }
    }
    // The checks from here on compare options with each other, so they run only after every
    // argument has been read.
    const bool shared = !parsed.jobStore.isEmpty();
    if ((!parsed.host.isEmpty() || parsed.leaseMs > 0) && !shared) {
        *why = QStringLiteral("--host and --lease-ms are for a shared job: give --job-store.");
        return std::nullopt;
    }
    if (shared && (parsed.schedule.startAt || parsed.stopOutsideHours)) {
        // The due jobs are looked for in this computer's store only.
        *why = QStringLiteral("--start-at and --stop-outside-hours are for a job of this computer's store, not "
                              "with --job-store.");
        return std::nullopt;
    }
    if (shared && parsed.resume > 0) {
        *why = QStringLiteral("a shared job is not resumed: velmo-cli join ID --job-store ... adds a host to it.");
        return std::nullopt;
    }
    if (parsed.resume > 0 || parsed.join > 0) {
        // What the job sends, and how, is the job's own.
        const bool listOptions = !parsed.list.file.isEmpty() || !parsed.list.sheet.isEmpty() || parsed.list.columnsGiven
                                 || parsed.list.messageColumn.has_value() || parsed.list.message.has_value() || parsed.unicode
                                 || parsed.flash || parsed.deliveryReports || parsed.textMode || parsed.skipDuplicates
                                 || parsed.exclusion
                                 || parsed.retries > 0 || parsed.pauseEvery > 0 || parsed.saveSentItems
                                 || parsed.saveTemplates || !parsed.schedule.IsEmpty();
        if (parsed.join > 0 && (listOptions || parsed.resendUnknown)) {
            *why = QStringLiteral("a host that joins takes the job's own list and settings: give only --job-store, "
                                  "--devices, --host, --verdict-timeout, --quota, --even-if-unsaved, --fast, "
                                  "--require-all-devices and --status-export with it.");
            return std::nullopt;
        }
        if (listOptions) {
            *why = QStringLiteral("--resume takes the job's own list and message settings: give only --devices, "
                                  "--resend-unknown, --verdict-timeout, --quota, --even-if-unsaved, --fast, "
                                  "--require-all-devices, --stop-outside-hours and --status-export with it.");
            return std::nullopt;
        }
        // A join without --job-store is caught only after the list checks, so a join that also
        // gives list options reports those first.
        if (parsed.join > 0 && !shared) {
            *why = QStringLiteral("--job-store is needed: the database the job is shared through.");
            return std::nullopt;
        }
        // A resumed or joined job returns here, before the pause and export checks below, which
        // only a new job reaches.
        if (parsed.devices.isEmpty()) {
            *why = QStringLiteral("--devices is needed.");
            return std::nullopt;
        }
        return parsed;
    }
    // A new job needs both devices and a list file; --message and the column options stay
    // optional.
    if (parsed.devices.isEmpty() || parsed.list.file.isEmpty()) {
        *why = QStringLiteral("--devices and --list are needed.");
        return std::nullopt;
    }
    // The two pause options must come together: the != holds when exactly one is given. So
    // --pause-every 5 alone is refused, and so is a --pause-for text whose DelaySettingMs is not
    // positive.
    if ((parsed.pauseEvery > 0) != !parsed.pauseFor.isEmpty()
        || (!parsed.pauseFor.isEmpty() && sending::DelaySettingMs(parsed.pauseFor) <= 0)) {
        *why = QStringLiteral("--pause-every N goes with --pause-for \"10 Seconds\" (or \" 1  Minute\", \" 2  Hours\").");
        return std::nullopt;
    }
    // The file extension is compared case-insensitively, so OUT.XLSX is accepted.
    if (!parsed.statusExport.isEmpty() && !parsed.statusExport.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)
        && !parsed.statusExport.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        *why = QStringLiteral("--status-export needs a file ending in .xls or .xlsx.");
        return std::nullopt;
    }
    return parsed;
}

// What a waiting job says: why it waits and when it goes on; empty while it sends.
QString WaitText(const sending::JobSchedule &schedule, const sending::JobGate &gate)
{
    // An empty gate means the job has no schedule to wait for. Otherwise the clock is read on
    // every call, so the text follows the current time.
    if (!gate)
        return QString();
    const QDateTime now = platform::LocalNow();
    return sending::GateText(schedule, sending::GateAt(schedule, now), now);
}

// A job created now and sent when it is due (velmo-cli run-due, or the window).
int ScheduleJob(sending::CJobStore &store, const SendListArgs &args, const settings::CMainOptions &options,
                const QList<messages::RecipientRow> &rows)
{
    // The schedule is written into the stored options, and the job is created in the Scheduled
    // state with the rows already read, so a later run needs no list file.
    sending::JobHeader header;
    header.created = QDateTime::currentDateTime();
    header.origin = QStringLiteral("velmo-cli");
    header.options = sending::StoredOptionsOf(options);
    sending::StoreSchedule(args.schedule, header.options);
    header.message = sending::StoredMessageOf(options, args.textMode);
    header.devices = args.devices;
    header.state = sending::JobState::Scheduled;
    QString why;
    const std::optional<qint64> id = store.CreateJob(header, rows, &why);
    if (!id)
        return Fail(QStringLiteral("The job cannot be stored: %1").arg(why));
    // The gate at the current time supplies goesOnAt, which is printed as the moment sending
    // begins.
    const sending::ScheduleGate gate = sending::GateAt(args.schedule, platform::LocalNow());
    Print(stdout, QStringLiteral("Job %1: %2 rows, scheduled; sending begins at %3 (velmo-cli run-due sends it)\n")
                      .arg(*id)
                      .arg(rows.size())
                      .arg(gate.goesOnAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return kExitOk;
}

} // namespace

QString JoinUsage()
{
    return QStringLiteral(
        "  velmo-cli join ID --job-store TARGET --devices PORT[,PORT...] [--host NAME] [--fast] [--quota ...]\n"
        "                 [--verdict-timeout MS] [--require-all-devices] [--even-if-unsaved]\n"
        "                 [--status-export OUT.xlsx]\n"
        "      adds this computer, with its devices, to shared job ID (started by velmo-cli send-list\n"
        "      --job-store on another computer) and works it with the job's own list and settings until no\n"
        "      row is left or the job is stopped. Every row is taken by exactly one device of one host.\n"
        "      The host is named by --host, else by the computer's name; the rows show \"NAME: COM7 - ...\".\n"
        "      Ctrl-C (or SIGTERM) here is Stop: it stops the job for every host, the messages on their\n"
        "      way finished first; velmo-cli jobs stop ID --job-store TARGET does the same from anywhere.\n"
        "      A host that stops renewing its lease (a crash, a lost network) is given up by the others\n"
        "      after 30 s: its rows on their way become unknown, its waiting rows go on with the others.\n"
        "      Sent items are kept by the host that sent. The summary counts this host's rows, then the\n"
        "      whole job's; the exit status is the whole job's, as for send-list. --lease-ms MS (for tests)\n"
        "      shortens the lease\n");
}

QString SendListUsage()
{
    return QStringLiteral(
        "  velmo-cli send-list --devices PORT[,PORT...] --list FILE [--sheet NAME] [--columns N]\n"
        "                      [--message-column M] [--message TEXT] [--unicode] [--flash] [--text-mode]\n"
        "                      [--delivery-reports]\n"
        "                      [--skip-duplicates] [--exclusion] [--retries N] [--resend-unknown]\n"
        "                      [--verdict-timeout MS]\n"
        "                      [--pause-every N --pause-for \"10 Seconds\"] [--quota COM7=3,...]\n"
        "                      [--save-sent-items [--even-if-unsaved]] [--save-templates] [--fast]\n"
        "                      [--require-all-devices] [--status-export OUT.xls|OUT.xlsx]\n"
        "                      [--start-at \"YYYY-MM-DD HH:MM\"] [--allowed-hours HH:MM-HH:MM]\n"
        "                      [--job-store TARGET [--host NAME]]\n"
        "  velmo-cli send-list --resume ID --devices PORT[,PORT...] [--resend-unknown] [--fast] [--quota ...]\n"
        "                      [--verdict-timeout MS] [--require-all-devices] [--status-export OUT.xlsx]\n"
        "                      [--stop-outside-hours] [--job-store TARGET]\n"
        "      sends every row of the list through the devices as the sending window does. A row whose\n"
        "      modem gave no verdict after taking the message may have been sent: it is reported unknown\n"
        "      and never sent again, unless --resend-unknown gives it to the retry passes. The verdict is\n"
        "      waited for 60000 ms unless --verdict-timeout says otherwise. Ctrl-C stops\n"
        "      like \"Stop\" (the messages on their way are finished); a second Ctrl-C stops waiting for\n"
        "      them and reports them unknown. Exit status: 0 when every row was sent, skipped or\n"
        "      excluded; 1 when the job could not start or its output not be written; otherwise the sum\n"
        "      of 4 (rows failed or only partly sent), 8 (rows whose sending is unknown), 16 (rows not\n"
        "      sent: no device was left) and 32 (rows stopped by Ctrl-C). With --save-sent-items it\n"
        "      refuses to start when the sent items cannot be saved, unless --even-if-unsaved is given.\n"
        "      Every job is kept in the job store (\"Job N\" is printed first) with each row's hand-over\n"
        "      to a device written before the message is. --resume takes job N up again with the devices\n"
        "      given now and its own settings: only rows still waiting are sent; rows that were on their\n"
        "      way when it ended are unknown and sent again only with --resend-unknown. The exit status\n"
        "      of a resumed job counts the whole job. --start-at creates the job now and sends it when\n"
        "      velmo-cli run-due (or the window) finds it due; --allowed-hours (local time; 21:00-06:00\n"
        "      spans midnight) keeps the job to those hours: outside them it waits and says when it goes\n"
        "      on, or with --stop-outside-hours stops and is left scheduled for the next run-due.\n"
        "      --job-store keeps the job in a shared database (a libpq connection string, a postgresql://\n"
        "      URI or a service name; the password only from the password file, the service file or\n"
        "      PGPASSWORD, never in TARGET) instead of this computer's store, and works it as its first host\n"
        "      (--host NAME, else the computer's name): other computers add themselves with velmo-cli join.\n"
        "      Ctrl-C then stops the job for every host. --delivery-reports asks the network for a\n"
        "      delivery report on every message; the reports heard while the job runs are counted at its\n"
        "      end, later ones update the job in the store (velmo-cli jobs show ID)\n");
}

namespace {

// send-list and join: one job, new, resumed or joined, run to its end.
int RunJob(const std::optional<SendListArgs> &args)
{
    // The data folder is ensured for every job, shared or not; the templates and sent-items paths
    // used below come from the same paths.
    const app::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    QString folderProblem;
    if (!app::EnsureDataFolder(paths, &folderProblem))
        return Fail(folderProblem);
    QString storeError;
    // An empty jobStore opens this computer's store at paths.JobStore(); a shared target opens
    // that database instead.
    const std::unique_ptr<sending::CJobStore> store = sending::OpenJobStore(args->jobStore, paths.JobStore(), &storeError);
    if (!store)
        return Fail(storeError);

    settings::CMainOptions options;
    sending::JobRequest request;
    request.origin = QStringLiteral("velmo-cli");
    request.resume = args->resume;
    request.resendUnknown = args->resendUnknown;
    request.store = store.get();
    request.paths = &paths;
    request.schedule = args->schedule;
    request.localClock = &platform::LocalNow;
    storage::CStoreLocks locks;
    request.locks = &locks;
    messages::CSentTemplates templates(locks, paths.TemplatesStore());
    request.templates = &templates;
    const bool shared = sending::IsSharedTarget(args->jobStore);
    if (shared) {
        request.shared = true;
        request.join = args->join;
        // The host name comes from --host, otherwise from the machine's host name, and "host" is
        // the last fallback when both are empty.
        request.hostName = args->host.isEmpty() ? QSysInfo::machineHostName() : args->host;
        if (request.hostName.isEmpty())
            request.hostName = QStringLiteral("host");
        if (args->leaseMs > 0) {
            request.sharePacing.leaseMs = args->leaseMs;
            // Renewed several times within a lease, so one late renewal does not lose it.
            request.sharePacing.watchMs = std::min(request.sharePacing.watchMs, std::max(20, args->leaseMs / 5));
        }
    }
    // Only a new job reads a list and sets these options. For a resume or a join, request.rows
    // stays empty and options keeps its defaults apart from UseQuota.
    if (args->resume == 0 && args->join == 0) {
        // The list, read as the import reads it; duplicates are the job's to skip.
        settings::CMainOptions listOptions;
        messages::CRecipientList recipients(listOptions);
        const QString listError = ReadListFile(args->list, recipients);
        if (!listError.isEmpty())
            return Fail(listError);
        request.rows = recipients.Snapshot();
        options.SkipDuplicates = args->skipDuplicates;
        options.UseExclusion = args->exclusion;
        options.Unicode = args->unicode;
        options.Flash = args->flash;
        options.DeliveryReports = args->deliveryReports;
        options.RetryAttempts = args->retries;
        options.ResendUnknown = args->resendUnknown;
        options.PauseEvery = args->pauseEvery;
        // The pause is stored in whole seconds: a delay of 1500 ms would become 1.
        options.PauseSeconds = int(sending::DelaySettingMs(args->pauseFor) / 1000);
        options.SaveSentItems = args->saveSentItems;
        options.SaveToTemplates = args->saveTemplates;
    }
    // Quotas apply to every kind of job, new, resumed or joined, because they belong to the
    // devices given now.
    options.UseQuota = !args->quota.isEmpty();
    // Only a new job whose start time is still ahead is stored and left for later; a --start-at
    // that has already passed falls through and sends now.
    if (args->resume == 0 && args->join == 0 && args->schedule.startAt && platform::LocalNow() < *args->schedule.startAt)
        return ScheduleJob(*store, *args, options, request.rows);

    QString refusal;
    const std::unique_ptr<sending::CJobAssembly> assembly = sending::CJobAssembly::Begin(request, options, &refusal);
    if (!assembly)
        return Fail(refusal);
    // Resumed and joined jobs use the text mode stored with the job, and the command-line flag
    // counts only for a new job.
    const bool textMode = assembly->Resumed() || assembly->Joined() ? assembly->StoredTextMode() : args->textMode;
    const int rowCount = assembly->RowCount();
    // Rows the earlier run left on their way were turned into unknown rows during Begin; the user
    // is told how many before sending starts.
    if (assembly->MadeUnknown() > 0)
        Print(stderr, QStringLiteral("velmo-cli: %1 rows were on their way when job %2 ended: they may have been "
                                     "sent and stay unknown%3.\n")
                          .arg(assembly->MadeUnknown())
                          .arg(args->resume)
                          .arg(args->resendUnknown ? QStringLiteral(" (sent again, as asked)") : QString()));

    // Checked before any port is opened: a job whose records would be lost
    // runs only when the user said so.
    if (options.SaveSentItems.load()) {
        const QString problem = records::SentItemsWriteProblem(locks, paths.SentItemStore());
        if (!problem.isEmpty()) {
            // Without --even-if-unsaved the job ends here, before any port is opened. With it, the
            // same problem is only printed.
            if (!args->evenIfUnsaved)
                return Fail(records::SentItemsUnsavedText(problem)
                            + QStringLiteral("\nTo send without saving them, add --even-if-unsaved."));
            Print(stderr, QStringLiteral("velmo-cli: %1\nvelmo-cli: sending without saving them, as asked.\n")
                              .arg(records::SentItemsUnsavedText(problem)));
        }
    }

    QString mapErrors;
    // The map is not const: ResolvePortArgument may add explicit numbers for device paths, and the
    // opener built further down must see those mappings.
    platform::CComPortMap map = platform::CComPortMap::FromEnvironment(&mapErrors);
    std::vector<sending::DeviceAssignment> devices;
    for (const QString &name : args->devices) {
        const auto port = ResolvePortArgument(name, map);
        if (!port)
            return UsageError(QStringLiteral("\"%1\" is not a port (use COM7 or a device path).").arg(name), *args);
        sending::DeviceAssignment device;
        // DeviceIndex is the position in the order given, fixed before quota filtering may drop
        // devices.
        device.DeviceIndex = int(devices.size());
        device.PortNumber = int(*port);
        // Every device gets the same mode, chosen once from the job's text mode.
        device.SmsMode = textMode ? 2 : 1;
        // The label joins the number with the name as typed, so a device given by its path keeps
        // that path visible next to its number.
        device.DeviceLabel = QStringLiteral("COM%1 - %2").arg(*port).arg(name);
        devices.push_back(device);
    }

    if (options.UseQuota.load()) {
        // A device given a quota sends at most that many; the others share the rest.
        QList<sending::QuotaLine> lines;
        for (const sending::DeviceAssignment &device : devices) {
            const QString portName = QStringLiteral("COM%1").arg(device.PortNumber);
            const bool manual = args->quota.contains(portName);
            // A port listed in --quota becomes a manual line with its count. Every other device
            // becomes an automatic line with 0.
            lines.append({portName, device.DeviceLabel, manual ? sending::QuotaType::Manual : sending::QuotaType::Auto,
                          manual ? unsigned(args->quota.value(portName)) : 0u, true});
        }
        // When no line is automatic and the manual quotas add up to fewer rows than the job has,
        // for example COM7=3 alone on a 10-row list, it warns "3 of 10 rows"; the job still runs.
        if (!sending::AnyAutoTicked(lines) && sending::AssignedTotal(lines) < rowCount)
            Print(stderr, QStringLiteral("velmo-cli: %1 of %2 rows have a device's quota; the rest stay unsent.\n")
                              .arg(sending::AssignedTotal(lines))
                              .arg(rowCount));
        std::vector<sending::DeviceAssignment> qualifying;
        // The devices are copied in the order of QualifyingLines, each with its quota type and its
        // share of rowCount, and any device whose line does not qualify is dropped.
        for (const sending::QuotaLine &line : sending::QualifyingLines(lines))
            for (sending::DeviceAssignment device : devices)
                if (QStringLiteral("COM%1").arg(device.PortNumber) == line.PortName) {
                    device.QuotaType = sending::QuotaTypeCode(lines, line.PortName);
                    device.Quota = sending::QuotaFor(lines, line.PortName, rowCount);
                    qualifying.push_back(device);
                }
        // When no device is left after quota filtering, the job fails before any port is opened.
        if (qualifying.empty())
            return Fail(QString::fromLatin1(sending::kNoQualifyingQuotaText));
        devices = qualifying;
    }

    // Open every device for the whole job; the ones that do not open are
    // left out, or refuse the job with --require-all-devices.
    sending::CSendingState state;
    // The opener reads the map after ResolvePortArgument has added any device paths to it.
    const platform::CPosixSerialOpener opener(map);
    modem::Pacing pacing = args->fast ? modem::Pacing::Fast() : modem::Pacing::Default();
    // The verdict timeout replaces only that field of the chosen pacing; the other timings stay as
    // Fast or Default set them.
    if (args->verdictTimeoutMs > 0)
        pacing.verdictTimeoutMs = args->verdictTimeoutMs;
    modem::CSendEnvironment environment;
    environment.options = &options;
    // The devices get pointers into state, which is declared first here and stays alive until
    // RunJob returns.
    environment.stopSendingFlag = &state.StopSendingFlag;
    environment.concatReference = &state.ConcatReference;
    const sending::ProbeOutcome probe = assembly->OpenDevices(devices, true, &opener, pacing, false, environment);
    // No device at all, or none that opened, ends the job. When only some fail, the job goes on
    // without them unless --require-all-devices was given.
    if (probe.kind == sending::ProbeOutcome::Kind::AllFailed || probe.kind == sending::ProbeOutcome::Kind::NoDevices)
        return Fail(probe.Message());
    if (probe.kind == sending::ProbeOutcome::Kind::SomeFailed) {
        if (args->requireAll)
            return Fail(probe.failures.join(QLatin1Char('\n')));
        Print(stderr, QStringLiteral("velmo-cli: going on without: %1\n").arg(probe.failures.join(QStringLiteral("; "))));
    }

    // Finish comes after the devices are open and gives the rows, journal, setup and schedule the
    // run works from.
    std::optional<sending::ReadyJob> ready = assembly->Finish(&refusal);
    if (!ready)
        return Fail(refusal);
    // These are references into ready, which lives until the end of RunJob.
    const QList<messages::RecipientRow> &rows = ready->rows;
    sending::CJournaledJob *journaled = ready->journal.get();
    const sending::SendJobSetup &setup = ready->setup;
    const sending::JobSchedule &schedule = ready->schedule;
    // The first line, for scripts: the job's number.
    if (assembly->Joined())
        Print(stdout, QStringLiteral("Job %1: joined as %2\n").arg(journaled->Id()).arg(ready->share->HostName()));
    else
        Print(stdout, QStringLiteral("Job %1: %2 rows to send\n").arg(journaled->Id()).arg(rows.size()));

    sending::CSendJob job(state, options, setup);
    // The handlers are installed only now, so a Ctrl-C during setup still ends the process in the
    // default way.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // On a terminal, progress is redrawn in place on stdout; otherwise no progress is drawn and
    // each new wait text goes to stderr.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    job.Start(rows);
    QString shown;
    QString waitShown;
    bool stopped = false;
    bool abandoned = false;
    bool outsideHours = false;
    // Wait(200) returns true once the job has ended. Each pass checks the gate, then the signals,
    // and then redraws the progress.
    while (!job.Wait(200)) {
        const QString waiting = WaitText(schedule, setup.Gate);
        // Off a terminal, each new wait text is printed once; on a terminal it is shown in the
        // progress line instead.
        if (!waiting.isEmpty() && waiting != waitShown && !terminal)
            Print(stderr, QStringLiteral("velmo-cli: %1\n").arg(waiting));
        waitShown = waiting;
        // The job is stopped the first time the gate reports OutsideHours. Setting stopped also
        // means a later first Ctrl-C prints nothing, while a second Ctrl-C still abandons the job.
        if (args->stopOutsideHours && !outsideHours && !stopped && setup.Gate
            && setup.Gate().reason == sending::ScheduleGate::Reason::OutsideHours) {
            // Left for the next run-due: it stops between messages and stays scheduled.
            outsideHours = stopped = true;
            if (terminal)
                Print(stderr, QStringLiteral("\nvelmo-cli: %1\n").arg(waiting));
            job.StopJob();
        }
        // The first signal stops the job once; for a shared job, the message says the stop reaches
        // every host.
        if (g_interrupted >= 1 && !stopped) {
            stopped = true;
            Print(stderr, QStringLiteral("\nvelmo-cli: stopping%1; the messages on their way are finished first "
                                         "(Ctrl-C again stops waiting for them).\n")
                              .arg(shared ? QStringLiteral(" the job for every host") : QString()));
            job.StopJob();
        }
        // The second signal abandons the messages still on their way and leaves the loop without
        // waiting for the job to end.
        if (g_interrupted >= 2) {
            abandoned = true;
            job.Abandon();
            break;
        }
        const QString progress = job.ProgressText() + QStringLiteral("  ")
                                 + (waiting.isEmpty() ? job.CurrentPauseText() : waiting);
        if (terminal && progress != shown) {
            // "\r" returns to the start of the line and ESC[K clears the rest, so a shorter text
            // leaves no characters of the last one behind.
            Print(stdout, QStringLiteral("\r%1\x1b[K").arg(progress));
            shown = progress;
        }
    }
    // The default handlers are back, so a signal from here on ends the process.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (terminal)
        Print(stdout, QStringLiteral("\r%1\x1b[K\n").arg(job.ProgressText()));

    // The journal is flushed before the state is set to Scheduled, so the stored rows are up to
    // date when the next run-due takes the job up.
    if (outsideHours) {
        // Its stopped rows are taken up again by the next run-due.
        journaled->Journal().Flush();
        QString why;
        if (!store->Apply(journaled->Id(), {}, std::nullopt, sending::JobState::Scheduled, &why))
            Print(stderr, QStringLiteral("velmo-cli: job %1 could not be left scheduled: %2\n").arg(journaled->Id()).arg(why));
    }
    // A host of a shared job counts the rows its devices took, then the whole job.
    const sending::JobSummary summary = shared ? job.HostSummary() : job.Summary();
    const sending::JobCost cost =
        sending::CostOfJob(rows, options.Unicode.load(), sending::JobInTextMode(setup)).value_or(sending::JobCost{});
    Print(stdout, (shared ? QStringLiteral("This host (%1): ").arg(ready->share->HostName()) : QString())
                      + SummaryText(summary, cost));
    if (!job.StoreError().isEmpty())
        Print(stderr, QStringLiteral("velmo-cli: %1.\n").arg(job.StoreError()));
    // Outcomes the store did not take are still true here: say so, with where they are.
    if (!journaled->Journal().Flush())
        Print(stderr, QStringLiteral("velmo-cli: %1. The counts above are this host's own; the job store lacks some of "
                                     "them.\n").arg(journaled->Journal().Error()));
    // For example, rows failed and rows stopped by the user give 4|32 = 36.
    int status = ExitStatusOf(summary);
    if (outsideHours)
        status &= ~kExitRowsStopped; // not stopped by the user: they wait for their hours
    // A resumed job is judged, and exported, whole: the rows of its earlier
    // runs too; a shared job, with the rows of every host, as the store has them.
    sending::StatusList whole;
    // Resumed jobs and shared jobs are judged on the rows the store holds, not only on this run's
    // rows.
    const bool judgedWhole = args->resume > 0 || shared;
    if (judgedWhole) {
        // Flushed first, so the rows loaded next include this run's outcomes.
        journaled->Journal().Flush();
        QString why;
        const std::optional<sending::JobHeader> header = store->LoadJob(journaled->Id(), &why);
        const std::vector<sending::JobRowRecord> stored = store->LoadRows(journaled->Id(), &why);
        // When the header cannot be loaded, the status stays this run's own.
        if (header) {
            sending::FillFromStore(whole, *header, stored);
            // Rows still waiting in a shared job another host stopped are stopped, not unsent.
            const sending::JobSummary all =
                sending::SummaryOfStatusList(whole, shared && header->state == sending::JobState::Stopped);
            // Only the first line of the summary, the counts, is printed for the whole job.
            Print(stdout, QStringLiteral("Job %1 as a whole: ").arg(journaled->Id()) + SummaryText(all, cost).section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n'));
            status = ExitStatusOf(all);
            if (outsideHours)
                status &= ~kExitRowsStopped;
        }
    }
    // Delivery reports are waited for only when they were asked for and the job was not abandoned.
    if (job.ReportsAsked() && !abandoned) {
        job.FinishReports();
        Print(stdout, QStringLiteral("Delivery reports so far: %1\n").arg(sending::DeliveryCountsText(job.DeliveryCounts())));
    }
    if (!args->statusExport.isEmpty()) {
        // The rows exported are the stored rows of the whole job when it is judged whole,
        // otherwise this run's list.
        const auto written = sending::ExportStatusRows(args->statusExport, judgedWhole ? whole : job.List(),
                                                       sending::StatusExportChoice::All, options.RetryAttempts.load() > 0,
                                                       job.ReportsAsked());
        // A failed export replaces the whole status with what Fail returns, dropping the row bits.
        if (!written.ok)
            status = Fail(written.error);
        else
            Print(stdout, QStringLiteral("Statuses written to %1\n").arg(args->statusExport));
    }
    // std::_Exit skips destructors and does not flush stdio, hence the flushes. The devices still
    // busy are neither closed nor waited for.
    if (abandoned) {
        // The devices are still inside their messages; nothing waits for them.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    // On the normal path, every device opened for the job is closed before the status is returned.
    ready->devices->CloseAll();
    return status;
}

} // namespace

int RunSendList(const QStringList &arguments)
{
    QString why;
    // On a parse failure, why holds the reason shown above the send-list usage.
    const std::optional<SendListArgs> args = Parse(arguments, &why);
    if (!args)
        return UsageError(why);
    return RunJob(args);
}

int RunJoin(const QStringList &arguments)
{
    bool ok = false;
    // With no arguments, value(0) is an empty string, which fails to parse, so the usage error is
    // shown.
    const qint64 job = arguments.value(0).toLongLong(&ok);
    if (!ok || job < 1)
        return JoinUsageError(QStringLiteral("join takes the number of a shared job first (see velmo-cli jobs "
                                             "--job-store ...)."));
    QString why;
    // The rest is parsed as send-list options with join set, and Parse then accepts only the
    // options a joining host may give.
    const std::optional<SendListArgs> args = Parse(arguments.mid(1), &why, job);
    if (!args)
        return JoinUsageError(why);
    return RunJob(args);
}

} // namespace velmo::cli
