#pragma once
// velmo-cli inbox: reads the devices' stored messages into the inbox, lists
// or exports the inbox, and with --watch goes on reading as messages arrive.

#include <QString>
#include <QStringList>

namespace velmo::cli {

QString InboxUsage();
int RunInbox(const QStringList &args);

} // namespace velmo::cli
