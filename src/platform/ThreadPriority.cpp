#include "platform/ThreadPriority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmo::platform {

void LowerThisThreadPriority()
{
#if defined(__linux__)
    // On Linux a nice value belongs to one thread when named by its id.
    const auto thread = id_t(::syscall(SYS_gettid));
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current < 5)
        ::setpriority(PRIO_PROCESS, thread, 5);
#endif
}

} // namespace velmo::platform
