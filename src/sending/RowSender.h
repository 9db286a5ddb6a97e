#pragma once
// How a device thread hands one message to its device. The real one drives a
// modem through the modem layer; tests may put a scripted one in its place.
// Send returns when the device accepted the message and throws
// modem::CSMSException when it refused it, or any part of it.

#include "modem/OutgoingSms.h"

#include <memory>

namespace velmo::platform {
class CSerialOpener;
}

namespace velmo::sending {

class CRowSender {
public:
    virtual ~CRowSender() = default;
    virtual void Send(const modem::OutgoingSms &sms) = 0;
    // The device's line itself failed (the port is gone), not the modem
    // refusing: the device takes no more rows in this job.
    virtual bool LineLost() const { return false; }
};

// A device on a serial port: its channel (the normal one, or the byte-wise
// one for "Sent Non Overlapped"), opened for the whole job.
class CModemRowSender : public CRowSender {
public:
    CModemRowSender(const platform::CSerialOpener *opener, const modem::Pacing &pacing, unsigned port,
                    int smsMode, bool nonOverlapped, const modem::CSendEnvironment &environment);
    // Opens the channel and readies it (modem/ModemReady.h); the error text
    // when it could not be opened or the modem is not ready. The sender
    // still works then: every message fails.
    QString Open();
    void Close();
    // SMS mode 1 sends in PDU mode, 2 in text mode; anything else is refused
    // with "+CMS ERROR: 500" and nothing goes out.
    void Send(const modem::OutgoingSms &sms) override;
    bool LineLost() const override { return m_lineLost; }

private:
    void SendOnChannel(const modem::OutgoingSms &sms);
    bool m_lineLost = false;
    unsigned m_port;
    int m_smsMode;
    bool m_nonOverlapped;
    int m_openTimeoutMs;
    modem::CSendEnvironment m_environment;
    modem::CSMSSerialPort m_channel;
    modem::CIrdaPort m_direct;
};

} // namespace velmo::sending
