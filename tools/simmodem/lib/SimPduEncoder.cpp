/*
 * Builds the hex PDUs that the simulated network delivers: one SMS-DELIVER per message part, and
 * SMS-STATUS-REPORTs. Each encoder appends the TPDU fields in their fixed order, using Address for
 * the numbers and EncodeTimestamp for the time stamps. Finish then prepends the service centre
 * field, reports the TPDU octet count and turns everything into upper-case hex. AddressType
 * decides the address type octet for both addresses and service centres. TextModeTimestamp gives
 * the same local time and zone in the text-mode layout.
 */
#include "SimPduEncoder.h"

#include "SimGsmAlphabet.h"

#include <cstdlib>

namespace velmo::sim {

namespace {

// These are 145, 129 and 208 in decimal, as the header states.
constexpr int kTypeInternational = 0x91;
constexpr int kTypeUnknown = 0x81;
constexpr int kTypeAlphanumeric = 0xD0;

// First octets: the message type, and TP-MMS set (no more messages wait).
constexpr int kDeliverFirstOctet = 0x04;
// MTI 10 (status report) with the 0x04 no-more-messages bit.
constexpr int kStatusReportFirstOctet = 0x06;
constexpr int kUserDataHeaderIndicator = 0x40;

// The string must be non-empty after an optional leading '+', and contain only digits, '*' and
// '#'. Anything else is encoded as alphanumeric.
bool IsDialString(const QString &number)
{
    const QString digits = number.startsWith('+') ? number.mid(1) : number;
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
        if (!c.isDigit() && c != '*' && c != '#')
            return false;
    return true;
}

// Digits two to an octet, low nibble first, an odd count ended by F.
QByteArray Semi(const QString &digits)
{
    QByteArray octets;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        auto nibble = [](QChar c) {
            return c == '*' ? 0xA : c == '#' ? 0xB : c.digitValue();
        };
        const int low = nibble(digits[i]);
        const int high = i + 1 < digits.size() ? nibble(digits[i + 1]) : 0xF;
        octets.append(char(high << 4 | low));
    }
    return octets;
}

// An originating or recipient address: length in semi-octets, type, value.
QByteArray Address(const QString &number)
{
    const int type = AddressType(number);
    if (type == kTypeAlphanumeric) {
        QByteArray septets;
        TextToGsmSeptets(number.left(11), septets);
        const QByteArray packed = PackSeptets(septets);
        // Alphanumeric senders are cut to 11 characters. The length field counts the semi-octets
        // the packed septets fill, so 11 septets are 77 bits and give (77+3)/4 = 20.
        return QByteArray(1, char((septets.size() * 7 + 3) / 4)) + char(type) + packed;
    }
    const QString digits = number.startsWith('+') ? number.mid(1) : number;
    // The length counts digits, not octets, and the '+' is dropped. "+447700900123" therefore
    // gives 0x0C, then 0x91, then six octets.
    return QByteArray(1, char(digits.size())) + char(type) + Semi(digits);
}

// The service-centre field: a length in octets (type included), 00 for none.
QByteArray ServiceCentre(const QString &number)
{
    if (number.isEmpty())
        return QByteArray(1, '\0');
    const QString digits = number.startsWith('+') ? number.mid(1) : number;
    const QByteArray value = Semi(digits);
    // The length counts octets plus one for the type octet. This is unlike Address, whose length
    // counts digits.
    return QByteArray(1, char(value.size() + 1)) + char(AddressType(number)) + value;
}

int Bcd(int value)
{
    // Tens go in the low nibble and units in the high one, so 23 becomes 0x32. Values of 100 or
    // more lose their hundreds.
    return (value % 10) << 4 | (value / 10) % 10;
}

int DataCodingScheme(const SimDeliverPart &part)
{
    const int alphabet = part.alphabet == SimAlphabet::Ucs2 ? 0x08 : part.alphabet == SimAlphabet::EightBit ? 0x04 : 0;
    // With a class set, 0x10 is added along with the class in bits 0-1. For example, UCS2 class 0
    // gives 0x18, and plain GSM 7-bit without a class gives 0x00.
    return part.messageClass >= 0 ? 0x10 | alphabet | (part.messageClass & 3) : alphabet;
}

QByteArray ConcatHeader(const SimDeliverPart &part)
{
    if (part.concatReference < 0)
        return {};
    QByteArray element;
    if (part.concat16Bit)
        element = QByteArray("\x08\x04", 2) + char(part.concatReference >> 8 & 0xFF) + char(part.concatReference & 0xFF);
    else
        element = QByteArray("\x00\x03", 2) + char(part.concatReference & 0xFF);
    element += char(part.concatTotal);
    element += char(part.concatSequence);
    // Prefixes the UDHL. The 8-bit element gives 05 00 03 ref total seq, and the 16-bit one gives
    // 06 08 04 refHi refLo total seq.
    return char(element.size()) + element;
}

// TP-UDL and TP-UD: septets (header included, with fill bits up to a septet
// boundary) for the default alphabet, octets otherwise.
QByteArray UserData(const SimDeliverPart &part)
{
    const QByteArray header = ConcatHeader(part);
    if (part.alphabet == SimAlphabet::Gsm7) {
        QByteArray septets;
        // When the whole text cannot be converted, each character is tried alone, and those the
        // tables lack become '?' before a second conversion.
        if (!TextToGsmSeptets(part.text, septets)) {
            QString plain = part.text;
            for (QChar &c : plain) {
                QByteArray one;
                if (!TextToGsmSeptets(QString(c), one))
                    c = '?';
            }
            TextToGsmSeptets(plain, septets);
        }
        // Pads the header to a septet boundary. A 6-octet header is 48 bits, so it takes 1 fill
        // bit and counts as 7 septets; with no header, both are 0.
        const int fillBits = (7 - (header.size() * 8) % 7) % 7;
        const int headerSeptets = (int(header.size()) * 8 + fillBits) / 7;
        // For GSM 7-bit, UDL counts septets, header septets included.
        return char(headerSeptets + septets.size()) + header + PackSeptets(septets, fillBits);
    }
    QByteArray body;
    if (part.alphabet == SimAlphabet::EightBit) {
        body = part.data;
    } else {
        // Each UTF-16 code unit becomes two big-endian octets.
        for (const QChar c : part.text) {
            body.append(char(c.unicode() >> 8));
            body.append(char(c.unicode() & 0xFF));
        }
    }
    // For 8-bit and UCS2 data, UDL counts octets, header included.
    return char(header.size() + body.size()) + header + body;
}

QByteArray Finish(const QByteArray &serviceCentre, const QByteArray &tpdu, int *tpduLength)
{
    if (tpduLength)
        *tpduLength = int(tpdu.size());
    return (serviceCentre + tpdu).toHex().toUpper();
}

} // namespace

int AddressType(const QString &number)
{
    if (!IsDialString(number))
        return kTypeAlphanumeric;
    return number.startsWith('+') ? kTypeInternational : kTypeUnknown;
}

QByteArray EncodeTimestamp(const SimTimestamp &at)
{
    // The wall-clock time is the UTC instant shifted by the zone offset. For example, 12:00 UTC
    // with zoneMinutes 60 is written as 13:00.
    const QDateTime local = at.utc.toUTC().addSecs(qint64(at.zoneMinutes) * 60);
    const QDate d = local.date();
    const QTime t = local.time();
    QByteArray octets;
    for (const int value : {d.year() % 100, d.month(), d.day(), t.hour(), t.minute(), t.second()})
        octets.append(char(Bcd(value)));
    // The zone is in quarter hours, with partial quarters dropped. An offset of 60 gives 4,
    // written 0x40; an offset of -60 also sets bit 3, giving 0x48.
    const int quarters = std::abs(at.zoneMinutes) / 15;
    octets.append(char(Bcd(quarters) | (at.zoneMinutes < 0 ? 0x08 : 0)));
    return octets;
}

QString TextModeTimestamp(const SimTimestamp &at)
{
    const QDateTime local = at.utc.toUTC().addSecs(qint64(at.zoneMinutes) * 60);
    const int quarters = std::abs(at.zoneMinutes) / 15;
    // An offset of 60 minutes ends the stamp with "+04", and -330 ends it with "-22".
    return local.toString(QStringLiteral("yy/MM/dd,HH:mm:ss"))
           + QStringLiteral("%1%2").arg(at.zoneMinutes < 0 ? '-' : '+').arg(quarters, 2, 10, QChar('0'));
}

QByteArray EncodeDeliverPdu(const SimDeliverPart &part, int *tpduLength)
{
    QByteArray tpdu;
    tpdu.append(char(kDeliverFirstOctet | (part.concatReference >= 0 ? kUserDataHeaderIndicator : 0)));
    tpdu.append(Address(part.sender));
    tpdu.append('\0'); // TP-PID: a plain message
    tpdu.append(char(DataCodingScheme(part)));
    tpdu.append(EncodeTimestamp(part.sentAt));
    tpdu.append(UserData(part));
    return Finish(ServiceCentre(part.serviceCentre), tpdu, tpduLength);
}

QByteArray EncodeStatusReportPdu(const SimStatusReport &report, int *tpduLength)
{
    QByteArray tpdu;
    tpdu.append(char(kStatusReportFirstOctet));
    // Only the low 8 bits of the reference fit in TP-MR.
    tpdu.append(char(report.reference & 0xFF));
    tpdu.append(Address(report.recipient));
    tpdu.append(EncodeTimestamp(report.submittedAt));
    tpdu.append(EncodeTimestamp(report.dischargedAt));
    tpdu.append(char(report.status & 0xFF));
    return Finish(ServiceCentre(report.serviceCentre), tpdu, tpduLength);
}

} // namespace velmo::sim
