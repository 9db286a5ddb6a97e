#pragma once
// One message to send, and what the senders need around it.

#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"
#include "modem/PduEncoder.h"

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace velmo::modem {

struct OutgoingSms {
    QString Text;
    QString ServiceCentre; // the device's custom centre when it is to be used, else empty
    QString Number;
    bool Unicode = false;             // the Unicode switch when the row was taken; informational
    bool IgnoreWindowOptions = false; // true: plain GSM, normal class, whatever the window says
};

// The message type and Unicode switch of the main window, read at send time.
class CMessageOptions {
public:
    virtual ~CMessageOptions() = default;
    virtual bool FlashSelected() const = 0;   // "Notification": class 0
    virtual bool UnicodeSelected() const = 0; // "Enable non-English (Unicode) characters support"
    // "Ask for delivery reports": each message asks the network for a status
    // report, and the modem is told to pass reports on.
    virtual bool ReportsRequested() const { return false; }
};

// A fixed choice, for the command line and tests.
class CFixedMessageOptions : public CMessageOptions {
public:
    CFixedMessageOptions(bool flash, bool unicode) : m_flash(flash), m_unicode(unicode) {}
    bool FlashSelected() const override { return m_flash; }
    bool UnicodeSelected() const override { return m_unicode; }

private:
    bool m_flash;
    bool m_unicode;
};

// Shared state the senders read or advance.
struct CSendEnvironment {
    const CMessageOptions *options = nullptr;          // null: plain GSM, normal class
    const std::atomic<bool> *stopSendingFlag = nullptr; // checked before a message begins, never inside one
    CConcatReference *concatReference = nullptr;       // advanced once per PDU-mode message
    // The device's own service centre by port number, to put back after a
    // custom one (empty function: nothing is put back).
    std::function<QString(unsigned port)> defaultServiceCentre;
};

// What the modem gave back for a message: the reference of each part it
// accepted, in order (-1 where it gave none). Delivery reports name them.
struct SendReceipt {
    std::vector<int> references;
};

// The status text of a message the modem accepted.
inline const char *const kSentText = "Message sent successfully.";

// PDU mode. Returns the parts the modem accepted when it accepted the whole
// message; throws CSMSException otherwise, whose kind says what became of
// the message (refused, no verdict: it may have gone out, line lost, ...)
// and, for a long one, how many parts went out first (see SendInTurn). A
// message its plan refuses (an invalid number or service centre, more than
// 255 parts) raises that refusal (Unsupported) before anything is written to
// the modem.
int SendPduSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
               SendReceipt *receipt = nullptr);
int SendPduSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                     SendReceipt *receipt = nullptr);

// Text mode; long texts go out as independent messages. Same contract.
int SendTextSms(CSMSSerialPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                SendReceipt *receipt = nullptr);
int SendTextSmsDirect(CIrdaPort &port, const OutgoingSms &sms, const CSendEnvironment &environment,
                      SendReceipt *receipt = nullptr);

} // namespace velmo::modem
