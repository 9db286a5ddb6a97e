#pragma once
// Flags and counters that the sending side shares across threads. Written by
// one side, polled by the others.

#include "modem/PduEncoder.h"

#include <atomic>

namespace velmo::sending {

struct CSendingState {
    // True from the start of a send job until its end; the device tables refuse
    // changes while it is set.
    std::atomic<bool> SendingActive{false};
    // Polled by the modem layer between the parts of a long message.
    std::atomic<bool> StopSendingFlag{false};
    // One step per PDU-mode message, whatever the device; its low 16 bits
    // tie the parts of a long message together.
    modem::CConcatReference ConcatReference;
};

} // namespace velmo::sending
