/*
 * Implements the templates and exclusion commands. Both share a lenient parser that gathers
 * positional words and one --export value; each command then checks its own argument rules. Each
 * resolves the app paths, reads its store under a CStoreLocks, and either prints to stdout or
 * passes the data to the matching export function. Argument problems go through UsageError
 * together with the usage text, while read and export failures go through Fail with the reason
 * those calls filled in.
 */
#include "cli/CliStores.h"
#include "cli/CliOutput.h"

#include "app/AppState.h"
#include "messages/TemplateExport.h"
#include "messages/TemplateStore.h"
#include "records/ExclusionExport.h"
#include "records/ExclusionLists.h"
#include "storage/LineBreakEscape.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace velmo::cli {
namespace {

// The command name prefixes the message, so both commands can share this helper.
int UsageError(const QString &command, const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli %1: %2\nusage:\n%3").arg(command, why, StoresUsage()));
    return kExitUsage;
}

struct StoreArgs {
    QStringList positional;
    QString output;
};

// --export takes the next word only when one exists. A trailing --export therefore falls into the
// "--" branch and is reported as an unknown option or missing value. A repeated --export keeps the
// last file. Any word not starting with "--", a single-dash word included, becomes positional.
std::optional<StoreArgs> Parse(const QStringList &args, QString *why)
{
    StoreArgs parsed;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--export") && i + 1 < args.size()) {
            parsed.output = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("unknown option or missing value: %1").arg(args[i]);
            return std::nullopt;
        } else {
            parsed.positional << args[i];
        }
    }
    return parsed;
}

settings::CAppPaths Paths()
{
    return app::ResolveAppPaths(QCoreApplication::applicationFilePath());
}

// Prints the confirmation and the path as given on the command line, without making it absolute,
// then returns kExitOk.
int Exported(const char *text, const QString &path)
{
    Print(stdout, QStringLiteral("%1 %2\n").arg(QString::fromLatin1(text), path));
    return kExitOk;
}

} // namespace

QString StoresUsage()
{
    return QStringLiteral(
        "  velmo-cli templates [--export OUT.xls|OUT.xlsx|OUT.txt|OUT.html]\n"
        "      lists the templates, newest first, one a line (a line break inside shows as |AP*|DX/),\n"
        "      or exports them as the templates window does\n"
        "  velmo-cli exclusion [NAME] [--export OUT.xls|OUT.xlsx|OUT.txt]\n"
        "      lists the exclusion lists (\"* \" marks the lists in force), or the numbers of list NAME;\n"
        "      with --export writes NAME's numbers as the exclusion list wizard does\n");
}

int RunTemplates(const QStringList &args)
{
    QString why;
    const auto parsed = Parse(args, &why);
    if (!parsed)
        return UsageError(QStringLiteral("templates"), why);
    if (!parsed->positional.isEmpty())
        return UsageError(QStringLiteral("templates"), QStringLiteral("takes no file or name."));
    std::optional<storage::StoreExportFormat> format;
    // format is set only when --export was given. An unrecognised extension leaves it empty and is
    // refused, while an empty format further down means list.
    if (!parsed->output.isEmpty() && !(format = storage::StoreExportFormatOf(parsed->output)))
        return UsageError(QStringLiteral("templates"),
                          QStringLiteral("--export needs a file ending in .xls, .xlsx, .txt or .html."));

    const settings::CAppPaths paths = Paths();
    storage::CStoreLocks locks;
    const messages::TemplateLoad load = messages::LoadTemplates(locks, paths.TemplatesStore());
    if (!load.ok)
        return Fail(load.error);
    // Over-long lines are only reported on stderr; the remaining templates are still listed or
    // exported.
    if (load.droppedLines > 0)
        Print(stderr, QStringLiteral("velmo-cli: %1 line(s) of %2 are too long to be templates and were left out.\n")
                          .arg(load.droppedLines)
                          .arg(paths.TemplatesStore()));
    if (!format) {
        // Escaping line breaks keeps each template on one output line.
        for (const QString &text : load.templates)
            Print(stdout, storage::EscapeLineBreaks(text) + QLatin1Char('\n'));
        return kExitOk;
    }
    if (!messages::ExportTemplates(parsed->output, *format, load.templates, &why))
        return Fail(why);
    return Exported(messages::kTemplatesExportedText, parsed->output);
}

int RunExclusion(const QStringList &args)
{
    QString why;
    const auto parsed = Parse(args, &why);
    if (!parsed)
        return UsageError(QStringLiteral("exclusion"), why);
    if (parsed->positional.size() > 1)
        return UsageError(QStringLiteral("exclusion"), QStringLiteral("give at most one list name."));
    std::optional<storage::StoreExportFormat> format;
    if (!parsed->output.isEmpty()) {
        format = storage::StoreExportFormatOf(parsed->output);
        // StoreExportFormatOf accepts .html, but exclusion lists refuse it.
        if (!format || *format == storage::StoreExportFormat::Html)
            return UsageError(QStringLiteral("exclusion"),
                              QStringLiteral("--export needs a file ending in .xls, .xlsx or .txt."));
        // These argument checks run before any store is read, so a bad call fails without touching
        // the store.
        if (parsed->positional.isEmpty())
            return UsageError(QStringLiteral("exclusion"), QStringLiteral("--export needs the NAME of a list."));
    }

    const settings::CAppPaths paths = Paths();
    storage::CStoreLocks locks;
    const records::CExclusionStore store(paths, locks);
    QStringList available;
    // The available names are read first, because listing needs them and a named list must be one
    // of them.
    if (!store.ReadAvailable(&available, &why))
        return Fail(why);
    if (parsed->positional.isEmpty()) {
        QStringList inForce;
        if (!store.ReadInForce(&inForce, &why))
            return Fail(why);
        // The "* " and two-space prefixes keep the names aligned in one column.
        for (const QString &name : available)
            Print(stdout, (inForce.contains(name) ? QStringLiteral("* ") : QStringLiteral("  ")) + name
                              + QLatin1Char('\n'));
        return kExitOk;
    }
    const QString name = parsed->positional.first();
    // The name must equal an available list name exactly; QStringList::contains compares
    // case-sensitively by default.
    if (!available.contains(name))
        return Fail(QStringLiteral("there is no exclusion list named \"%1\".").arg(name));
    QStringList numbers;
    if (!store.ReadNumbers(name, &numbers, &why))
        return Fail(why);
    // Without --export, the numbers of the list print one per line.
    if (!format) {
        for (const QString &number : numbers)
            Print(stdout, number + QLatin1Char('\n'));
        return kExitOk;
    }
    if (!records::ExportExclusionNumbers(parsed->output, *format, numbers, &why))
        return Fail(why);
    return Exported(records::kExclusionExportedText, parsed->output);
}

} // namespace velmo::cli
