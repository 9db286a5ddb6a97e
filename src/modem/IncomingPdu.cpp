/*
 * Decodes what a modem hands over about messages: received messages (SMS-DELIVER) and status
 * reports as hex PDUs, and status reports as text lines. A COctets reader walks the hex once. The
 * field readers pull from it in PDU order, and each decoder checks the reader's short flag at a
 * few points instead of after every octet. Addresses, service centre and time stamps use swapped
 * semi-octets. User data is unpacked as GSM septets, UCS2 or raw octets according to the coding
 * scheme, after skipping any user data header, whose concatenation element is kept. Callers say
 * whether the hex begins with a service-centre field.
 */
#include "modem/IncomingPdu.h"

#include "modem/PduEncoder.h"

#include <QList>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <vector>

namespace velmo::modem {

namespace {

// The low two bits of a PDU's first octet give its type; these are the two types decoded here.
constexpr int kTypeDeliver = 0;
constexpr int kTypeStatusReport = 2;
// The first-octet bit saying the user data begins with a header.
constexpr int kHeaderIndicator = 0x40;
constexpr int kAlphanumeric = 0x50; // type-of-number bits of an address that is text

// The octets of a hex text, read front to back; a read past the end marks
// the reader short and gives 0, so a decoder checks once at the end of a field.
class COctets {
public:
    explicit COctets(QByteArrayView hex)
    {
        // Surrounding whitespace is trimmed. An odd digit count or any non-hex character marks the
        // reader bad and leaves it empty, so every read from it is short.
        const QByteArray trimmed = hex.toByteArray().trimmed();
        if (trimmed.size() % 2 != 0) {
            m_bad = true;
            return;
        }
        for (char c : trimmed)
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                m_bad = true;
                return;
            }
        m_bytes = QByteArray::fromHex(trimmed);
    }
    bool Bad() const { return m_bad; }
    bool Short() const { return m_short; }
    qsizetype Left() const { return m_bytes.size() - m_at; }
    int Next()
    {
        // Past the end a read gives 0 and sets the short flag, which then stays set.
        if (m_at >= m_bytes.size()) {
            m_short = true;
            return 0;
        }
        return quint8(m_bytes[m_at++]);
    }
    QByteArray Take(qsizetype count)
    {
        // Take clamps to what is left and marks the reader short, so the caller gets the partial
        // octets.
        if (count > Left()) {
            m_short = true;
            count = Left();
        }
        QByteArray out = m_bytes.mid(m_at, count);
        m_at += count;
        return out;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_bad = false;
    bool m_short = false;
};

// Decoders call this with the comma operator to set the message and return nullopt in one
// statement.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Septets packed least significant bit first, from `skipBits` into `octets`.
std::vector<quint8> Unpack(const QByteArray &octets, int count, int skipSeptets = 0)
{
    std::vector<quint8> septets;
    septets.reserve(size_t(std::max(0, count - skipSeptets)));
    // Septet i starts at bit 7*i: for i = 1 that is bit 7, the top bit of octet 0 plus the low six
    // bits of octet 1. A septet starting at shift 0 or 1 fits in one octet, hence the check on
    // shift. Missing octets read as 0, and leading skipped septets are never returned.
    for (int i = skipSeptets; i < count; ++i) {
        const int bit = i * 7;
        const int at = bit / 8;
        const int shift = bit % 8;
        int value = at < octets.size() ? quint8(octets[at]) >> shift : 0;
        if (shift > 1 && at + 1 < octets.size())
            value |= quint8(octets[at + 1]) << (8 - shift);
        septets.push_back(quint8(value & 0x7F));
    }
    return septets;
}

QChar SemiOctetDigit(int nibble)
{
    // Nibbles 10 to 14 stand for "*", "#", "a", "b" and "c"; 15 is the filler and gives a null
    // QChar, which ends the number.
    static constexpr char16_t kDigits[] = u"0123456789*#abc";
    return nibble < 15 ? QChar(kDigits[nibble]) : QChar();
}

QString SwappedDigits(const QByteArray &octets, int digits)
{
    QString out;
    for (int i = 0; i < digits; ++i) {
        // Each octet holds two digits, low nibble first, so octet 0x21 gives "12"; past the given
        // octets 0xFF acts as filler and stops the digits.
        const int octet = i / 2 < octets.size() ? quint8(octets[i / 2]) : 0xFF;
        const QChar c = SemiOctetDigit(i % 2 == 0 ? octet & 0xF : octet >> 4);
        if (c.isNull())
            break;
        out += c;
    }
    return out;
}

// An originating or recipient address: its length in digits, its type, its digits.
QString ReadAddress(COctets &in, int *type)
{
    // The length counts digits, not octets: 11 digits take (11+1)/2 = 6 octets.
    const int digits = in.Next();
    const int toa = in.Next();
    if (type)
        *type = toa;
    const QByteArray octets = in.Take((digits + 1) / 2);
    // For a text address the digit count gives the septets: 14 semi-octets are 7 octets, 14*4/7 =
    // 8 septets.
    if ((toa & 0x70) == kAlphanumeric)
        return FromGsmSeptets(Unpack(octets, digits * 4 / 7));
    const QString number = SwappedDigits(octets, digits);
    // Type-of-number 0x10, as in type 0x91, gets a leading "+".
    return (toa & 0x70) == 0x10 && !number.isEmpty() ? QLatin1Char('+') + number : number;
}

// The service-centre field: its length in octets (type included), then the number.
QString ReadServiceCentre(COctets &in)
{
    // This length is in octets and includes the type octet: 7 gives 6 number octets, up to 12
    // digits. Length 0 means no centre and reads nothing more.
    const int length = in.Next();
    if (length == 0)
        return {};
    const int toa = in.Next();
    const QString number = SwappedDigits(in.Take(length - 1), (length - 1) * 2);
    return (toa & 0x70) == 0x10 && !number.isEmpty() ? QLatin1Char('+') + number : number;
}

int SwappedBcd(int octet, bool *ok)
{
    const int low = octet & 0xF;
    const int high = octet >> 4;
    // A nibble above 9 clears `*ok` but a value is still returned; `*ok` is never set back to true
    // here.
    if (low > 9 || high > 9)
        *ok = false;
    return low * 10 + high;
}

// Seven semi-octet fields: year, month, day, hour, minute, second and the
// zone in quarter hours, whose first digit's top bit is its sign. A stamp
// that is no time gives an invalid QDateTime, not a failed decode.
QDateTime ReadTimeStamp(COctets &in)
{
    int field[6];
    bool ok = true;
    for (int &f : field)
        f = SwappedBcd(in.Next(), &ok);
    const int zone = in.Next();
    // The zone's low three bits are the tens digit, bit 3 the sign and the high nibble the units:
    // 0x0A is tens 2, units 0, negative, so -20 quarters, -18000 seconds.
    const int quarters = (zone & 0x07) * 10 + (zone >> 4);
    if (!ok || (zone >> 4) > 9)
        return {};
    const int offset = ((zone & 0x08) ? -quarters : quarters) * 15 * 60;
    // Years are 2000 plus the two digits.
    const QDate date(2000 + field[0], field[1], field[2]);
    const QTime time(field[3], field[4], field[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone(offset));
}

struct Coding {
    IncomingCoding coding = IncomingCoding::Gsm7;
    int messageClass = -1;
};

// A data coding scheme's alphabet and class; reserved values read as the
// default alphabet, compressed data is shown as its octets.
Coding CodingOf(int dcs)
{
    Coding c;
    const int group = dcs >> 4;
    // In groups 0 to 7 the class is set only when bit 4 says so; bit 5 (compressed) and alphabet 1
    // give EightBit, alphabet 2 UCS2, alphabets 0 and 3 stay GSM 7-bit. Group E is UCS2 without a
    // class, group F always has a class and uses bit 2 for 8-bit data, and groups 8 to D keep the
    // defaults.
    if (group <= 0x7) {
        if (dcs & 0x10)
            c.messageClass = dcs & 0x3;
        if (dcs & 0x20)
            c.coding = IncomingCoding::EightBit;
        else if (((dcs >> 2) & 0x3) == 1)
            c.coding = IncomingCoding::EightBit;
        else if (((dcs >> 2) & 0x3) == 2)
            c.coding = IncomingCoding::Ucs2;
    } else if (group == 0xE) {
        c.coding = IncomingCoding::Ucs2;
    } else if (group == 0xF) {
        c.messageClass = dcs & 0x3;
        if (dcs & 0x04)
            c.coding = IncomingCoding::EightBit;
    }
    return c;
}

std::optional<ConcatHeader> ConcatOf(const QByteArray &header)
{
    qsizetype at = 0;
    // Walks the elements as id, length, value; an element cut off by the header's end stops the
    // walk. Id 0x00 has an 8-bit reference, id 0x08 a 16-bit big-endian one; other ids, or a known
    // id with the wrong length, are skipped.
    while (at + 2 <= header.size()) {
        const int id = quint8(header[at]);
        const int length = quint8(header[at + 1]);
        const QByteArray value = header.mid(at + 2, length);
        at += 2 + length;
        if (value.size() < length)
            break;
        ConcatHeader c;
        if (id == 0x00 && length == 3) {
            c.reference = quint8(value[0]);
            c.total = quint8(value[1]);
            c.sequence = quint8(value[2]);
        } else if (id == 0x08 && length == 4) {
            c.reference = quint8(value[0]) << 8 | quint8(value[1]);
            c.total = quint8(value[2]);
            c.sequence = quint8(value[3]);
            c.sixteenBit = true;
        } else {
            continue;
        }
        // A part numbered outside its message is no concatenation to join.
        if (c.total == 0 || c.sequence == 0 || c.sequence > c.total)
            continue;
        // The first valid concatenation element wins.
        return c;
    }
    return std::nullopt;
}

int MessageType(bool withServiceCentre, COctets &in)
{
    // Steps over the service-centre field by its length octet, then keeps only the type bits of
    // the first octet.
    if (withServiceCentre)
        in.Take(in.Next());
    return in.Next() & 0x3;
}

} // namespace

DeliveryState DeliveryStateOf(int tpStatus)
{
    // TP-Status 0x00 to 0x1F is a finished delivery, 0x20 to 0x3F means the centre is still
    // trying, and every other value counts as failed.
    if (tpStatus >= 0x00 && tpStatus <= 0x1F)
        return DeliveryState::Delivered;
    if (tpStatus >= 0x20 && tpStatus <= 0x3F)
        return DeliveryState::Pending;
    return DeliveryState::Failed;
}

DeliveryState StatusReport::State() const
{
    return DeliveryStateOf(status);
}

IncomingKind KindOfPdu(QByteArrayView hex, bool withServiceCentre)
{
    COctets in(hex);
    const int type = MessageType(withServiceCentre, in);
    // A bad reader, or one short before the first octet, gives Other, as does any type but these
    // two.
    if (in.Bad() || in.Short())
        return IncomingKind::Other;
    if (type == kTypeDeliver)
        return IncomingKind::Deliver;
    if (type == kTypeStatusReport)
        return IncomingKind::StatusReport;
    return IncomingKind::Other;
}

std::optional<DeliverMessage> DecodeDeliver(QByteArrayView hex, QString *error, bool withServiceCentre)
{
    COctets in(hex);
    if (in.Bad())
        return Fail(error, QStringLiteral("not hex")), std::nullopt;
    DeliverMessage m;
    if (withServiceCentre)
        m.serviceCentre = ReadServiceCentre(in);
    const int first = in.Next();
    // The type is checked only when the first octet was really read; a short reader is caught
    // after the fields before the text.
    if (!in.Short() && (first & 0x3) != kTypeDeliver)
        return Fail(error, QStringLiteral("not a received message")), std::nullopt;
    m.sender = ReadAddress(in, &m.senderType);
    in.Next(); // protocol identifier
    const Coding coding = CodingOf(in.Next());
    m.coding = coding.coding;
    m.messageClass = coding.messageClass;
    m.sentAt = ReadTimeStamp(in);
    const int length = in.Next();
    if (in.Short())
        return Fail(error, QStringLiteral("cut short before its text")), std::nullopt;

    // For GSM 7-bit the length counts septets, so 160 septets take (160*7+7)/8 = 140 octets; for
    // the other codings it counts octets.
    const int octetCount = m.coding == IncomingCoding::Gsm7 ? (length * 7 + 7) / 8 : length;
    const QByteArray data = in.Take(octetCount);
    if (in.Short())
        return Fail(error, QStringLiteral("cut short in its text")), std::nullopt;

    int headerOctets = 0;
    if (first & kHeaderIndicator) {
        // The first data octet gives the header's length without itself: 5 means 6 header octets.
        // With the flag set but no data this is 1, which fails the check below.
        headerOctets = data.isEmpty() ? 1 : 1 + quint8(data[0]);
        if (headerOctets > data.size())
            return Fail(error, QStringLiteral("a header longer than its data")), std::nullopt;
        m.concat = ConcatOf(data.mid(1, headerOctets - 1));
    }
    switch (m.coding) {
    case IncomingCoding::Gsm7: {
        // The header is padded to a septet boundary: 6 header octets are 48 bits, so (48+6)/7 = 7
        // septets are skipped before the text.
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        m.text = FromGsmSeptets(Unpack(data, length, std::min(headerSeptets, length)));
        break;
    }
    case IncomingCoding::Ucs2: {
        const QByteArray body = data.mid(headerOctets);
        QString text;
        text.reserve(body.size() / 2);
        // UCS2 units are big-endian pairs; a trailing odd octet is dropped.
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            text += QChar(char16_t(quint8(body[i]) << 8 | quint8(body[i + 1])));
        m.text = text;
        break;
    }
    case IncomingCoding::EightBit:
        // 8-bit and compressed data become upper-case hex of the octets after the header.
        m.text = QString::fromLatin1(data.mid(headerOctets).toHex().toUpper());
        break;
    }
    return m;
}

std::optional<StatusReport> DecodeStatusReport(QByteArrayView hex, QString *error, bool withServiceCentre)
{
    COctets in(hex);
    if (in.Bad())
        return Fail(error, QStringLiteral("not hex")), std::nullopt;
    if (withServiceCentre)
        ReadServiceCentre(in);
    const int first = in.Next();
    if (!in.Short() && (first & 0x3) != kTypeStatusReport)
        return Fail(error, QStringLiteral("not a status report")), std::nullopt;
    StatusReport r;
    r.reference = in.Next();
    r.recipient = ReadAddress(in, nullptr);
    r.sentAt = ReadTimeStamp(in);
    r.dischargedAt = ReadTimeStamp(in);
    r.status = in.Next();
    if (in.Short())
        return Fail(error, QStringLiteral("cut short")), std::nullopt;
    return r; // the optional parameters after the status say nothing we use
}

namespace {

// "yy/MM/dd,hh:mm:ss+zz" with the zone in quarter hours.
QDateTime TextTimeStamp(const QString &text)
{
    // The zone is optional and is read in quarter hours with its sign, so "+08" gives 7200
    // seconds; no zone gives offset 0.
    static const QRegularExpression re(
        QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d),(\\d\\d):(\\d\\d):(\\d\\d)([+-]\\d\\d?)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    const int quarters = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
    return QDateTime(date, time, QTimeZone(quarters * 15 * 60));
}

QStringList SplitFields(const QString &text)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted) {
            fields << field.trimmed();
            field.clear();
        } else
            field += c;
    }
    fields << field.trimmed();
    return fields;
}

} // namespace

std::optional<StatusReport> ParseTextStatusReport(QByteArrayView line)
{
    QString text = QString::fromLatin1(line).trimmed();
    const qsizetype colon = text.indexOf(u':');
    // A "+NAME:" prefix is dropped; a line without one is read as it is.
    if (text.startsWith(u'+') && colon > 0)
        text = text.mid(colon + 1);
    // A time stamp holds a comma of its own, inside its quotes.
    const QStringList fields = SplitFields(text);
    if (fields.size() < 7)
        return std::nullopt;
    // A listing puts its index and status before the report's own seven fields.
    const QStringList own = fields.mid(fields.size() - 7);
    bool okFirst = false;
    bool okReference = false;
    bool okStatus = false;
    const int first = own[0].toInt(&okFirst);
    StatusReport r;
    r.reference = own[1].toInt(&okReference);
    r.recipient = own[2];
    const int type = own[3].toInt();
    // Type 145 is an international number, so a "+" is added when missing; the type's parse result
    // itself is not checked.
    if (type == 145 && !r.recipient.startsWith(u'+') && !r.recipient.isEmpty())
        r.recipient.prepend(u'+');
    r.sentAt = TextTimeStamp(own[4]);
    r.dischargedAt = TextTimeStamp(own[5]);
    r.status = own[6].toInt(&okStatus);
    // The reference must fit in an octet and the first octet must say status report; a time stamp
    // that does not parse only leaves that time invalid.
    if (!okFirst || (first & 0x3) != kTypeStatusReport || !okReference || r.reference < 0 || r.reference > 255
        || !okStatus)
        return std::nullopt;
    return r;
}

} // namespace velmo::modem
