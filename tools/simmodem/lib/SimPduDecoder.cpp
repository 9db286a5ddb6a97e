/*
 * Decodes the hex that AT+CMGS carries in PDU mode into a SimSubmission. DecodeSubmitPdu checks
 * the hex, turns it into octets and walks them once with a COctetReader. It reads the service
 * centre field, checks the caller's TPDU length, then reads the first octet and reference, the
 * destination, the PID and DCS, and skips any validity period. ReadUserData comes last; when the
 * header flag is set it hands the header to ReadHeader for concatenation details. Every failure
 * goes through Fail, which fills *why only when it is given. Fields already written into `out`
 * stay there.
 */
#include "SimPduDecoder.h"

#include "SimTextBody.h"

#include "SimDataCoding.h"
#include "SimGsmAlphabet.h"

namespace velmo::sim {

namespace {

constexpr int kMtiSubmit = 1;
constexpr int kTonInternational = 1;
constexpr int kTonAlphanumeric = 5;

// Reads octets front to back; each read fails once the data runs out.
class COctetReader {
public:
    // Keeps a reference to the array, not a copy, so the array must outlive the reader.
    explicit COctetReader(const QByteArray &octets) : m_octets(octets) {}

    bool Octet(int &value)
    {
        if (m_at >= m_octets.size())
            return false;
        // The cast to quint8 keeps values in 0-255 rather than sign-extending high octets into
        // negative ints.
        value = quint8(m_octets[m_at++]);
        return true;
    }
    bool Octets(int count, QByteArray &value)
    {
        // A count of 0 succeeds with an empty result. Reading past the end fails without moving
        // the position.
        if (count < 0 || m_at + count > m_octets.size())
            return false;
        value = m_octets.mid(m_at, count);
        m_at += count;
        return true;
    }
    qsizetype Left() const { return m_octets.size() - m_at; }

private:
    const QByteArray &m_octets;
    qsizetype m_at = 0;
};

bool Fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

bool IsHex(const QByteArray &hex)
{
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

char BcdChar(int nibble)
{
    // Nibbles 0-9 give digits, 0xA gives '*', 0xB gives '#', and 0xC-0xE give 'a'-'c'. Callers
    // must reject 0xF before calling, since that index reaches the literal's terminating NUL.
    return "0123456789*#abc"[nibble];
}

// The address type octet: bit 7 set, type of number in bits 6-4.
int TypeOfNumber(int type)
{
    // The bit 7 flag is masked off, so 0x91 gives 1 (international), 0x81 gives 0 and 0xD0 gives 5
    // (alphanumeric).
    return (type >> 4) & 7;
}

// TP-DA: a length in semi-octets, the type and the digits.
bool ReadDestination(COctetReader &reader, QString &destination, QString *why)
{
    int digits = 0;
    int type = 0;
    QByteArray value;
    if (!reader.Octet(digits) || !reader.Octet(type))
        return Fail(why, "destination address cut short");
    // Twenty semi-octets is at most ten value octets.
    if (digits > 20)
        return Fail(why, "destination address longer than 20 digits");
    // Two digits fit in each octet, rounded up, so 11 digits need 6 octets.
    if (!reader.Octets((digits + 1) / 2, value))
        return Fail(why, "destination address cut short");
    if (TypeOfNumber(type) == kTonAlphanumeric) {
        QByteArray septets;
        // The length counts semi-octets, i.e. 4 bits each, so 20 semi-octets hold 80 bits, and
        // 80/7 rounds down to 11 whole septets.
        UnpackSeptets(value, 0, digits * 4 / 7, septets);
        destination = GsmSeptetsToText(septets);
        return true;
    }
    if (!DecodeBcdDigits(value, digits, destination))
        return Fail(why, "destination address has a bad digit");
    if (TypeOfNumber(type) == kTonInternational)
        destination.prepend('+');
    return true;
}

// The SMSC field: a length in octets (type included), "00" for none.
bool ReadServiceCentre(COctetReader &reader, QString &number, QString *why)
{
    int length = 0;
    if (!reader.Octet(length))
        return Fail(why, "no service centre field");
    // Cleared before the "00" check, so a message with no service centre leaves an empty number
    // rather than an earlier one.
    number.clear();
    if (length == 0)
        return true;
    int type = 0;
    QByteArray value;
    // The length includes the type octet, so 11 allows ten value octets (20 digits).
    if (length > 11 || !reader.Octet(type) || !reader.Octets(length - 1, value))
        return Fail(why, "service centre field cut short");
    // The digit count follows from the octets: every octet gives two digits, minus one when the
    // last octet's high nibble is the F filler. Three octets ending "F5" therefore give 5 digits.
    const int digits = value.isEmpty() ? 0 : value.size() * 2 - ((quint8(value.back()) >> 4) == 0x0F ? 1 : 0);
    if (!DecodeBcdDigits(value, digits, number))
        return Fail(why, "service centre address has a bad digit");
    if (TypeOfNumber(type) == kTonInternational)
        number.prepend('+');
    return true;
}

// The concatenation elements of a user data header; others are skipped.
bool ReadHeader(const QByteArray &header, SimSubmission &out, QString *why)
{
    COctetReader reader(header);
    while (reader.Left() > 0) {
        int id = 0;
        int length = 0;
        QByteArray data;
        if (!reader.Octet(id) || !reader.Octet(length) || !reader.Octets(length, data))
            return Fail(why, "user data header element runs past the header");
        // IEI 0x00 holds an 8-bit reference, then the total and the sequence number.
        if (id == 0x00 && length == 3) {
            out.concatReference = quint8(data[0]);
            out.concatTotal = quint8(data[1]);
            out.concatIndex = quint8(data[2]);
        } else if (id == 0x08 && length == 4) {
            out.concatReference = quint8(data[0]) << 8 | quint8(data[1]);
            out.concatTotal = quint8(data[2]);
            out.concatIndex = quint8(data[3]);
        } else if (id == 0x00 || id == 0x08) {
            return Fail(why, "concatenation element of the wrong length");
        }
    }
    return true;
}

// TP-UDL and TP-UD; the length counts septets for the default alphabet and
// octets otherwise, header included, and must match the data exactly.
bool ReadUserData(COctetReader &reader, const SimDataCoding &coding, bool hasHeader, SimSubmission &out,
                  QString *why)
{
    int udl = 0;
    if (!reader.Octet(udl))
        return Fail(why, "no user data length");
    // Compressed GSM 7-bit data is counted in octets, not septets.
    const bool septets = coding.alphabet == SimAlphabet::Gsm7 && !coding.compressed;
    // One message carries at most 160 septets or 140 octets (TS 23.040).
    if (septets ? udl > kMaxGsmSeptets : udl > kMaxDataOctets)
        return Fail(why, QStringLiteral("user data length %1 is over the %2 of one message")
                             .arg(udl)
                             .arg(septets ? QStringLiteral("160 septets") : QStringLiteral("140 octets")));
    // Septets pack 8 to 7 octets, rounded up: 160 septets need (1120+7)/8 = 140 octets, and 10
    // septets need 9.
    const qsizetype octetCount = septets ? (udl * 7 + 7) / 8 : udl;
    // Octets left over after the user data are rejected too, not only a shortfall.
    if (reader.Left() != octetCount)
        return Fail(why, QStringLiteral("user data length %1 needs %2 octets, %3 given")
                             .arg(udl)
                             .arg(octetCount)
                             .arg(reader.Left()));
    QByteArray data;
    // Cannot fail here, since the equality check above guarantees exactly octetCount octets
    // remain.
    reader.Octets(int(octetCount), data);

    int headerOctets = 0;
    if (hasHeader) {
        // The first octet is UDHL. The header spans UDHL+1 octets including that length octet,
        // which ReadHeader does not receive.
        if (data.isEmpty() || quint8(data[0]) + 1 > data.size())
            return Fail(why, "user data header longer than the user data");
        headerOctets = quint8(data[0]) + 1;
        if (!ReadHeader(data.mid(1, headerOctets - 1), out, why))
            return false;
    }

    if (septets) {
        // The text starts at the septet boundary after the header (fill bits).
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        if (headerSeptets > udl)
            return Fail(why, "user data header longer than the user data");
        QByteArray text;
        UnpackSeptets(data, headerSeptets * 7, udl - headerSeptets, text);
        out.text = GsmSeptetsToText(text);
        return true;
    }
    const QByteArray body = data.mid(headerOctets);
    if (coding.alphabet == SimAlphabet::Ucs2) {
        if (body.size() % 2 != 0)
            return Fail(why, "UCS2 text of an odd number of octets");
        out.text.clear();
        // Big-endian UTF-16 code units. Surrogate pairs are appended unit by unit and so kept as
        // they are.
        for (qsizetype i = 0; i < body.size(); i += 2)
            out.text.append(QChar(char16_t(quint8(body[i]) << 8 | quint8(body[i + 1]))));
        return true;
    }
    out.text = QString::fromLatin1(body); // 8-bit data: one character per octet
    return true;
}

} // namespace

bool DecodeBcdDigits(const QByteArray &octets, int digits, QString &number)
{
    // The octets must cover every digit. Octets beyond them are ignored.
    if (digits < 0 || (digits + 1) / 2 > octets.size())
        return false;
    number.clear();
    for (int i = 0; i < digits; ++i) {
        const int octet = quint8(octets[i / 2]);
        const int nibble = i % 2 == 0 ? octet & 0x0F : octet >> 4;
        // F is allowed only as the trailing filler, which is checked after the loop.
        if (nibble == 0x0F)
            return false;
        number.append(QLatin1Char(BcdChar(nibble)));
    }
    // An odd count ends in the filler.
    return digits % 2 == 0 || (quint8(octets[digits / 2]) >> 4) == 0x0F;
}

bool DecodeSubmitPdu(const QByteArray &hex, int tpduLength, SimSubmission &out, QString *why)
{
    // Mode, raw hex and length are recorded before any check, so even a rejected PDU reports what
    // was submitted.
    out.mode = QStringLiteral("pdu");
    out.raw = QString::fromLatin1(hex);
    out.tpduLength = tpduLength;
    // An empty string is rejected here as well.
    if (hex.isEmpty() || hex.size() % 2 != 0 || !IsHex(hex))
        return Fail(why, "not an even number of hex digits");
    const QByteArray octets = QByteArray::fromHex(hex);
    COctetReader reader(octets);

    if (!ReadServiceCentre(reader, out.serviceCentre, why))
        return false;
    // <length> must equal the octets remaining after the service centre field, exactly.
    if (reader.Left() != tpduLength)
        return Fail(why, QStringLiteral("length %1 given, the TPDU has %2 octets").arg(tpduLength).arg(reader.Left()));

    int firstOctet = 0;
    int reference = 0;
    if (!reader.Octet(firstOctet) || !reader.Octet(reference))
        return Fail(why, "TPDU cut short");
    out.firstOctet = firstOctet;
    // The MTI in bits 0-1 must be 01.
    if ((firstOctet & 3) != kMtiSubmit)
        return Fail(why, "not an SMS-SUBMIT");
    if (!ReadDestination(reader, out.destination, why))
        return false;
    if (!reader.Octet(out.pid) || !reader.Octet(out.dcs))
        return Fail(why, "TPDU cut short");
    const SimDataCoding coding = InterpretDataCoding(out.dcs);
    out.flash = coding.Flash();
    out.unicode = coding.alphabet == SimAlphabet::Ucs2;

    QByteArray absolute;
    // The validity period format is in bits 3-4. Value 2 is one relative octet, 1 and 3 are seven
    // octets (enhanced and absolute), and 0 means no field.
    switch ((firstOctet >> 3) & 3) {
    case 2:
        if (!reader.Octet(out.validity))
            return Fail(why, "TPDU cut short");
        break;
    case 1:
    case 3:
        if (!reader.Octets(7, absolute))
            return Fail(why, "TPDU cut short");
        break;
    default:
        break;
    }
    // Bit 6 is TP-UDHI, which says whether a user data header leads the user data.
    return ReadUserData(reader, coding, (firstOctet & 0x40) != 0, out, why);
}

} // namespace velmo::sim
