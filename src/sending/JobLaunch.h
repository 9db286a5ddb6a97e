#pragma once
// Which devices take part in a job, with the values each gets: from the
// device selector, the quota assignment and the custom service centres. A
// pure decision, so the window and its tests see the same devices.

#include "sending/CSend_SMS_Thread.h"
#include "sending/QuotaRules.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace velmo::sending {

inline const char *const kAllDeviceEntry = "All Device";

struct LaunchRequest {
    QStringList entries;          // the device selector: "COM7 - <description>", ..., "All Device"
    int current = -1;             // the entry chosen
    std::vector<unsigned> modes;  // SMS mode code of each entry (1 PDU, 2 text)
    bool quotaSwitch = false;
    QList<QuotaLine> quotas; // the selected devices' quotas
    int rowCount = 0;
    // The custom service-centre number of a port name, when one is to be used.
    std::function<bool(const QString &portName, QString &number)> customSmsc;
};

struct LaunchPlan {
    std::vector<DeviceAssignment> devices; // in order; DeviceIndex = position
    bool allDevices = true;                // "All Device" (else the one device chosen)
    QString refusal;                       // non-empty: nothing starts
};

LaunchPlan PlanLaunch(const LaunchRequest &request);

// The port number of a selector entry ("COM7 - ..." gives 7); 0 when none.
int PortOfEntry(const QString &entry);

} // namespace velmo::sending
