#pragma once
// Strings between the program and the modem are in the character set chosen
// with AT+CSCS. "UCS2" carries each UTF-16 unit as four hex digits; the other
// sets pass the plain text through (our strings are digits and ASCII letters,
// the same in GSM, IRA and the hex-free sets).

#include <QString>

namespace velmo::sim {

// "+44" -> "002B00340034".
QString ToUcs2Hex(const QString &text);
// The reverse; false for anything but groups of four hex digits.
bool FromUcs2Hex(const QString &hex, QString &text);

bool IsUcs2(const QString &charset);
// A string as the modem sends it in `charset`.
QString EncodeForCharset(const QString &text, const QString &charset);
// A string as the program sent it in `charset`; false when it cannot be decoded.
bool DecodeFromCharset(const QString &sent, const QString &charset, QString &text);

} // namespace velmo::sim
