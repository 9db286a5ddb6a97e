#include "sending/JobCost.h"

#include "modem/MessageCost.h"

#include <QHash>

#include <utility>

namespace velmo::sending {

bool JobInTextMode(const SendJobSetup &setup)
{
    const std::size_t count = setup.RunningDeviceCount();
    if (count == 0)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (setup.Devices[i].SmsMode != 2)
            return false;
    return true;
}

qint64 TotalParts(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                  const std::atomic<bool> *stop)
{
    // Most lists share a few texts; a number's length is all of it that can
    // change the plan, so rows are costed once per text and number length.
    // The memo is bounded: a personalised list costs each row afresh.
    constexpr int kMemoLimit = 256;
    QHash<std::pair<QString, qsizetype>, int> memo; // (text, number length): a shared copy, no new string
    qint64 total = 0;
    qsizetype index = 0;
    for (const messages::RecipientRow &row : rows) {
        if (stop && (++index & 0x3FF) == 0 && stop->load())
            return -1;
        const std::pair<QString, qsizetype> key(row.Message, row.Number.size());
        auto found = memo.constFind(key);
        if (found != memo.constEnd()) {
            total += *found;
            continue;
        }
        const int parts = modem::CostOfMessage(row.Message, row.Number, unicodeSwitch, textMode).parts;
        if (memo.size() >= kMemoLimit)
            memo.clear();
        memo.insert(key, parts);
        total += parts;
    }
    return total;
}

} // namespace velmo::sending
