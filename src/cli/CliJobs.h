#pragma once
// velmo-cli jobs: the send jobs the job store holds, and one job row by row.

#include <QStringList>

namespace velmo::cli {

QString JobsUsage();
// `velmo-cli jobs`, `jobs show ID [--status-export OUT]`, `jobs prune` and
// `jobs stop ID`, each of the local store or the one --job-store names.
int RunJobs(const QStringList &args);

} // namespace velmo::cli
