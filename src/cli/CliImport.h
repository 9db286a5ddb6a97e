#pragma once
// velmo-cli import: reads a list of numbers as the windows do (text file or
// workbook columns, checked against a recipient list) and writes it out as
// the list export does.

#include <QStringList>

namespace velmo::cli {

// The usage lines of the command.
QString ImportUsage();

// Runs `velmo-cli import` with the arguments after "import". Returns the exit
// status: 0 done, 1 the input could not be read or the output not written,
// 2 wrong arguments (after printing the usage).
int RunImport(const QStringList &args);

} // namespace velmo::cli
