#include "modem/MessageCost.h"

#include "modem/OutgoingSms.h"
#include "modem/TextPlan.h"

namespace velmo::modem {

MessageCost CostOfMessage(const QString &text, const QString &number, bool unicodeSwitch, bool textMode)
{
    const QString normalised = NormalizeLineBreaks(text);
    MessageCost cost;
    if (textMode) {
        // A modem that offers UCS2 is the case where the switch matters.
        const TextPlan plan =
            PlanTextMessage(normalised, number, QString(), unicodeSwitch, false, QStringLiteral("(\"GSM\",\"UCS2\")"));
        cost.parts = int(plan.parts.size());
        cost.unicode = plan.unicode;
    } else {
        cost.parts = int(PlanPduMessage(normalised, number, QString(), unicodeSwitch, false, 0).size());
        cost.unicode = unicodeSwitch;
    }
    cost.lossy = !cost.unicode && NeedsUnicode(normalised);
    return cost;
}

QString CostText(const MessageCost &cost)
{
    const QString parts = cost.parts == 1 ? QStringLiteral("1 part") : QStringLiteral("%1 parts").arg(cost.parts);
    if (cost.unicode)
        return parts + QStringLiteral(" (Unicode)");
    return parts + (cost.lossy ? QStringLiteral(" (GSM, some characters lost)") : QStringLiteral(" (GSM)"));
}

} // namespace velmo::modem
