/*
 * Implements the sent-items command. Parse turns option pairs into SentItemsArgs. RunSentItems
 * then loads the sent items store under a CStoreLocks, warns when the store is damaged and builds
 * a date range from the store's default range and the given bounds. From there it either prints
 * the matching records as tab-separated lines or hands them to ExportSentItems and maps that
 * result to an exit status. A listing exits with kExitOk even when no record matched. Only an
 * export reports the empty cases, with kExitNothing.
 */
#include "cli/CliSentItems.h"

#include "cli/CliOutput.h"
#include "app/DataFolder.h"
#include "records/SentItems.h"
#include "records/SentItemsExport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace velmo::cli {
namespace {

// Exit status of an export with nothing to write: the store is empty, no record has the asked
// outcome, or none falls in the date range.
constexpr int kExitNothing = 3;

// Writes the reason and the whole usage text to stderr, and returns the usage status.
int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli sent-items: %1\nusage:\n%2").arg(why, SentItemsUsage()));
    return kExitUsage;
}

// An invalid from or to date means the bound was not given. An empty output means list instead of
// export.
struct SentItemsArgs {
    records::ExportOutcome outcome = records::ExportOutcome::All;
    QDate from;
    QDate to;
    QString output;
};

// One field of a listed record: line breaks, tabs and backslashes written as
// escapes, so each record stays on one line.
QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The backslash is escaped as well, so a record holding a backslash followed by "n" (printed
    // "\\n") stays distinct from one holding a line break (printed "\n"). For example, "a", tab,
    // "b" prints as the five characters a\tb.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Every option takes a value. The check below runs before the option is recognised, so a lone last
// word, known or not, gets the "needs a value or is unknown" message. A repeated option keeps its
// last value.
std::optional<SentItemsArgs> Parse(const QStringList &args, QString *why)
{
    SentItemsArgs parsed;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (i + 1 >= args.size()) {
            *why = QStringLiteral("\"%1\" needs a value or is unknown.").arg(arg);
            return std::nullopt;
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--status")) {
            const auto outcome = records::OutcomeFromCode(value);
            if (!outcome) {
                *why = QStringLiteral("--status takes ALL, SUC, FAL or UNK.");
                return std::nullopt;
            }
            parsed.outcome = *outcome;
        } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
            const QDate date = records::ParseSentItemDate(value);
            if (!date.isValid()) {
                *why = QStringLiteral("\"%1\" is not a date DD/MM/YYYY.").arg(value);
                return std::nullopt;
            }
            (arg == QLatin1String("--from") ? parsed.from : parsed.to) = date;
        } else if (arg == QLatin1String("--export")) {
            // Only the extension is checked here; the file itself is first touched by the export.
            if (!records::SentItemsFormatOf(value)) {
                *why = QStringLiteral("the export file must end in .txt, .html, .xls or .xlsx.");
                return std::nullopt;
            }
            parsed.output = value;
        } else {
            *why = QStringLiteral("\"%1\" is unknown.").arg(arg);
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace

QString SentItemsUsage()
{
    return QStringLiteral(
        "  velmo-cli sent-items [--status ALL|SUC|FAL|UNK] [--from DD/MM/YYYY] [--to DD/MM/YYYY]\n"
        "                       [--export OUT.txt|OUT.html|OUT.xls|OUT.xlsx]\n"
        "      lists the sent items (date, number, status, message; one record a line, tab-separated)\n"
        "      or exports them as the Sent Items window does; the dates default to the first and the\n"
        "      last record's; exit status 3 when nothing matched (no file is left)\n");
}

int RunSentItems(const QStringList &args)
{
    QString why;
    const std::optional<SentItemsArgs> parsed = Parse(args, &why);
    if (!parsed)
        return UsageError(why);

    const settings::CAppPaths paths = app::ResolveAppPaths(QCoreApplication::applicationFilePath());
    storage::CStoreLocks locks;
    const records::SentItemsLoad load = records::LoadSentItems(locks, paths.SentItemStore());
    // An unreadable store ends the run. A damaged one is only reported, and its readable rows are
    // still used.
    if (!load.error.isEmpty()) {
        Print(stderr, QStringLiteral("velmo-cli: %1\n").arg(load.error));
        return kExitFailed;
    }
    if (load.Damaged())
        Print(stderr, QStringLiteral("velmo-cli: %1\n").arg(records::DamageReport(load, paths.SentItemStore())));

    // Each given bound replaces its own end of the default range, so with only --to the start
    // stays the default one.
    records::SentItemsRange range = records::DefaultRange(load.rows);
    if (parsed->from.isValid())
        range.start = parsed->from;
    if (parsed->to.isValid())
        range.end = parsed->to;
    // A range of a single day passes; only an end strictly before the start is refused.
    if (range.end < range.start) {
        Print(stderr, QString::fromLatin1(records::kEndBeforeStartText) + QLatin1Char('\n'));
        return kExitUsage;
    }

    if (parsed->output.isEmpty()) {
        // A listing shows every record when no date was asked for, also
        // those whose date cannot be read.
        const bool allDates = !parsed->from.isValid() && !parsed->to.isValid();
        for (const records::SentItemRecord &row : load.rows) {
            if (!records::MatchesOutcome(row, parsed->outcome))
                continue;
            const QDate date = records::ParseSentItemDate(row.Date);
            if (!allDates && !(date.isValid() && date >= range.start && date <= range.end))
                continue;
            Print(stdout, OneLine(row.Date) + QLatin1Char('\t') + OneLine(row.Number) + QLatin1Char('\t')
                              + OneLine(row.Status) + QLatin1Char('\t') + OneLine(row.Message) + QLatin1Char('\n'));
        }
        return kExitOk;
    }

    // The "nothing" messages go to stdout and still give exit status 3.
    auto nothing = [](const char *text) {
        Print(stdout, QString::fromLatin1(text) + QLatin1Char('\n'));
        return kExitNothing;
    };
    // The empty store is checked first, then the outcome. An empty date range is known only from
    // ExportSentItems returning NoRecords.
    if (load.rows.isEmpty())
        return nothing(records::kSentItemsEmptyText);
    if (!records::AnyMatchesOutcome(load.rows, parsed->outcome))
        return nothing(records::kNoItemForOptionText);
    // Parse kept the output only when SentItemsFormatOf returned a format, so the optional holds a
    // value here.
    const records::SentItemsFormat format = *records::SentItemsFormatOf(parsed->output);
    const records::SentItemsExportResult result =
        records::ExportSentItems(parsed->output, format, load.rows, parsed->outcome, range);
    switch (result.outcome) {
    case records::SentItemsExportResult::Written:
        Print(stdout, QStringLiteral("%1\n%2 (%3 records)\n")
                          .arg(QString::fromLatin1(records::kSentItemsExportedText),
                               QFileInfo(parsed->output).absoluteFilePath())
                          .arg(result.rows));
        return kExitOk;
    case records::SentItemsExportResult::NoRecords:
        return nothing(records::kNoRecordForDurationText);
    case records::SentItemsExportResult::Failed:
        // A failed write leaves the switch and falls through to the error report below.
        break;
    }
    Print(stderr, QString::fromLatin1(records::kExportWriteErrorText) + QStringLiteral("\n(") + result.error
                      + QStringLiteral(")\n"));
    return kExitFailed;
}

} // namespace velmo::cli
