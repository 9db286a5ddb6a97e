#pragma once
// velmo-cli run-due: starts every scheduled job whose time has come, for a
// timer of the system (a systemd user timer, cron) to run.

#include <QStringList>

namespace velmo::cli {

QString RunDueUsage();
// Each due job runs as `send-list --resume ID --stop-outside-hours` with the
// devices given. Returns 0 when no job was due or each ran to its end (or to
// the end of its hours), else the exit bits of send-list over all of them.
int RunDue(const QStringList &args);

} // namespace velmo::cli
