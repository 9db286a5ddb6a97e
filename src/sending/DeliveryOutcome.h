#pragma once
// What the network said of a row's message, from the delivery reports of its
// parts. Kept with the row in the job store and shown in the sending
// window's "Delivery" column; every decision reads the value, never its text.

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

namespace velmo::sending {

// The values are stored: never renumber them.
enum class DeliveryOutcome : quint8 {
    NotAsked = 0,     // no report was asked for (or the row was not sent)
    Awaiting = 1,     // sent with a report asked for; no final word on every part yet
    Pending = 2,      // a report said the centre is still trying to deliver a part
    Delivered = 3,    // every part reached the phone
    NotDelivered = 4, // some part failed for good
};
constexpr int kDeliveryOutcomeCount = 5;

// The one text of an outcome: "", "Awaiting report", "Pending", "Delivered",
// "Not delivered".
QString DeliveryText(DeliveryOutcome outcome);
// "awaiting report", "pending", ...: the words of `velmo-cli jobs`.
QString DeliveryName(DeliveryOutcome outcome);

// "3 delivered, 1 pending, 0 not delivered, 2 awaiting a report": counts by
// DeliveryOutcome (NotAsked is not counted), the one text of the window and
// velmo-cli.
using DeliveryCounts = std::array<int, kDeliveryOutcomeCount>;
QString DeliveryCountsText(const DeliveryCounts &counts);

// One part's state as the store keeps it. The values are stored: never
// renumber them. Awaiting and Pending are "unreported": a later report may
// still match them.
enum class PartDelivery : quint8 { Awaiting = 0, Pending = 1, Delivered = 2, Failed = 3 };
// A row of `total` parts from the states of the parts that await reports
// (a part the modem gave no reference for has none, so it is never heard
// of: the row then stays awaiting at best): not delivered when any part
// failed, delivered when all `total` were, pending when some report says
// the centre still tries, else awaiting.
DeliveryOutcome RowDeliveryOf(const std::vector<PartDelivery> &parts, int total);

} // namespace velmo::sending
