#pragma once
// The program's trace: what a developer or a support request needs to see of
// a modem dialogue, a scan or a job, and never the user's terminal unless
// asked for. Each layer writes qCDebug lines to its own category; every
// category is off by default. They are turned on by `--verbose` (velmo and
// velmo-cli), by VELMO_TRACE ("1" for all, or a list such as
// "modem,sending"), or by Qt's own QT_LOGGING_RULES
// ("velmo.modem.debug=true"). Messages meant for the user never go here.

#include <QLoggingCategory>
#include <QString>

namespace velmo::trace {

Q_DECLARE_LOGGING_CATEGORY(lcApp)      // "velmo.app": start-up and end of the programs
Q_DECLARE_LOGGING_CATEGORY(lcModem)    // "velmo.modem": channels, dialogues, device queries
Q_DECLARE_LOGGING_CATEGORY(lcDevices)  // "velmo.devices": scans, device selection
Q_DECLARE_LOGGING_CATEGORY(lcSending)  // "velmo.sending": the send engine
Q_DECLARE_LOGGING_CATEGORY(lcRecords)  // "velmo.records": the stores
Q_DECLARE_LOGGING_CATEGORY(lcWorkbook) // "velmo.workbook": workbook reading and writing

// The names VELMO_TRACE takes, without the "velmo." prefix.
QStringList CategoryNames();

// The filter rules for a request: `verbose` (the --verbose switch) turns on
// every category; otherwise `variable` (the value of VELMO_TRACE) does: "1",
// "all", "yes" or "true" for all, a comma-separated list of names for those,
// anything else (empty, "0") for none. Empty when nothing is asked for.
QString TraceRules(bool verbose, const QString &variable);

// Applies TraceRules for `verbose` and the environment's VELMO_TRACE, and
// prefixes trace lines with their category. QT_LOGGING_RULES still has the
// last word. Call once, early in main.
void ConfigureTrace(bool verbose);

// A modem's answer on one trace line: CR and LF written as \r and \n, other
// control bytes as \xNN, so every line of the trace starts with its category.
QString OneLine(const QString &text);

// Removes every "--verbose" from `arguments`; true when there was one.
bool TakeVerboseSwitch(QStringList &arguments);

} // namespace velmo::trace
