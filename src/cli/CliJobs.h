#pragma once
// velmo-cli jobs: the send jobs the job store holds, and one job row by row.

#include <QStringList>

namespace velmo::cli {

QString JobsUsage();
// `velmo-cli jobs` and `velmo-cli jobs show ID [--status-export OUT]`.
int RunJobs(const QStringList &args);

} // namespace velmo::cli
