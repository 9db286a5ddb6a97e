#pragma once
// What a modem hands us in PDU mode: messages that arrived (SMS-DELIVER) and
// the network's reports on messages we sent (SMS-STATUS-REPORT), from an
// unsolicited line (+CMT, +CDS) or from its storage (AT+CMGL, AT+CMGR).
// Pure functions of the hex text; nothing here talks to a modem.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace velmo::modem {

// What kind of TPDU a hex text holds, from its first octet's message type.
enum class IncomingKind { Deliver, StatusReport, Other };

// How a received message's user data is coded.
enum class IncomingCoding { Gsm7, EightBit, Ucs2 };

// A long message's concatenation element (8- or 16-bit reference).
struct ConcatHeader {
    int reference = 0;
    int total = 0;    // parts of the whole message
    int sequence = 0; // this part, from 1
    bool sixteenBit = false;
    bool operator==(const ConcatHeader &) const = default;
};

// One received message (one part of a long one).
struct DeliverMessage {
    QString serviceCentre;  // empty when the PDU carries none
    QString sender;         // "+" and digits when international; an alphanumeric sender as its text
    int senderType = 129;   // the type-of-address octet
    QDateTime sentAt;       // the service centre's time stamp, with its own offset from UTC
    IncomingCoding coding = IncomingCoding::Gsm7;
    QString text;           // Gsm7 and Ucs2: the text; EightBit: the data as upper-case hex
    std::optional<ConcatHeader> concat;
    int messageClass = -1;  // 0-3; -1 when the coding gives none
};

// The verdict a status report gives on one part.
enum class DeliveryState {
    Delivered, // the transaction completed: the phone has it
    Pending,   // a temporary error, the centre is still trying
    Failed,    // a permanent error, or a temporary one the centre gave up on
};

struct StatusReport {
    int reference = -1;     // the TP-MR the modem gave in "+CMGS: <mr>"
    QString recipient;      // as the report gives it: international ("+...") or national
    QDateTime sentAt;       // when the centre took the message (with its offset)
    QDateTime dischargedAt; // when the status was reached (with its offset)
    int status = 0;         // TP-Status as received
    DeliveryState State() const;
};

// The state of a TP-Status value: 0x00-0x1F delivered, 0x20-0x3F pending,
// anything else failed.
DeliveryState DeliveryStateOf(int tpStatus);

// `withServiceCentre`: the hex starts with the service-centre field, as
// AT+CMGL, AT+CMGR, +CMT and +CDS give it in PDU mode on modems that follow
// the command standard (all we know of).
IncomingKind KindOfPdu(QByteArrayView hex, bool withServiceCentre = true);

// The decoders return nothing for a PDU that is not of their kind, is cut
// short or is not hex; `error` then says why.
std::optional<DeliverMessage> DecodeDeliver(QByteArrayView hex, QString *error = nullptr,
                                            bool withServiceCentre = true);
std::optional<StatusReport> DecodeStatusReport(QByteArrayView hex, QString *error = nullptr,
                                               bool withServiceCentre = true);

// A text-mode status report's fields, as in
// "+CDS: <fo>,<mr>,[<ra>],[<tora>],<scts>,<dt>,<st>" (the "+CDS: " prefix
// is optional, and so is it in an AT+CMGL/AT+CMGR listing after the index).
std::optional<StatusReport> ParseTextStatusReport(QByteArrayView line);

} // namespace velmo::modem
