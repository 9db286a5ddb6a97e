#pragma once
// velmo-cli templates / exclusion: the templates store and the exclusion
// lists of the data folder ($VELMO_HOME as the program finds it), listed or
// exported through the code the windows use.

#include <QStringList>

namespace velmo::cli {

QString StoresUsage();

// Exit status: 0 done, 1 a store could not be read or the file not written,
// 2 wrong arguments (after printing the usage).
int RunTemplates(const QStringList &args);
int RunExclusion(const QStringList &args);

} // namespace velmo::cli
