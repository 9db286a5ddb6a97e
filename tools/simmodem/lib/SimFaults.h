#pragma once
// Ways to make the simulated modem misbehave, so the program's handling of
// bad modems can be tested. All off by default. Prefixes are compared
// case-insensitively with the command line as received (e.g. "AT+CGMI"); in a
// line of commands chained with ';' each command counts as "AT<command>" too.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velmo::sim {

struct SimFaults {
    bool silent = false;                       // answer nothing at all, not even the echo
    QStringList silentCommands;                // prefixes answered with nothing (the echo still comes)
    QMap<QString, QString> errorCommands;      // prefix -> the final line given instead of the answer,
                                               // e.g. "ERROR" or "+CME ERROR: 10"; the command is not run
    int chunkBytes = 0;                        // > 0: each response goes out in chunks of this many bytes ...
    int chunkGapMs = 0;                        // ... with this pause between chunks
    bool nulBytes = false;                     // a NUL byte before the final result line of each response
    QByteArray garbage;                        // bytes sent before each response
    int latencyMs = 0;                         // wait before every response
    QMap<QString, int> commandLatencyMs;       // prefix -> extra wait before that command's response

    // Message submission. Bodies are counted from 1, every AT+CMGS body ended
    // with Ctrl-Z whatever became of it. The first of these that applies
    // replaces "+CMGS: <mr>" and OK; the message is then refused.
    bool noFinalAnswer = false;                // nothing at all after a body
    QMap<int, QString> errorForMessage;        // Nth body -> final line, e.g. "+CMS ERROR: 330" or "ERROR"
    QMap<QString, QString> errorForNumber;     // destination as decoded ("+4477...") -> final line
    QString errorAlways;                       // every body gets this final line
    int submitLatencyMs = 0;                   // extra wait before the answer to a body (the verdict delay)
    bool noPrompt = false;                     // AT+CMGS gets no "> "; the body is read all the same
    QByteArray afterPrompt;                    // bytes sent with the prompt, after it, e.g. "\r\nOK\r\n"
    bool bodyBeforePromptLost = false;         // what comes before the prompt went out (a body written
                                               // without waiting for it) is thrown away, as modems that
                                               // empty their input when a body starts do
    QMap<QString, int> repeatFinalAfterMs;     // prefix -> the final result of its answer comes once more,
                                               // this long after the answer: every later answer seems
                                               // one command late to a program that stops at the first

    // A modem that goes wrong part-way, once it has taken this many bodies (> 0):
    int stallAfterMessages = 0;                // it falls silent: no echo, no answer to anything from then on
    int vanishAfterMessages = 0;               // its line goes away at the next byte the program writes
    bool failBeforeVerdict = false;            // either one comes right after that body, before its verdict:
                                               // the message may have gone out, nobody says so

    // Unsolicited output.
    bool urcBeforeEveryAnswer = false;         // an unsolicited line before every answer: between a command's
                                               // echo and its answer, before the prompt, before a verdict
    int chattyEveryMs = 0;                     // > 0: a port that never stops talking: a line this often,
                                               // and no answer to anything
    QByteArray chattyLine;                     // what it says each time, without the line end; empty: a
                                               // "$GPGGA" sentence with a counting time
};

// Whether `line` falls under `prefix` as described above.
bool FaultPrefixMatches(const QString &prefix, const QString &line);

} // namespace velmo::sim
