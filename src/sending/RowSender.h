#pragma once
// How a device thread hands one message to its device. The real one drives a
// modem through the modem layer; tests may put a scripted one in its place.
// Send returns the parts the device accepted when it accepted the whole
// message, and throws modem::CSMSException otherwise: its kind says what
// became of the message (refused, no verdict, line lost, ...). Either way
// `receipt` holds the references of the parts the device accepted.

#include "modem/OutgoingSms.h"

#include <memory>

namespace velmo::platform {
class CSerialOpener;
}

namespace velmo::sending {

class CRowSender {
public:
    virtual ~CRowSender() = default;
    virtual int Send(const modem::OutgoingSms &sms, modem::SendReceipt &receipt) = 0;
    // Is the device still listening? Asked after a message without a
    // verdict: a prompt left open is cancelled and "AT" must get its OK in
    // time. Empty when it did, else the reason.
    virtual QString CheckReady() { return {}; }
    // Who hears what the device says unasked (delivery reports) while it
    // sends; null: nobody. Set before the job's first message and cleared
    // after its last, on the job's threads only.
    virtual void SetUnsolicitedListener(modem::CUnsolicitedListener *) {}
    // The job that asked for delivery reports is over: what the device said
    // since it was last read goes to the listener, and the device is told to
    // keep later reports in its storage (the inbox sweep reads them there).
    // Called once no device thread uses the channel.
    virtual void EndReports() {}
};

// A device on a serial port: its channel (the normal one, or the byte-wise
// one for "Sent Non Overlapped"), opened for the whole job.
class CModemRowSender : public CRowSender {
public:
    CModemRowSender(const platform::CSerialOpener *opener, const modem::Pacing &pacing, unsigned port,
                    int smsMode, bool nonOverlapped, const modem::CSendEnvironment &environment);
    // Opens the channel; the error text when it could not be opened. The
    // sender still works then: every message fails with that error.
    QString Open();
    void Close();
    // SMS mode 1 sends in PDU mode, 2 in text mode; anything else is refused
    // as unsupported and nothing goes out.
    int Send(const modem::OutgoingSms &sms, modem::SendReceipt &receipt) override;
    QString CheckReady() override;
    void SetUnsolicitedListener(modem::CUnsolicitedListener *listener) override;
    void EndReports() override;

private:
    unsigned m_port;
    int m_smsMode;
    bool m_nonOverlapped;
    int m_openTimeoutMs;
    int m_readyDeadlineMs;
    QString m_openError;
    modem::CSendEnvironment m_environment;
    modem::CSMSSerialPort m_channel;
    modem::CIrdaPort m_direct;
};

} // namespace velmo::sending
