#pragma once
// The message parts a whole job takes, for the sending window's summary:
// networks charge per part, not per row.

#include "messages/RecipientList.h"
#include "sending/SendJob.h"

#include <atomic>

namespace velmo::sending {

// True when every device the job runs on sends in text mode; a job with any
// PDU-mode device is costed as PDU mode, where long texts are concatenated.
bool JobInTextMode(const SendJobSetup &setup);

// Sum of every row's parts; -1 when `stop` was raised before the end.
qint64 TotalParts(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                  const std::atomic<bool> *stop = nullptr);

} // namespace velmo::sending
