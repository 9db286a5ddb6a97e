#pragma once
// The local date and time, for threads that stamp what they do.

#include <QDateTime>

namespace velmo::platform {

// The current local date and time, looked up one thread at a time. Each
// lookup makes the C library read the time-zone settings again under a lock
// of its own that ThreadSanitizer cannot see; taking ours around it leaves the
// threaded tests' reports to real races. It costs one lock per message.
QDateTime LocalNow();

} // namespace velmo::platform
