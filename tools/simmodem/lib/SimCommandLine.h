#pragma once
// Splitting one received command line into its commands, and reading their
// parameters. "AT+CMEE=1;+CMGF=0" is two extended commands; "ATE0V1" is two
// basic ones.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmo::sim {

enum class SimCommandForm {
    Exec, // AT+X, ATE0
    Read, // AT+X?
    Test, // AT+X=?
    Set,  // AT+X=<args>
};

struct SimArg {
    QString text;         // without the quotes
    bool quoted = false;
    bool present = false; // false for an omitted parameter ("AT+X=,1")
};

struct SimCommand {
    QString name;      // upper case: "+CMGF", "E", "&F", "S0", "D"
    SimCommandForm form = SimCommandForm::Exec;
    QString raw;       // as received, without the line's "AT": "+CMGF=1", "E0"
    QString rawArgs;   // after '=' (Set), the digits of a basic command, a dial string
    QList<SimArg> args;// rawArgs split at commas outside quotes
    bool argsWellFormed = true; // false for unbalanced or stray quotes

    const SimArg &Arg(qsizetype index) const;
};

// Splits the text after "AT" into commands. Spaces outside quotes are
// ignored. False when the text holds something that is no command.
bool ParseCommandBody(const QString &body, std::vector<SimCommand> &commands);

// Splits at `separator` where it is not inside double quotes.
QStringList SplitOutsideQuotes(const QString &text, QChar separator);

// Parameter readers: false when the parameter is malformed or out of range.
// An omitted parameter gives `fallback` when one is allowed (>= 0 / non-null).
bool IntArg(const SimArg &arg, int min, int max, int &value, int fallback = -1);
bool StringArg(const SimArg &arg, QString &value);

} // namespace velmo::sim
