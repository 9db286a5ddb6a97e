#pragma once
// The PDUs a network hands the simulated modem, written by the simulated
// modem itself (3GPP TS 23.040): an SMS-DELIVER for each part of a message
// that arrives, and an SMS-STATUS-REPORT for a message it sent. Both as upper
// case hex with the service-centre field first, as AT+CMGL, AT+CMGR, +CMT
// and +CDS carry them in PDU mode.

#include "SimDataCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velmo::sim {

// A moment as the service centre stamps it: the instant and the centre's
// own offset from UTC (a multiple of 15 minutes, -15:45 .. +15:45).
struct SimTimestamp {
    QDateTime utc;
    int zoneMinutes = 0;
};

// One SMS-DELIVER (one part of a long message).
struct SimDeliverPart {
    QString serviceCentre;     // "+447785016005"; empty: the field is "00"
    QString sender;            // "+4477..." international, digits national, anything else alphanumeric
    SimTimestamp sentAt;
    SimAlphabet alphabet = SimAlphabet::Gsm7;
    QString text;              // Gsm7 (representable in the tables) and Ucs2 (UTF-16, surrogates kept)
    QByteArray data;           // EightBit: the octets
    int messageClass = -1;     // 0-3; -1: none
    int concatReference = -1;  // -1: a message of one part
    bool concat16Bit = false;  // the 16-bit reference element instead of the 8-bit one
    int concatTotal = 0;
    int concatSequence = 0;    // from 1
};

// One SMS-STATUS-REPORT on a sent message.
struct SimStatusReport {
    QString serviceCentre;
    int reference = 0;         // the TP-MR "+CMGS: <mr>" gave
    QString recipient;         // as in SimDeliverPart::sender
    SimTimestamp submittedAt;  // TP-SCTS: when the centre took the message
    SimTimestamp dischargedAt; // TP-DT: when it reached this status
    int status = 0;            // TP-ST
};

// The hex PDU; *tpduLength (if given) gets the octets after the service
// centre field, the <length> that +CMT, +CDS and the listings announce.
// Characters the GSM tables lack are sent as '?' (callers pick UCS2 for them).
QByteArray EncodeDeliverPdu(const SimDeliverPart &part, int *tpduLength = nullptr);
QByteArray EncodeStatusReportPdu(const SimStatusReport &report, int *tpduLength = nullptr);

// The seven semi-octet time stamp octets, the zone's sign in bit 3 of the last.
QByteArray EncodeTimestamp(const SimTimestamp &at);
// The text-mode form: "26/12/13,21:43:03+04" (the zone in quarter hours).
QString TextModeTimestamp(const SimTimestamp &at);

// The address type octet the encoders give `number`: 145 international, 129
// digits, 208 alphanumeric.
int AddressType(const QString &number);

} // namespace velmo::sim
