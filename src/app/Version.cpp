/*
 * Returns the VELMO_VERSION text defined by the build.
 */
#include "app/Version.h"

namespace velmo::app {

QString VersionText()
{
    return QStringLiteral(VELMO_VERSION);
}

} // namespace velmo::app
