#pragma once
// Confirming the wizard's choice of devices: every ticked device is checked
// again, and the settings the sending side reads are written (which devices
// are selected, each one's mode and service centre, a fresh quota, the
// current device).

#include "platform/MessageService.h"
#include "devices/DeviceRow.h"
#include "devices/DeviceTables.h"

#include <QString>
#include <vector>

namespace velmo::devices {

inline const char *const kAllDeviceText = "All Device";
inline const char *const kSelectValidDeviceText = "Please select a valid device from list.";
inline const char *const kInvalidSmscText =
    "The SMSC number does not seem to be valid. Please enter a valid SMSC number.";
inline const char *const kNoDeviceSelectedText = "No device has been selected. Please select a device.";
inline const char *const kDeviceNotWorkingText =
    "Either no Mobile Device is connected on this port or selected device is not working properly.";
inline const char *const kNoDefaultSmscText =
    "Default SMSC Number could not be located for this device.\nPlease enter and Save SMSC number manually in "
    "\u2018Custom SMSC No.\u2019 Field for this Device.\n\nYou can find SMSC Number in \u2018SMS Service Center\u2019 "
    "Details in the SMS Settings of your Mobile Device.";
inline const char *const kContinueWithoutText = "\n\nAre you sure you want to continue without selecting device?";

struct SelectorEntry {
    QString label; // "COM7 - <description>" or "All Device"
    unsigned port = 0;
};

struct SelectionResult {
    enum class Outcome {
        Accepted,      // close the window with OK
        Stay,          // stay in the window (a message may have been shown)
        InvalidCustom, // the "Custom SMSC :" number is not valid: focus its box
    };
    Outcome outcome = Outcome::Stay;
    std::vector<SelectorEntry> entries; // the device selector, "All Device" last when there are two or more
    int selected = -1;                   // the entry to select
    int deviceCount = 0;
};

struct SelectionRequest {
    std::vector<DeviceRow> rows; // the device list, in list order
    bool customTicked = false;   // "Custom SMSC :"
    QString customNumber;
    bool nonOverlapped = false;
    unsigned openTimeoutMs = 5000;
};

SelectionResult ConfirmSelection(CDeviceTables &tables, const SelectionRequest &request,
                                 platform::CMessageService &messages);

// A row's mode and service centre, written to its device's settings.
void ApplyRowSettings(CDeviceTables &tables, const DeviceRow &row);

} // namespace velmo::devices
