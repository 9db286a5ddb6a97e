/*
 * Returns the local date and time, with one static mutex serializing callers.
 */
#include "platform/LocalTime.h"

#include <mutex>

namespace velmo::platform {

QDateTime LocalNow()
{
    static std::mutex lookup;
    std::lock_guard lock(lookup);
    return QDateTime::currentDateTime();
}

} // namespace velmo::platform
