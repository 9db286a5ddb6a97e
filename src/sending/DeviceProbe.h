#pragma once
// The launcher's check of the devices before a job: each port is opened and
// must answer "AT". The outcome is a value; the window asks the user about
// it, the command line follows its options.

#include "sending/CSend_SMS_Thread.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace velmo::sending {

struct ProbeOutcome {
    enum class Kind { AllOpened, SomeFailed, AllFailed, NoDevices };
    Kind kind = Kind::NoDevices;
    std::vector<DeviceAssignment> opened; // in order, DeviceIndex renumbered
    QStringList failures;                 // "COM7: <error>", one per device left out
    // The text to show: a refusal for AllFailed and NoDevices, the Yes/No
    // question for SomeFailed, empty for AllOpened.
    QString Message() const;
};

// `open` tries a port and returns the error text, empty when it opened.
ProbeOutcome ProbeDevices(const std::vector<DeviceAssignment> &devices,
                          const std::function<QString(int port)> &open);

inline const char *const kNoDeviceText =
    "Either Mobile Device is not connected properly or No Mobile Phone Device is selected.\n\nPlease use Mobile "
    "Phone Connection Wizard for finding device or establishing connection.";

} // namespace velmo::sending
