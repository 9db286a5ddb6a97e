#pragma once
// Reading an SMS-SUBMIT as AT+CMGS carries it in PDU mode (3GPP TS 27.005
// and 23.040): the service centre field, then the TPDU, all in hex.

#include "SimSubmission.h"

#include <QByteArray>
#include <QString>

namespace velmo::sim {

// Decodes `hex` into `out` (mode, addresses, coding, concatenation, text,
// raw, tpduLength). `tpduLength` is AT+CMGS's <length>: the octets after the
// service centre field. False with the reason in *why when the hex, the
// lengths or the fields are not right; `out` then holds what was read so far.
bool DecodeSubmitPdu(const QByteArray &hex, int tpduLength, SimSubmission &out, QString *why = nullptr);

// Semi-octet digits of an address ("6407281553F8" -> "46708251358");
// 'F' is only allowed as the filler after the last digit.
bool DecodeBcdDigits(const QByteArray &octets, int digits, QString &number);

} // namespace velmo::sim
