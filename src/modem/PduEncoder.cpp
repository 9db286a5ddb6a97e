#include "modem/PduEncoder.h"

#include <algorithm>

namespace velmo::modem {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

constexpr quint8 kEscape = 27;
constexpr int kFirstOctet = 0x11;       // SMS-SUBMIT, relative validity period
constexpr int kFirstOctetHeader = 0x51; // the same with a user data header
constexpr int kValidity = 0x8F;         // 12 hours
constexpr int kHeaderOctets = 7;
constexpr int kHeaderSeptets = 8; // 7 octets fill exactly 8 septets: no fill bits
constexpr qsizetype kUcs2PartUnits = 66;
constexpr qsizetype kGsmPartOctets = 133; // 152 septets, so every slice starts on a septet

inline void WriteOctet(QChar *&out, unsigned value)
{
    *out++ = QChar(kHexDigits[(value >> 4) & 0xF]);
    *out++ = QChar(kHexDigits[value & 0xF]);
}

inline void AppendOctet(QString &out, unsigned value)
{
    out += QChar(kHexDigits[(value >> 4) & 0xF]);
    out += QChar(kHexDigits[value & 0xF]);
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 0;
}

char16_t Ucs2UnitAt(const QString &payload, qsizetype unit)
{
    const qsizetype at = unit * 4;
    return char16_t((HexValue(payload[at]) << 12) | (HexValue(payload[at + 1]) << 8)
                    | (HexValue(payload[at + 2]) << 4) | HexValue(payload[at + 3]));
}

// Characters reached through the escape septet.
int ExtensionSeptet(char16_t c)
{
    switch (c) {
    case u'^': return 20;
    case u'{': return 40;
    case u'}': return 41;
    case u'\\': return 47;
    case u'[': return 60;
    case u'~': return 61;
    case u']': return 62;
    case u'|': return 64;
    case u'€': return 101;
    default: return -1;
    }
}

// Characters whose septet differs from the low seven bits of their code.
int TableSeptet(char16_t c)
{
    switch (c) {
    case u'@': return 0;
    case u'£': return 1;
    case u'$': return 2;
    case u'¥': return 3;
    case u'è': return 4;
    case u'é': return 5;
    case u'ù': return 6;
    case u'ì': return 7;
    case u'ò': return 8;
    case u'Ç': return 9;
    case u'Ø': return 11;
    case u'ø': return 12;
    case u'Å': return 14;
    case u'å': return 15;
    case u'_': return 17;
    case u'Æ': return 28;
    case u'æ': return 29;
    case u'ß': return 30;
    case u'É': return 31;
    case u'¤': return 36;
    case u'¡': return 64;
    case u'Ä': return 91;
    case u'Ö': return 92;
    case u'Ñ': return 93;
    case u'Ü': return 94;
    case u'§': return 95;
    case u'¿': return 96;
    case u'ä': return 123;
    case u'ö': return 124;
    case u'ñ': return 125;
    case u'ü': return 126;
    case u'à': return 127;
    default: return -1;
    }
}

bool IsGsmCharacter(char16_t c)
{
    if (c == 10 || c == 12 || c == 13)
        return true;
    if (c >= 32 && c <= 126)
        return c != 96;
    switch (c) {
    case u'¡': case u'£': case u'¤': case u'¥': case u'§': case u'¿':
    case u'Ä': case u'Å': case u'Æ': case u'Ç': case u'É': case u'Ñ': case u'Ö': case u'Ø':
    case u'Ü': case u'ß': case u'à': case u'ä': case u'å': case u'æ': case u'è': case u'é':
    case u'ì': case u'ñ': case u'ò': case u'ö': case u'ø': case u'ù': case u'ü':
    case u'Γ': case u'Δ': case u'Θ': case u'Λ': case u'Ξ': case u'Π': case u'Σ': case u'Φ':
    case u'Ψ': case u'Ω':
    case u'€':
        return true;
    default:
        return false;
    }
}

int CodingScheme(bool unicode, bool flash)
{
    return (unicode ? 0x08 : 0x00) | (flash ? 0x10 : 0x00);
}

// Service centre, then the TPDU header fields up to the user data length.
// `header` is the user data header, empty for a single message.
PduResult Assemble(const QString &number, const QString &serviceCentre, bool unicode, bool flash,
                   int userDataLength, QStringView header, QStringView userData)
{
    const QString centre = EncodeAddress(serviceCentre, true);
    const QString destination = EncodeAddress(number, false);
    PduResult result;
    QString &hex = result.hex;
    hex.reserve(centre.size() + destination.size() + 12 + header.size() + userData.size());
    hex += centre;
    AppendOctet(hex, header.isEmpty() ? kFirstOctet : kFirstOctetHeader);
    AppendOctet(hex, 0x00); // message reference: the modem assigns it
    hex += destination;
    AppendOctet(hex, 0x00); // protocol identifier
    AppendOctet(hex, CodingScheme(unicode, flash));
    AppendOctet(hex, kValidity);
    AppendOctet(hex, unsigned(userDataLength) & 0xFF); // above 255 cannot be represented
    hex += header;
    hex += userData;
    result.tpduLength = int((hex.size() - centre.size()) / 2);
    return result;
}

} // namespace

QString EncodeAddress(const QString &number, bool isServiceCentre)
{
    if (number.isEmpty())
        return QStringLiteral("00");
    QStringView digits(number);
    int type = 0x81;
    if (digits.startsWith(u'+')) {
        type = 0x91;
        digits = digits.mid(1);
    }
    const qsizetype swappedSize = (digits.size() + 1) / 2 * 2;
    const qsizetype length = isServiceCentre ? swappedSize / 2 + 1 : digits.size();

    QString field(4 + swappedSize, Qt::Uninitialized);
    QChar *out = field.data();
    WriteOctet(out, unsigned(length) & 0xFF);
    WriteOctet(out, unsigned(type));
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        *out++ = i + 1 < digits.size() ? digits[i + 1] : QChar(u'F');
        *out++ = digits[i];
    }
    return field;
}

std::vector<quint8> ToGsmSeptets(const QString &text)
{
    std::vector<quint8> septets;
    septets.reserve(size_t(text.size()) + 8);
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (const int extension = ExtensionSeptet(c); extension >= 0) {
            septets.push_back(kEscape);
            septets.push_back(quint8(extension));
        } else if (const int septet = TableSeptet(c); septet >= 0) {
            septets.push_back(quint8(septet));
        } else {
            septets.push_back(quint8(c & 0x7F));
        }
    }
    return septets;
}

QString PackSeptets(const std::vector<quint8> &septets, bool *oneDataBit)
{
    const size_t bits = septets.size() * 7;
    const size_t octets = (bits + 7) / 8;
    QString hex(qsizetype(octets * 2), Qt::Uninitialized);
    QChar *out = hex.data();
    quint32 pending = 0; // bits not yet written, oldest in bit 0
    int held = 0;
    for (quint8 septet : septets) {
        pending |= quint32(septet & 0x7F) << held;
        held += 7;
        if (held >= 8) {
            WriteOctet(out, pending & 0xFF);
            pending >>= 8;
            held -= 8;
        }
    }
    if (held > 0)
        WriteOctet(out, pending & 0xFF);
    if (oneDataBit)
        *oneDataBit = bits % 8 == 1;
    return hex;
}

QString ToUcs2Hex(QStringView text)
{
    QString hex(text.size() * 4, Qt::Uninitialized);
    QChar *out = hex.data();
    for (QChar c : text) {
        WriteOctet(out, c.unicode() >> 8);
        WriteOctet(out, c.unicode() & 0xFF);
    }
    return hex;
}

QString NormalizeLineBreaks(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

bool NeedsUnicode(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !IsGsmCharacter(c.unicode()); });
}

PduResult EncodeSubmitPdu(const QString &text, const QString &number, const QString &serviceCentre,
                          bool unicode, bool flash)
{
    if (unicode)
        return Assemble(number, serviceCentre, true, flash, int(text.size() * 2), {}, ToUcs2Hex(text));
    const std::vector<quint8> septets = ToGsmSeptets(text);
    return Assemble(number, serviceCentre, false, flash, int(septets.size()), {}, PackSeptets(septets));
}

PduResult EncodeSubmitPduPart(const QString &text, const QString &number, const QString &serviceCentre,
                              bool unicode, bool flash, int total, int index, quint32 reference,
                              CConcatEncoderState &state)
{
    if (total < 1 || index < 1 || index > total)
        return {};
    if (index == 1) {
        state = CConcatEncoderState{};
        state.unicode = unicode;
        state.payload = unicode ? ToUcs2Hex(text) : PackSeptets(ToGsmSeptets(text), &state.oneDataBit);
    } else if (index != state.partsDone + 1 || unicode != state.unicode) {
        return {}; // the payload kept belongs to another message or another coding
    }

    const QString &payload = state.payload;
    QStringView slice;
    int userDataLength = 0;
    if (unicode) {
        const qsizetype units = payload.size() / 4;
        const qsizetype start = std::min<qsizetype>(state.nextUnit, units);
        qsizetype count = std::min(kUcs2PartUnits, units - start);
        // A pair cut in two would reach the phone as two broken characters.
        const qsizetype last = start + kUcs2PartUnits - 1;
        if (count == kUcs2PartUnits && last + 1 < units && QChar::isHighSurrogate(Ucs2UnitAt(payload, last))
            && QChar::isLowSurrogate(Ucs2UnitAt(payload, last + 1)))
            --count;
        slice = QStringView(payload).mid(start * 4, count * 4);
        userDataLength = int(count * 2 + kHeaderOctets);
        state.nextUnit = int(start + count);
    } else {
        const qsizetype octets = payload.size() / 2;
        const qsizetype start = std::min<qsizetype>(state.nextUnit, octets);
        const qsizetype count = std::min(kGsmPartOctets, octets - start);
        slice = QStringView(payload).mid(start * 2, count * 2);
        userDataLength = int(count * 8 / 7 + kHeaderSeptets);
        // The slice that ends the text counts its half-empty last octet as a septet too many.
        if (state.oneDataBit && count > 0 && start + count == octets)
            --userDataLength;
        state.nextUnit = int(start + count);
    }
    state.partsDone = index;

    QString header(kHeaderOctets * 2, Qt::Uninitialized);
    QChar *out = header.data();
    WriteOctet(out, 0x06); // header length
    WriteOctet(out, 0x08); // concatenation, 16-bit reference
    WriteOctet(out, 0x04); // element length
    WriteOctet(out, (reference >> 8) & 0xFF);
    WriteOctet(out, reference & 0xFF);
    WriteOctet(out, unsigned(total) & 0xFF);
    WriteOctet(out, unsigned(index) & 0xFF);
    return Assemble(number, serviceCentre, unicode, flash, userDataLength, header, slice);
}

} // namespace velmo::modem
