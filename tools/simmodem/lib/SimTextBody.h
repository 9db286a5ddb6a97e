#pragma once
// The body of a text-mode AT+CMGS (3GPP TS 27.005) as the program typed it,
// read according to the coding scheme (AT+CSMP) and character set (AT+CSCS).

#include <QByteArray>
#include <QString>

namespace velmo::sim {

// Most characters one text-mode message may hold.
constexpr int kMaxGsmSeptets = 160;
constexpr int kMaxUcs2Units = 70;
constexpr int kMaxDataOctets = 140;

// The body is UCS2 hex (four digits a unit) when the coding scheme is UCS2
// or the character set is UCS2; hex octets when the scheme is 8-bit or the
// set is HEX; otherwise plain text read strictly in the set: "GSM" bytes are
// septets of the default alphabet, "IRA" bytes ASCII (neither above 7F),
// "8859-1" Latin-1, anything else Windows-1252. False
// with the reason in *why for bad hex or a text longer than one message.
bool DecodeTextBody(const QByteArray &body, int dcs, const QString &charset, QString &text, QString *why = nullptr);

// Bytes as Windows-1252 (Latin-1 with the printable 0x80-0x9F).
QString FromWindows1252(const QByteArray &bytes);

} // namespace velmo::sim
