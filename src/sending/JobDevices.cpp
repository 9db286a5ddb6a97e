/*
 * Opens one modem sender per assigned port for the length of a job and hands them out by
 * assignment. Open builds and checks each sender inside the callback it gives ProbeDevices,
 * keeping in m_senders, by port, only those that opened and answered; SendersFor maps assignments
 * onto them, and CloseAll, also run by the destructor, closes each one kept.
 */
#include "sending/JobDevices.h"

namespace velmo::sending {

CJobDevices::CJobDevices(const platform::CSerialOpener *opener, const modem::Pacing &pacing, bool nonOverlapped,
                         const modem::CSendEnvironment &environment)
    : m_opener(opener), m_pacing(pacing), m_nonOverlapped(nonOverlapped), m_environment(environment)
{
}

CJobDevices::~CJobDevices()
{
    CloseAll();
}

ProbeOutcome CJobDevices::Open(const std::vector<DeviceAssignment> &devices)
{
    // The mode of each port; when two assignments name one port, the later one's mode is used.
    std::map<int, int> modes;
    for (const DeviceAssignment &device : devices)
        modes[device.PortNumber] = device.SmsMode;
    return ProbeDevices(devices, [&](int port) {
        auto sender = std::make_unique<CModemRowSender>(m_opener, m_pacing, unsigned(port), modes[port],
                                                        m_nonOverlapped, m_environment);
        QString error = sender->Open();
        // A port that opens may still be no modem's command port, or a modem
        // that stopped listening: it must answer "AT" before it gets a row.
        if (error.isEmpty()) {
            const QString notReady = sender->CheckReady();
            if (!notReady.isEmpty())
                error = QStringLiteral("the device does not answer (%1)").arg(notReady);
        }
        if (error.isEmpty())
            m_senders[port] = std::move(sender);
        else
            sender->Close();
        // An empty text marks the port as opened and answering; any other text is that port's
        // failure.
        return error;
    });
}

std::vector<CRowSender *> CJobDevices::SendersFor(const std::vector<DeviceAssignment> &devices) const
{
    std::vector<CRowSender *> senders;
    for (const DeviceAssignment &device : devices) {
        const auto found = m_senders.find(device.PortNumber);
        // Null for a port that did not open, so the result keeps the length and order of
        // `devices`.
        senders.push_back(found == m_senders.end() ? nullptr : found->second.get());
    }
    return senders;
}

void CJobDevices::CloseAll()
{
    for (auto &[port, sender] : m_senders)
        sender->Close();
}

} // namespace velmo::sending
