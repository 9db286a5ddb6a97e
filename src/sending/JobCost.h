#pragma once
// The message parts a whole job takes, for the sending window's summary:
// networks charge per part, not per row.

#include "messages/RecipientList.h"
#include "sending/SendJob.h"

#include <atomic>
#include <optional>

namespace velmo::sending {

// True when every device the job runs on sends in text mode; a job with any
// PDU-mode device is costed as PDU mode, where long texts are concatenated.
bool JobInTextMode(const SendJobSetup &setup);

struct JobCost {
    qint64 parts = 0;   // of the rows that can go out
    qint64 tooLong = 0; // rows whose message needs more parts than one message may take: refused whole
};

// Each row costed as the senders plan it (its number as the senders receive
// it); nothing when `stop` was raised before the end.
std::optional<JobCost> CostOfJob(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                                 const std::atomic<bool> *stop = nullptr);

// CostOfJob's parts; -1 when `stop` was raised before the end.
qint64 TotalParts(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                  const std::atomic<bool> *stop = nullptr);

// ", 2 messages too long to send (more than 255 parts)"; empty when none is.
QString TooLongText(const JobCost &cost);

} // namespace velmo::sending
