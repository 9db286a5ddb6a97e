#include "sending/JobCost.h"

#include "modem/MessageCost.h"
#include "modem/MessagePlan.h"
#include "sending/RowRules.h"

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

std::optional<JobCost> CostOfJob(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                                 const std::atomic<bool> *stop)
{
    // Most lists share a few texts; a number's length is all of it that can
    // change the plan, so rows are costed once per text and number length.
    // The memo is bounded: a personalised list costs each row afresh.
    constexpr int kMemoLimit = 256;
    QHash<std::pair<QString, qsizetype>, modem::MessageCost> memo; // (text, number length): a shared copy
    JobCost total;
    qsizetype index = 0;
    for (const messages::RecipientRow &row : rows) {
        if (stop && (++index & 0x3FF) == 0 && stop->load())
            return std::nullopt;
        const QString number = SendableNumber(row.Number);
        const std::pair<QString, qsizetype> key(row.Message, number.size());
        auto found = memo.constFind(key);
        if (found == memo.constEnd()) {
            if (memo.size() >= kMemoLimit)
                memo.clear();
            found = memo.insert(key, modem::CostOfMessage(row.Message, number, unicodeSwitch, textMode));
        }
        if (found->tooLong)
            ++total.tooLong;
        else
            total.parts += found->parts;
    }
    return total;
}

qint64 TotalParts(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode,
                  const std::atomic<bool> *stop)
{
    const std::optional<JobCost> cost = CostOfJob(rows, unicodeSwitch, textMode, stop);
    return cost ? cost->parts : -1;
}

QString TooLongText(const JobCost &cost)
{
    if (cost.tooLong == 0)
        return {};
    return QStringLiteral(", %1 %2 too long to send (more than %3 parts)")
        .arg(cost.tooLong)
        .arg(cost.tooLong == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
        .arg(modem::kMaxMessageParts);
}

} // namespace velmo::sending
