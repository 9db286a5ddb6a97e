#pragma once
// The connection test: one real message per candidate combination of SMS
// mode and service centre ("case"), each marked with its outcome, so the user
// can pick the combination that works for a device.

#include "devices/DeviceTables.h"
#include "modem/Pacing.h"
#include "sending/SendingState.h"

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace velmo::devices {

struct TestCase {
    QString name;        // "PDU_DEF_SMSC", "PDU_CUS_SMSC", "TXT_DEF_SMSC", "TXT_CUS_SMSC" (12 characters each)
    QString description; // "PDU Mode with Default SMSC", ...
    bool pdu = true;
    bool custom = false;
};

// The cases for the modes a device supports (its report's "PDU Mode & Text
// Mode", ...): PDU before Text, default before custom; the default cases only
// when the device has a default number.
std::vector<TestCase> CasesFor(const QString &supportedModes, const QString &defaultSmsc);
// "<description> is working for Device Model: <model>"
QString CaseText(const TestCase &testCase, const QString &model);

// "PDU_DEF_SMSC||<status>||..." for every case in order; read back by name.
QString HistoryText(const std::vector<TestCase> &cases, const std::vector<QString> &statuses);
QString StatusFromHistory(const QString &history, const QString &caseName);

// The status of a case whose send failed with `errorText`.
QString CaseStatusForError(const QString &errorText);

inline const char *const kStoppedText = "Stopped";
// A custom-centre case while no custom number was given: nothing is sent.
inline const char *const kNoCustomNumberText = "Not tested: no Custom SMSC No. given";
// The status of the case being sent.
inline const char *const kCaseRunningText = "Sending the test message...";
inline const char *const kDeviceConnectionErrorText = "Device Connection Error";

struct ConnectionTestRequest {
    unsigned port = 0;
    QString phone;
    QString customNumber; // empty: the custom-centre cases are not tested
    QString model;
    std::vector<TestCase> cases;
    bool nonOverlapped = false;
    unsigned openTimeoutMs = 5000;
};

struct ConnectionTestCallbacks {
    std::function<void(const QString &)> status;             // "Connecting Device", "Execute Case 1: ..."
    std::function<void(int percent)> progress;
    std::function<void(int index)> caseStarted;
    std::function<void(int index, const QString &status)> caseDone;
};

struct ConnectionTestResult {
    std::vector<QString> statuses; // one per case, never empty at the end
    QString connectError;          // set when the device could not be reached: the message to show
    bool stopped = false;
};

// Runs every case in order while `stop` is clear. Never throws.
ConnectionTestResult RunConnectionTest(CDeviceTables &tables, const ConnectionTestRequest &request,
                                       const modem::Pacing &pacing, sending::CSendingState &sending,
                                       const std::atomic<bool> &stop, const ConnectionTestCallbacks &callbacks = {});

} // namespace velmo::devices
