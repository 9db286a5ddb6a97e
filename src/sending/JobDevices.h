#pragma once
// The devices of one job, each on its own channel opened for the whole job.
// Opening is the launcher's check of the devices: a device whose port does
// not open, or that does not answer "AT", is left out, and the caller
// decides on the outcome.

#include "sending/DeviceProbe.h"
#include "sending/RowSender.h"

#include <map>
#include <memory>

namespace velmo::sending {

class CJobDevices {
public:
    CJobDevices(const platform::CSerialOpener *opener, const modem::Pacing &pacing, bool nonOverlapped,
                const modem::CSendEnvironment &environment);
    ~CJobDevices();
    CJobDevices(const CJobDevices &) = delete;
    CJobDevices &operator=(const CJobDevices &) = delete;

    // Opens every device; the ones that opened stay open, in order.
    ProbeOutcome Open(const std::vector<DeviceAssignment> &devices);
    // The senders of `devices` (ones Open gave back), by DeviceIndex.
    std::vector<CRowSender *> SendersFor(const std::vector<DeviceAssignment> &devices) const;
    void CloseAll();

private:
    const platform::CSerialOpener *m_opener;
    modem::Pacing m_pacing;
    bool m_nonOverlapped;
    modem::CSendEnvironment m_environment;
    std::map<int, std::unique_ptr<CModemRowSender>> m_senders; // by port number
};

} // namespace velmo::sending
