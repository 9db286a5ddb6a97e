// A job's threads step back for the window: the change is the calling
// thread's alone, and never raises a priority someone lowered further.

#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int NiceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, LowersOnlyTheCallingThread)
{
    const int before = NiceOfThisThread();
    int inside = before;
    std::thread worker([&] {
        velmo::platform::LowerThisThreadPriority();
        inside = NiceOfThisThread();
    });
    worker.join();
    EXPECT_EQ(inside, std::max(before, 5));
    EXPECT_EQ(NiceOfThisThread(), before);
}

TEST(ThreadPriority, LeavesALowerPriorityAlone)
{
    int inside = 0;
    std::thread worker([&] {
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
        velmo::platform::LowerThisThreadPriority();
        inside = NiceOfThisThread();
    });
    worker.join();
    EXPECT_EQ(inside, 10);
}

} // namespace
#endif
