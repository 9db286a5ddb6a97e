#pragma once
// A bounded wait on a condition variable. Under ThreadSanitizer the wait is
// measured on the system clock: libstdc++ waits on the steady clock through
// pthread_cond_clockwait, which this compiler's ThreadSanitizer does not
// intercept, so it loses track of the mutex taken again after the wait and
// reports races between accesses that the mutex does order.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmo::sending {

template <class Predicate>
bool TimedWait(std::condition_variable &condition, std::unique_lock<std::mutex> &lock,
               std::chrono::milliseconds timeout, Predicate predicate)
{
#if defined(__SANITIZE_THREAD__)
    return condition.wait_until(lock, std::chrono::system_clock::now() + timeout, predicate);
#else
    return condition.wait_for(lock, timeout, predicate);
#endif
}

} // namespace velmo::sending
