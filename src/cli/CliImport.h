#pragma once
// velmo-cli import: reads a list of numbers as the windows do (text file or
// workbook columns, checked against a recipient list) and writes it out as
// the list export does.

#include <QList>
#include <QStringList>

#include <optional>

namespace velmo::messages {
class CRecipientList;
}

namespace velmo::cli {

// The usage lines of the command.
QString ImportUsage();

// Runs `velmo-cli import` with the arguments after "import". Returns the exit
// status: 0 done, 1 the input could not be read or the output not written,
// 2 wrong arguments (after printing the usage).
int RunImport(const QStringList &args);

// Where a list comes from, as the import command's options name it.
struct ListSource {
    QString file;
    QString sheet;        // empty: the first sheet
    QList<int> columns;   // 1-based; empty: column 1
    bool columnsGiven = false;
    std::optional<int> messageColumn;
    std::optional<QString> message;
};

// Reads `source` into `list` as the windows do. An error text for the user,
// or empty.
QString ReadListFile(const ListSource &source, messages::CRecipientList &list);

} // namespace velmo::cli
