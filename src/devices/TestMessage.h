#pragma once
// "Send Test Message By Selected Device": one real message through a chosen
// device, with the outcome as the text the user is shown.

#include "devices/DeviceTables.h"
#include "modem/Pacing.h"
#include "sending/SendingState.h"

#include <QString>

namespace velmo::devices {

inline const char *const kInvalidTestPhoneText =
    "Phone number entered to receive test message does not seem to be valid. Please enter a valid phone number "
    "to receive test message.";

struct TestMessageRequest {
    QString portName;      // "COM7"; empty when no row is selected
    QString modeText;      // "PDU Mode" or "Text Mode"
    QString phone;
    bool useCustom = false; // "USE CUS SMSC" is "Y"
    QString customNumber;
    QString defaultSmsc;
    bool nonOverlapped = false;
    unsigned openTimeoutMs = 5000;
};

struct TestMessageOutcome {
    enum class Focus { None, Custom, Phone };
    QString text;      // what to show under "Message"
    Focus focus = Focus::None;
    bool sent = false; // the device accepted the message
};

// Checks the request, sends "Test message has been sent by <mode>" and says
// how it went. Never throws.
TestMessageOutcome SendTestMessage(CDeviceTables &tables, const TestMessageRequest &request,
                                   const modem::Pacing &pacing, sending::CSendingState &sending);

// The text shown for a failed send: the failure in its own words (the
// modem's error, "Input/output error", ...).
QString TestFailureText(const QString &errorText);

} // namespace velmo::devices
