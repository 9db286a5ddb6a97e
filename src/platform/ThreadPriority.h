#pragma once
// Background work yields the processor to the window: a send job's threads
// mostly wait for their modems, but their scans of a long list would
// otherwise compete with the window thread on a small machine.

namespace velmo::platform {

// Lowers the calling thread's scheduling priority a little (Linux: a nice
// value of 5 for this thread only). Does nothing where that is not possible.
void LowerThisThreadPriority();

} // namespace velmo::platform
