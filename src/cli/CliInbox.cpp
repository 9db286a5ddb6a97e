/*
 * Reads the messages stored on serial devices into the inbox store, then lists or exports the
 * inbox, or with --watch keeps reading until the process ends. RunInbox checks the options and
 * opens the data folder and the inbox store. It writes any settings given on the command line back
 * to the store before it sweeps, so this run already uses them. CInboxRun holds the targets every
 * sweep writes to: the inbox, the exclusion store, a mutex shared by the sweeps, and an optional
 * sink that passes status reports to the job store. Sweeping once then listing, or watching with
 * one thread per device, are the two paths; Report serialises their output.
 */
#include "cli/CliInbox.h"

#include "app/DataFolder.h"
#include "cli/CliOutput.h"
#include "cli/CliPort.h"
#include "modem/DeviceStorage.h"
#include "devices/InboxSweep.h"
#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "platform/PosixSerial.h"
#include "records/InboxExport.h"
#include "records/OptOut.h"
#include "sending/DeliveryReports.h"
#include "sending/SqliteJobStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <mutex>
#include <optional>
#include <thread>

namespace velmo::cli {
namespace {

// Each optional is set only when its option was given, and only those replace the stored inbox
// settings.
struct InboxArgs {
    QStringList devices;
    bool watch = false;
    QString output;
    std::optional<QString> country;
    std::optional<QStringList> words;
    std::optional<int> incompleteAfter;
    std::optional<int> every;
    bool optOuts = false;
};

int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli inbox: %1\nusage:\n%2").arg(why, InboxUsage()));
    return kExitUsage;
}

std::optional<InboxArgs> Parse(const QStringList &args, QString *why)
{
    InboxArgs parsed;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // These two flags take no value; every other argument must be followed by one.
        if (arg == QLatin1String("--watch") || arg == QLatin1String("--opt-outs")) {
            (arg == QLatin1String("--watch") ? parsed.watch : parsed.optOuts) = true;
            continue;
        }
        // This single check covers both a known option missing its value and an unknown last
        // argument, hence the wording.
        if (i + 1 >= args.size()) {
            *why = QStringLiteral("\"%1\" needs a value or is unknown.").arg(arg);
            return std::nullopt;
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--devices"))
            parsed.devices = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == QLatin1String("--export")) {
            if (!storage::StoreExportFormatOf(value)) {
                *why = QStringLiteral("the export file must end in .txt, .html, .xls or .xlsx.");
                return std::nullopt;
            }
            parsed.output = value;
        } else if (arg == QLatin1String("--country")) {
            // An empty code is accepted and stored, while a non-empty one must be all digits: "44"
            // passes and "+44" is refused.
            bool digits = !value.isEmpty();
            for (const QChar c : value)
                digits = digits && c.isDigit();
            if (!digits && !value.isEmpty()) {
                *why = QStringLiteral("--country takes the country's calling code in digits, e.g. 44.");
                return std::nullopt;
            }
            parsed.country = value;
        } else if (arg == QLatin1String("--incomplete-after") || arg == QLatin1String("--every")) {
            bool ok = false;
            const int minutes = value.toInt(&ok);
            const bool every = arg == QLatin1String("--every");
            // --every must be 1 or more, while --incomplete-after may be 0.
            if (!ok || minutes < (every ? 1 : 0)) {
                *why = QStringLiteral("%1 takes a number of minutes%2.").arg(arg, every ? QStringLiteral(" from 1") : QString());
                return std::nullopt;
            }
            (every ? parsed.every : parsed.incompleteAfter) = minutes;
        } else if (arg == QLatin1String("--opt-out-words")) {
            // Words are trimmed and blank ones dropped; a value of only commas gives an empty
            // list, which still replaces the stored words.
            QStringList words;
            for (const QString &word : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!word.trimmed().isEmpty())
                    words << word.trimmed();
            parsed.words = words;
        } else {
            *why = QStringLiteral("\"%1\" is unknown.").arg(arg);
            return std::nullopt;
        }
    }
    // Watching needs devices to watch, while a one-off run without devices only lists or exports.
    if (parsed.watch && parsed.devices.isEmpty()) {
        *why = QStringLiteral("--watch needs --devices.");
        return std::nullopt;
    }
    return parsed;
}

// The backslash is escaped first so the escapes added after it are not doubled. A tab inside a
// message becomes backslash-t, which keeps each message on one line of the tab-separated listing.
QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

// Whatever the device said unasked, until `ms` passed: true when it announced
// a stored message or report.
bool HeardAnnouncement(modem::CSMSSerialPort &channel, int ms)
{
    // Reads until ms milliseconds pass, waiting each round only for the time that is left.
    // Everything read is kept, so a marker split across two chunks is still found. Data read here
    // is consumed and not passed on.
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray heard;
    char buffer[modem::CSMSSerialPort::kChunkBytes];
    while (elapsed.elapsed() < ms) {
        if (!channel.WaitForData(int(ms - elapsed.elapsed())))
            continue;
        const long got = channel.ReadChunk(buffer, sizeof buffer);
        if (got <= 0)
            continue;
        heard.append(buffer, got);
        // Either marker ends the wait at once; otherwise the timeout returns false.
        if (heard.contains("+CMTI:") || heard.contains("+CDSI:"))
            return true;
    }
    return false;
}

class CInboxRun {
public:
    // m_locks is declared before m_exclusions, so it is built before the exclusion store is given
    // it; reordering the members would break this.
    CInboxRun(const settings::CAppPaths &paths, records::CInboxStore &inbox)
        : m_paths(paths), m_inbox(inbox), m_exclusions(paths, m_locks)
    {
        // The targets point at this object's members, so every sweep relies on the CInboxRun
        // outliving it.
        m_targets.inbox = &m_inbox;
        m_targets.exclusions = &m_exclusions;
        m_targets.judging = &m_judging; // --watch sweeps its devices at once
    }

    // Status reports found on the devices go to `sink` (none: they stay there).
    void SetReportSink(devices::StatusReportSink sink) { m_targets.reports = std::move(sink); }

    // One sweep of each device; false when any failed.
    bool SweepAll(const platform::CSerialOpener &opener, const std::vector<unsigned> &ports)
    {
        // The "&& ok" comes after the call so that every port is swept even after one has failed.
        bool ok = true;
        for (const unsigned port : ports)
            ok = Report(devices::SweepPort(opener, modem::Pacing::Fast(), port, m_targets),
                        platform::CComPortMap::PortName(port)) && ok;
        return ok;
    }

    // Until the process is ended: a sweep at once, then at every
    // announcement and every few minutes, one thread per device.
    void Watch(const platform::CSerialOpener &opener, const std::vector<unsigned> &ports)
    {
        // The interval is read from the stored settings, which RunInbox has already updated from
        // --every: 5 minutes gives 300000 ms.
        const int everyMs = m_inbox.ReadSettings().sweepEveryMinutes * 60 * 1000;
        std::vector<std::thread> threads;
        for (const unsigned port : ports)
            threads.emplace_back([this, &opener, port, everyMs] { WatchDevice(opener, port, everyMs); });
        for (std::thread &thread : threads)
            thread.join();
    }

private:
    void WatchDevice(const platform::CSerialOpener &opener, unsigned port, int everyMs)
    {
        const QString device = platform::CComPortMap::PortName(port);
        for (;;) {
            // A new channel is made on each outer round, so a failed or lost device is opened
            // afresh.
            modem::CSMSSerialPort channel(&opener, modem::Pacing::Fast());
            try {
                channel.Open(unsigned(channel.GetPacing().quietTimeMs), port);
                modem::ReadyModemOrRaise(channel);
                QString why;
                // A device that will not announce messages is still watched; it is then swept only
                // when the wait below times out.
                if (!modem::AnnounceStoredMessages(channel, &why))
                    Report({}, device, QStringLiteral("it will not announce new messages (%1); read every few minutes")
                                           .arg(why));
                for (;;) {
                    const devices::SweepOutcome outcome = devices::SweepStorage(channel, device, m_targets);
                    Report(outcome, device);
                    if (!outcome.read)
                        break; // reopened below: the line may have been lost
                    // An announcement that came while the sweep talked was taken
                    // out of its answers: after a sweep that found something, look again.
                    if (outcome.listed > outcome.left)
                        continue;
                    // The result does not matter: an announcement and a timeout both lead to the
                    // next sweep.
                    HeardAnnouncement(channel, everyMs);
                }
            } catch (const modem::CSMSException &error) {
                // A modem error is reported and the channel is dropped; after the pause, the loop
                // opens the port again.
                Report({}, device, modem::ErrorTextOf(error));
            }
            std::this_thread::sleep_for(std::chrono::seconds(5)); // a device that went away: try again later
        }
    }

    // With an error text, it prints only that error and returns false, whatever the outcome holds.
    // Otherwise the summary goes to stdout or stderr according to outcome.ok. The lock keeps lines
    // from different device threads from mixing.
    bool Report(const devices::SweepOutcome &outcome, const QString &device, const QString &error = {})
    {
        std::lock_guard lock(m_print);
        if (!error.isEmpty()) {
            Print(stderr, QStringLiteral("velmo-cli: %1: %2\n").arg(device, error));
            return false;
        }
        Print(outcome.ok ? stdout : stderr, devices::SweepSummary(device, outcome) + QLatin1Char('\n'));
        return outcome.ok;
    }

    const settings::CAppPaths &m_paths;
    records::CInboxStore &m_inbox;
    storage::CStoreLocks m_locks;
    records::CExclusionStore m_exclusions;
    devices::SweepTargets m_targets;
    std::mutex m_print;
    // Shared by every device's sweep through m_targets.judging.
    std::mutex m_judging;
};

int ListOrExport(records::CInboxStore &inbox, const QString &output)
{
    QString error;
    const std::vector<qint64> ids = inbox.MessageIds({}, &error);
    if (!error.isEmpty())
        return Fail(error);
    const QDateTime now = QDateTime::currentDateTime();
    if (!output.isEmpty()) {
        // An export of an empty inbox prints the empty-inbox text and succeeds without writing any
        // file.
        if (ids.empty()) {
            Print(stdout, QString::fromLatin1(records::kInboxEmptyText) + QLatin1Char('\n'));
            return kExitOk;
        }
        const records::InboxExportResult result =
            records::ExportInbox(output, *storage::StoreExportFormatOf(output), inbox, ids, now);
        if (!result.ok)
            return Fail(result.error);
        Print(stdout, QStringLiteral("%1\n%2 (%3 messages)\n")
                          .arg(QString::fromLatin1(records::kInboxExportedText), QFileInfo(output).absoluteFilePath())
                          .arg(result.rows));
        return kExitOk;
    }
    const int incompleteAfter = inbox.ReadSettings().incompleteAfterMinutes;
    // Oldest first, as a log reads.
    for (auto it = ids.rbegin(); it != ids.rend(); it += std::min<std::ptrdiff_t>(4096, ids.rend() - it)) {
        const std::vector<qint64> page(it, it + std::min<std::ptrdiff_t>(4096, ids.rend() - it));
        for (const records::InboxMessage &message : inbox.Load(page, &error)) {
            // Every cell is escaped so that tabs and newlines inside a message cannot break the
            // columns or lines.
            QStringList cells = records::InboxRowCells(message, now, incompleteAfter);
            for (QString &cell : cells)
                cell = OneLine(cell);
            Print(stdout, cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
        }
    }
    return kExitOk;
}

// The opt-out log: when, the number as it came, the change, the message's
// sent time and device.
int ListOptOuts(records::CInboxStore &inbox)
{
    QString error;
    // Each record prints as one tab-separated line, with its time as "yyyy-MM-dd HH:mm:ss".
    const std::vector<records::OptOutRecord> log = inbox.OptOutLog(&error);
    if (!error.isEmpty())
        return Fail(error);
    for (const records::OptOutRecord &record : log)
        Print(stdout, QStringLiteral("%1\t%2\t%3\t%4\n")
                          .arg(record.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), record.number,
                               records::OptOutChangeText(record.change), record.device));
    return kExitOk;
}

} // namespace

QString InboxUsage()
{
    return QStringLiteral(
        "  velmo-cli inbox [--devices COM7,...] [--watch] [--export OUT.txt|OUT.html|OUT.xls|OUT.xlsx]\n"
        "                  [--opt-outs] [--country CODE] [--opt-out-words WORD,...]\n"
        "                  [--incomplete-after MINUTES] [--every MINUTES]\n"
        "      reads the messages stored on the devices into the inbox, deleting each from its device once\n"
        "      kept, then lists the inbox (sender, time sent, device, message, status; one message a line,\n"
        "      tab-separated) or exports it; replies that are opt-out words put their senders in the\n"
        "      exclusion list \"Opted out\" (START takes them out). --watch goes on reading whenever a device\n"
        "      announces a message, and every --every minutes (5), until ended. --opt-outs lists the\n"
        "      opt-out log instead (when, number, change, device). --country (the calling code that joins\n"
        "      national and international forms of a number), --opt-out-words, --incomplete-after (when a\n"
        "      message still missing parts is shown as incomplete; 60) and --every change the inbox's\n"
        "      settings for this and later runs\n");
}

int RunInbox(const QStringList &args)
{
    QString why;
    const std::optional<InboxArgs> parsed = Parse(args, &why);
    if (!parsed)
        return UsageError(why);
    // The paths come from the executable's location, and the data folder must exist before the
    // inbox store is opened.
    const settings::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    if (!app::EnsureDataFolder(paths, &why))
        return Fail(why);
    const std::unique_ptr<records::CInboxStore> inbox = records::CInboxStore::Open(paths.InboxStore(), &why);
    if (!inbox)
        return Fail(why);
    // The stored settings are read and only the given fields are changed, so options that were not
    // given keep their stored values.
    if (parsed->country || parsed->words || parsed->incompleteAfter || parsed->every) {
        records::InboxSettings settings = inbox->ReadSettings();
        if (parsed->country)
            settings.countryCode = *parsed->country;
        if (parsed->words)
            settings.optOutWords = *parsed->words;
        if (parsed->incompleteAfter)
            settings.incompleteAfterMinutes = *parsed->incompleteAfter;
        if (parsed->every)
            settings.sweepEveryMinutes = *parsed->every;
        if (!inbox->WriteSettings(settings, &why))
            return Fail(why);
    }

    platform::CComPortMap map = platform::CComPortMap::FromEnvironment(&why);
    std::vector<unsigned> ports;
    for (const QString &name : parsed->devices) {
        // The first name that does not resolve stops the run with a usage error before any device
        // is opened.
        const auto port = ResolvePortArgument(name, map);
        if (!port)
            return UsageError(QStringLiteral("\"%1\" is not a port (use COM7 or a device path).").arg(name));
        ports.push_back(*port);
    }
    const platform::CPosixSerialOpener opener(map);
    CInboxRun run(paths, *inbox);
    // Reports found on the devices update the jobs of this computer's job store.
    std::unique_ptr<sending::CSqliteJobStore> jobs = sending::CSqliteJobStore::Open(paths.JobStore(), &why);
    if (jobs)
        run.SetReportSink(sending::StoreReportSink(*jobs));
    // Watch returns only if every device thread ends, so the listing is never reached in watch
    // mode.
    if (parsed->watch) {
        run.Watch(opener, ports);
        return kExitOk;
    }
    const bool swept = run.SweepAll(opener, ports);
    // The inbox is listed even when a sweep failed, so whatever was read still shows.
    const int listed = parsed->optOuts ? ListOptOuts(*inbox) : ListOrExport(*inbox, parsed->output);
    // A listing failure wins; otherwise a failed sweep gives kExitFailed, and both succeeding
    // gives kExitOk.
    return listed != kExitOk ? listed : swept ? kExitOk : kExitFailed;
}

} // namespace velmo::cli
