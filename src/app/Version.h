#pragma once
// The program's version, as the build set it (the project version).

#include <QString>

namespace velmo::app {

QString VersionText();

} // namespace velmo::app
