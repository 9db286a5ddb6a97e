/*
 * Estimates what sending a text will cost. CostOfMessage normalises the line breaks, measures
 * against a valid number, and runs the text-mode or PDU-mode plan to get the part count and
 * coding. It then adds whether the plan refused the text as too long and whether GSM coding would
 * lose characters. CostText turns that result into one line of text.
 */
#include "modem/MessageCost.h"

#include "modem/MessagePlan.h"
#include "modem/TextPlan.h"

namespace velmo::modem {

MessageCost CostOfMessage(const QString &text, const QString &number, bool unicodeSwitch, bool textMode)
{
    const QString normalised = NormalizeLineBreaks(text);
    // Only the number's length can change the parts; a number the senders
    // would refuse is costed at the usual length.
    const QString measured = IsValidAddress(number) ? number : QString::fromLatin1(kTypicalNumber);
    MessageCost cost;
    PlanRefusal refusal = PlanRefusal::None;
    if (textMode) {
        const TextPlan plan = PlanTextMessage(normalised, measured, QString(), unicodeSwitch);
        cost.parts = plan.partsNeeded;
        cost.unicode = plan.unicode;
        refusal = plan.refusal;
    } else {
        const PduPlan plan = PlanPduMessage(normalised, measured, QString(), unicodeSwitch, false, 0);
        cost.parts = plan.partsNeeded;
        // The PDU plan gets the switch as its coding choice, so in PDU mode the switch alone
        // decides UCS2, whereas the text-mode plan reports its own choice.
        cost.unicode = unicodeSwitch;
        refusal = plan.refusal;
    }
    cost.tooLong = refusal == PlanRefusal::TooManyParts;
    // Lossy only when GSM was chosen yet the text holds a character that needs Unicode.
    cost.lossy = !cost.unicode && NeedsUnicode(normalised);
    return cost;
}

QString CostText(const MessageCost &cost)
{
    QString text = cost.parts == 1 ? QStringLiteral("1 part") : QStringLiteral("%1 parts").arg(cost.parts);
    if (cost.unicode)
        text += QStringLiteral(" (Unicode)");
    else
        text += cost.lossy ? QStringLiteral(" (GSM, some characters lost)") : QStringLiteral(" (GSM)");
    // For example, 274 parts with tooLong set reads "274 parts (GSM): too long to send, at most
    // 255 parts".
    if (cost.tooLong)
        text += QStringLiteral(": too long to send, at most %1 parts").arg(kMaxMessageParts);
    return text;
}

} // namespace velmo::modem
