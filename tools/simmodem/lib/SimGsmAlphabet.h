#pragma once
// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038),
// and the packing of septets into octets, as the simulated modem needs them to
// read what the program submits and to write the messages it receives.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace velmo::sim {

constexpr int kGsmEscape = 0x1B;

// The character a septet stands for in the default alphabet.
QChar GsmDefaultChar(int septet);
// The character of ESC + `septet`; a null QChar when the extension table has none.
QChar GsmExtensionChar(int septet);

// `count` septets read from `octets`, starting `skipBits` bits in (the fill
// bits after a user data header). False when the octets are too few.
bool UnpackSeptets(const QByteArray &octets, int skipBits, int count, QByteArray &septets);

// Septets to text: ESC selects the extension table for the next septet; a
// septet it lacks shows as in the default alphabet, as receivers do.
QString GsmSeptetsToText(const QByteArray &septets);

// How many septets `text` takes: extension characters take two, the rest
// one. *representable (if given) tells whether every character is in a table.
int GsmSeptetLength(const QString &text, bool *representable = nullptr);

// `text` as septets, an extension character as ESC and its septet. False
// (and `septets` as far as it got) when a character is in neither table.
bool TextToGsmSeptets(const QString &text, QByteArray &septets);

// Septets packed into octets, the first one `fillBits` (0-6) bits into the
// first octet; the fill bits are zero.
QByteArray PackSeptets(const QByteArray &septets, int fillBits = 0);

} // namespace velmo::sim
