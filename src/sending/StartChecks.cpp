/*
 * Turns a snapshot of the main window's fields into the verdict on starting a send. CheckSendStart
 * runs the checks in a fixed order and returns at the first one that fails, so the refusal shown
 * is the earliest that applies. The blank-message and composer questions and the Sent Items
 * wording are separate calls, which the caller makes after a Go.
 */
#include "sending/StartChecks.h"

#include "sending/DeviceProbe.h"

namespace velmo::sending {

StartCheck CheckSendStart(const SendStartInputs &in)
{
    const auto refuse = [](const char *text, StartFocus focus = StartFocus::None) {
        return StartCheck{StartCheck::Kind::Refuse, QString::fromUtf8(text), focus};
    };
    // A running job makes Send do nothing before any field is looked at, so a second press during
    // a job shows no refusal.
    if (in.sendingActive)
        return {StartCheck::Kind::Ignore, QString(), StartFocus::None};
    // With the quota switch on, only the stored device selection counts. Otherwise the selector
    // must hold non-blank text and the device list must have at least one entry.
    const bool devicesOk = in.quotaSwitch ? in.deviceSelectionExists
                                          : !in.deviceChoice.trimmed().isEmpty() && in.deviceCount > 0;
    if (!devicesOk)
        return refuse(kNoDeviceText);
    if (!in.numberField.trimmed().isEmpty())
        return refuse("Please insert entered number to the list.", StartFocus::NumberField);
    if (in.rowCount <= 0)
        return refuse("Phone numbers-Messages list is empty.", StartFocus::NumberField);
    if (in.firstRowNumber.trimmed().isEmpty())
        return refuse("Please enter a valid phone number.");
    // The composer is required only when rows do not carry their own messages; isEmpty is not
    // trimmed, so a composer of spaces passes.
    if (!in.messageSourceList && in.composer.isEmpty())
        return refuse("Please enter some text message.", StartFocus::Composer);
    // Both delay fields give the same refusal text, but each moves the focus to the field that is
    // empty, starting with PauseEvery.
    if (in.delayedDelivery) {
        if (in.pauseEvery.trimmed().isEmpty())
            return refuse("No values have been selected in 'Delayed Delivery Options'.", StartFocus::PauseEvery);
        if (in.delaySetting.trimmed().isEmpty())
            return refuse("No values have been selected in 'Delayed Delivery Options'.", StartFocus::DelaySetting);
    }
    return {};
}

bool NeedsBlankMessageQuestion(const SendStartInputs &in)
{
    return in.everyRowMessageEmpty && in.composer.isEmpty();
}

bool NeedsComposerQuestion(const SendStartInputs &in)
{
    return !in.composer.isEmpty() && in.composer != in.previousComposer;
}

QString UnsavedSentItemsQuestion(const QString &unsaved)
{
    return unsaved
           + QStringLiteral("\n\nSend the messages anyway, without saving them in Sent Items? "
                            "Yes sends them; No goes back to the list.");
}

} // namespace velmo::sending
