#pragma once
// velmo-cli sent-items: the sent items store listed or exported, filtered by
// outcome and date exactly as the sent items window filters its export.

#include <QStringList>

namespace velmo::cli {

// The usage lines of the command.
QString SentItemsUsage();

// Runs `velmo-cli sent-items` with the arguments after "sent-items". Returns
// the exit status: 0 listed or exported, 1 the store could not be read or
// the file not written, 2 wrong arguments, 3 nothing to export.
int RunSentItems(const QStringList &args);

} // namespace velmo::cli
