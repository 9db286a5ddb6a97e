/*
 * Imports a list of numbers from a text file or from workbook columns and writes the list back out
 * as a workbook. RunImport checks the arguments with Parse and builds a recipient list whose
 * duplicate handling follows --skip-duplicates. It fills that list through ReadListFile and writes
 * the list's snapshot in the format the --export suffix names. ReadListFile picks ReadText or
 * ReadWorkbook by the input's suffix, and both feed their batches into one CNumberInserter. Every
 * failure comes back as text for the user, and only the workbook-options text is turned into a
 * usage error instead of a plain failure.
 */
#include "cli/CliImport.h"
#include "cli/CliOutput.h"

#include "settings/MainOptions.h"
#include "messages/NumberImport.h"
#include "messages/RecipientList.h"
#include "messages/WorkbookImport.h"
#include "records/ListExport.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace velmo::cli {
namespace {

// Prints the reason and the whole usage to stderr and returns kExitUsage, so callers can return
// its result directly.
int UsageError(const QString &why)
{
    Print(stderr, QStringLiteral("velmo-cli import: %1\nusage:\n%2").arg(why, ImportUsage()));
    return kExitUsage;
}

// ReadListFile takes these arguments through their ListSource base, so the two extra fields stay
// with the command and never reach the readers.
struct ImportArgs : ListSource {
    bool skipDuplicates = false;
    QString output;
};

// "2" or "1,3": positive column numbers.
std::optional<QList<int>> ParseColumns(const QString &text)
{
    // Every comma-separated piece must trim to an integer of 1 or more, and one bad piece refuses
    // the whole text. For example, "1, 3" gives {1, 3}, while "1,,3" and "0" give nullopt;
    // repeated numbers are kept.
    QList<int> columns;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int column = part.trimmed().toInt(&ok);
        if (!ok || column < 1)
            return std::nullopt;
        columns << column;
    }
    return columns;
}

// The parsed arguments, or the reason they are wrong.
std::optional<ImportArgs> Parse(const QStringList &args, QString *why)
{
    ImportArgs parsed;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An option with a value that comes last fails this test and falls through to the "--"
        // branch, which reports it as unknown or missing its value.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--skip-duplicates")) {
            parsed.skipDuplicates = true;
        } else if (arg == QLatin1String("--sheet") && hasValue) {
            parsed.sheet = args[++i];
        } else if (arg == QLatin1String("--columns") && hasValue) {
            const auto columns = ParseColumns(args[++i]);
            if (!columns) {
                *why = QStringLiteral("--columns takes column numbers from 1, separated by commas.");
                return std::nullopt;
            }
            parsed.columns = *columns;
            // Parse still fills in column 1 later, so this flag is how ReadListFile tells an
            // explicit --columns from that default when it refuses workbook options for a text
            // file.
            parsed.columnsGiven = true;
        } else if (arg == QLatin1String("--message-column") && hasValue) {
            const auto column = ParseColumns(args[++i]);
            // This reuses the column parser but demands exactly one entry, so "2,3" is refused
            // here.
            if (!column || column->size() != 1) {
                *why = QStringLiteral("--message-column takes one column number from 1.");
                return std::nullopt;
            }
            parsed.messageColumn = column->first();
        } else if (arg == QLatin1String("--message") && hasValue) {
            parsed.message = args[++i];
        } else if (arg == QLatin1String("--export") && hasValue) {
            parsed.output = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("unknown option or missing value: %1").arg(arg);
            return std::nullopt;
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 1) {
        *why = QStringLiteral("give exactly one input file.");
        return std::nullopt;
    }
    parsed.file = positional.first();
    // The export is required, and ExportFormatOf decides from the name whether its suffix is one
    // the list export can write.
    if (parsed.output.isEmpty() || !records::ExportFormatOf(parsed.output)) {
        *why = QStringLiteral("--export needs an output file ending in .xls or .xlsx.");
        return std::nullopt;
    }
    // With a message column, the first --columns entry is the number column, so a second entry or
    // a fixed --message text would both be ambiguous.
    if (parsed.messageColumn) {
        if (parsed.columns.size() > 1) {
            *why = QStringLiteral("with --message-column, --columns names the one number column.");
            return std::nullopt;
        }
        if (parsed.message) {
            *why = QStringLiteral("--message and --message-column exclude each other.");
            return std::nullopt;
        }
    }
    // The default comes after the checks above, so "--message-column 2" on its own reads numbers
    // from column 1 and messages from column 2.
    if (parsed.columns.isEmpty())
        parsed.columns = {1};
    return parsed;
}

// Reads the text file into the list; an error text, or empty.
QString ReadText(const ListSource &args, messages::CNumberInserter &inserter)
{
    // With the refused pieces, so an unreadable one is told from a duplicate.
    const messages::NumberFileResult result = messages::ReadNumberFileLines(
        args.file, [&inserter](const QStringList &batch, const QList<qint64> &lines) {
            // Each batch goes in with the file line numbers of its pieces, and the callback always
            // returns true.
            inserter.Add(batch, lines);
            return true;
        });
    // Any status other than Read is reported with the reader's own error text.
    return result.status == messages::NumberFileStatus::Read ? QString() : result.error;
}

// The window's message, then what the reader found, for whoever reads the log.
QString WithDetail(const QString &error, const QString &detail)
{
    // The newline is added only when the reader gave detail, so an error without detail stays a
    // single line.
    return detail.isEmpty() ? error : error + QLatin1Char('\n') + detail;
}

// Reads the workbook into the list; an error text, or empty.
QString ReadWorkbook(const ListSource &args, messages::CNumberInserter &inserter)
{
    // The sheet names are read before any rows, so an unknown --sheet can be answered with the
    // list of sheets that do exist.
    const messages::SheetOutline outline = messages::ReadSheetNames(args.file);
    if (!outline.error.isEmpty())
        return WithDetail(outline.error, outline.detail);
    int sheet = 0;
    if (!args.sheet.isEmpty()) {
        // Names are matched exactly through indexOf; without --sheet, index 0 (the first sheet) is
        // read.
        sheet = int(outline.sheets.indexOf(args.sheet));
        if (sheet < 0)
            return QStringLiteral("%1 (no sheet \"%2\"; the sheets are: %3)")
                .arg(QString::fromLatin1(messages::kSheetFailedText), args.sheet,
                     outline.sheets.join(QStringLiteral(", ")));
    }
    messages::WorkbookReadResult result;
    if (args.messageColumn) {
        // The 1-based options become 0-based indices: "--columns 2 --message-column 4" reads
        // numbers from index 1 and messages from index 3.
        result = messages::ReadNumbersAndMessages(args.file, sheet, args.columns.first() - 1, *args.messageColumn - 1,
                                                  [&inserter](const QList<messages::RecipientRow> &batch) {
                                                      inserter.AddRows(batch);
                                                      return true;
                                                  });
    } else {
        // Without a message column, each given column becomes 0-based, and only the Number of each
        // row reaches the inserter.
        QList<int> columns;
        for (const int column : args.columns)
            columns << column - 1;
        result = messages::ReadWorkbookNumbers(args.file, sheet, columns,
                                               [&inserter](const QList<messages::RecipientRow> &batch) {
                                                   QStringList numbers;
                                                   numbers.reserve(batch.size());
                                                   for (const messages::RecipientRow &row : batch)
                                                       numbers << row.Number;
                                                   inserter.Add(numbers);
                                                   return true;
                                               });
    }
    return result.status == messages::WorkbookReadStatus::Read ? QString() : WithDetail(result.error, result.detail);
}

// RunImport compares a returned error against this same text to decide that it is a usage error,
// so both places must keep using this constant.
const char *const kWorkbookOptionsText = "--sheet, --columns and --message-column are for workbooks.";

} // namespace

QString ReadListFile(const ListSource &source, messages::CRecipientList &list)
{
    const QFileInfo input(source.file);
    if (!input.exists())
        return QString::fromLatin1("File does not exist on selected location.");
    // The suffix is lowercased, so "LIST.XLSX" counts as a workbook.
    const QString suffix = input.suffix().toLower();
    const bool text = suffix == QLatin1String("txt");
    const bool workbook = suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx");
    if (!text && !workbook)
        return QStringLiteral("Please select a valid file.");
    // A text file has no sheets or columns, so any workbook-only option is refused before anything
    // is read.
    if (text && (!source.sheet.isEmpty() || source.messageColumn || source.columnsGiven))
        return QString::fromLatin1(kWorkbookOptionsText);
    // A copy is taken so the caller's source is left as given; ReadWorkbook calls columns.first(),
    // which needs at least one column.
    ListSource effective = source;
    if (effective.columns.isEmpty())
        effective.columns = {1};
    // Rows get the fixed --message text, or an empty one when none was given.
    messages::CNumberInserter inserter(list, source.message.value_or(QString()), 0);
    const QString error = text ? ReadText(effective, inserter) : ReadWorkbook(effective, inserter);
    if (!error.isEmpty())
        return error;
    // The damaged-file alarm only when something was unreadable; rows that
    // were all duplicates say so.
    if (list.RowCount() == 0)
        return messages::NothingAddedText(inserter.Counts());
    return QString();
}

QString ImportUsage()
{
    return QStringLiteral(
        "  velmo-cli import FILE [--sheet NAME] [--columns N[,M...]] [--message-column M] [--message TEXT]\n"
        "                   [--skip-duplicates] --export OUT.xls|OUT.xlsx\n"
        "      reads numbers from a text file or from workbook columns (1-based, default 1) as the\n"
        "      windows do and writes them as the list export does; --message gives every row its text,\n"
        "      --message-column takes each row's own message (at most 50,000 rows, as the wizard)\n");
}

int RunImport(const QStringList &arguments)
{
    QString why;
    const std::optional<ImportArgs> args = Parse(arguments, &why);
    if (!args)
        return UsageError(why);

    // The duplicate choice reaches the list only through these options, before any row is added.
    settings::CMainOptions options;
    options.SkipDuplicates = args->skipDuplicates;
    messages::CRecipientList list(options);
    const QString error = ReadListFile(*args, list);
    if (!error.isEmpty())
        return error == QLatin1String(kWorkbookOptionsText) ? UsageError(error) : Fail(error);

    // Parse already refused any output whose format ExportFormatOf could not tell, so this
    // optional holds a value here.
    const records::ExportFormat format = *records::ExportFormatOf(args->output);
    const workbook::WriteResult written = records::WriteRecipientRows(args->output, format, list.Snapshot());
    if (!written.ok)
        return Fail(written.error);
    // The count printed is the list's rows after duplicates and refused pieces were handled, not
    // the number of lines in the file.
    Print(stdout, QStringLiteral("Imported %1 rows; wrote %2\n").arg(list.RowCount()).arg(args->output));
    return kExitOk;
}

} // namespace velmo::cli
