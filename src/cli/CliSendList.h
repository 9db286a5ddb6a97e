#pragma once
// velmo-cli send-list: a whole send job without windows, on the same engine
// as the sending window.

#include <QStringList>

namespace velmo::cli {

QString SendListUsage();
QString JoinUsage();

// Runs `velmo-cli send-list` with the arguments after "send-list". Returns 0
// when every row was sent, skipped or excluded; 1 when nothing could start or
// the status export was not written; 2 for wrong arguments; otherwise the sum
// of 4 (failed or partly sent rows), 8 (rows whose sending is unknown), 16
// (rows left unsent: no device was left) and 32 (rows stopped by Ctrl-C).
int RunSendList(const QStringList &args);
// Runs `velmo-cli join ID ...`: this host works shared job ID until it ends
// or is stopped. Its exit status is send-list's, of the whole job.
int RunJoin(const QStringList &args);

} // namespace velmo::cli
