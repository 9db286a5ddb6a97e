#pragma once
// velmo-cli send-list: a whole send job without windows, on the same engine
// as the sending window.

#include <QStringList>

namespace velmo::cli {

QString SendListUsage();

// Runs `velmo-cli send-list` with the arguments after "send-list". Returns 0
// when every row was sent, 1 otherwise (or when nothing could start), 2 for
// wrong arguments.
int RunSendList(const QStringList &args);

} // namespace velmo::cli
