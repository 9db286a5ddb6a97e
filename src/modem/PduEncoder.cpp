#include "modem/PduEncoder.h"

#include <algorithm>
#include <array>

namespace velmo::modem {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

constexpr quint8 kEscape = 27;
constexpr int kFirstOctet = 0x11;       // SMS-SUBMIT, relative validity period
constexpr int kFirstOctetHeader = 0x51; // the same with a user data header
constexpr int kValidity = 0x8F;         // 12 hours
constexpr int kHeaderOctets = 7;
constexpr int kHeaderSeptets = 8; // 7 octets fill exactly 8 septets: no fill bits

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

// The GSM 7-bit default alphabet, by septet (27 is the escape, not a character).
constexpr char16_t kDefaultAlphabet[128] = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ', 0,     u'Æ', u'æ', u'ß', u'É',
    u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'¡', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§',
    u'¿', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

// The extension table: reached through the escape septet.
constexpr struct {
    char16_t c;
    quint8 septet;
} kExtensionTable[] = {
    {u'\f', 10}, {u'^', 20}, {u'{', 40}, {u'}', 41}, {u'\\', 47},
    {u'[', 60}, {u'~', 61}, {u']', 62}, {u'|', 64}, {u'€', 101},
};

constexpr qint16 kNoSeptet = -1;
constexpr qint16 kEscaped = kGsmExtensionMark; // added to the septet of an extension character

// Every UTF-16 unit's septet, built once from the two tables above, so the
// encoder and NeedsUnicode cannot disagree.
const std::array<qint16, 0x10000> &SeptetTable()
{
    static const std::array<qint16, 0x10000> table = [] {
        std::array<qint16, 0x10000> t;
        t.fill(kNoSeptet);
        for (int septet = 0; septet < 128; ++septet)
            if (septet != kEscape)
                t[kDefaultAlphabet[septet]] = qint16(septet);
        for (const auto &e : kExtensionTable)
            t[e.c] = qint16(kEscaped + e.septet);
        return t;
    }();
    return table;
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
    if (number.isEmpty())
        return {}; // a message needs a destination; only the centre may be left out
    const QString centre = EncodeAddress(serviceCentre, true);
    const QString destination = EncodeAddress(number, false);
    if (centre.isEmpty() || destination.isEmpty())
        return {};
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

bool IsValidAddress(QStringView number)
{
    if (number.startsWith(u'+'))
        number = number.mid(1);
    if (number.isEmpty() || number.size() > kMaxAddressDigits)
        return false;
    return std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString EncodeAddress(const QString &number, bool isServiceCentre)
{
    if (number.isEmpty())
        return QStringLiteral("00");
    if (!IsValidAddress(number))
        return {};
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
    const auto &table = SeptetTable();
    std::vector<quint8> septets;
    septets.reserve(size_t(text.size()) + 8);
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        const qint16 septet = table[c];
        if (septet >= kEscaped) {
            septets.push_back(kEscape);
            septets.push_back(quint8(septet - kEscaped));
        } else if (septet != kNoSeptet) {
            septets.push_back(quint8(septet));
        } else {
            septets.push_back(quint8(c & 0x7F)); // no place in the alphabet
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
    const auto &table = SeptetTable();
    return std::any_of(text.begin(), text.end(), [&table](QChar c) { return table[c.unicode()] == kNoSeptet; });
}

QString FromGsmSeptets(const std::vector<quint8> &septets)
{
    QString text;
    text.reserve(qsizetype(septets.size()));
    for (size_t i = 0; i < septets.size(); ++i) {
        const quint8 septet = septets[i] & 0x7F;
        if (septet != kEscape) {
            text += QChar(kDefaultAlphabet[septet]);
            continue;
        }
        if (i + 1 == septets.size())
            break; // an escape with nothing after it says nothing
        const quint8 next = septets[++i] & 0x7F;
        const auto *e = std::find_if(std::begin(kExtensionTable), std::end(kExtensionTable),
                                     [next](const auto &entry) { return entry.septet == next; });
        // An escape the table does not know shows its base character, as receivers are asked to.
        text += e != std::end(kExtensionTable) ? QChar(e->c) : (next == kEscape ? QChar(u' ') : QChar(kDefaultAlphabet[next]));
    }
    return text;
}

int GsmSeptetOf(QChar c)
{
    const qint16 septet = SeptetTable()[c.unicode()];
    return septet == kNoSeptet ? -1 : septet;
}

qsizetype GsmPartEnd(const std::vector<quint8> &septets, qsizetype start, qsizetype limit)
{
    qsizetype end = start;
    while (end < qsizetype(septets.size())) {
        const qsizetype width = septets[size_t(end)] == kEscape && end + 1 < qsizetype(septets.size()) ? 2 : 1;
        if (end + width - start > limit)
            break;
        end += width;
    }
    return end;
}

qsizetype Ucs2PartEnd(QStringView text, qsizetype start, qsizetype limit)
{
    qsizetype end = std::min<qsizetype>(start + limit, text.size());
    // A pair cut in two would reach the phone as two broken characters.
    if (end < text.size() && end - start > 1 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return end;
}

int ConcatPartsNeeded(const QString &text, bool unicode)
{
    int parts = 0;
    if (unicode) {
        for (qsizetype at = 0; at < text.size(); ++parts)
            at = Ucs2PartEnd(text, at, kUcs2PartUnits);
        return parts;
    }
    const std::vector<quint8> septets = ToGsmSeptets(text);
    for (qsizetype at = 0; at < qsizetype(septets.size()); ++parts)
        at = GsmPartEnd(septets, at, kGsmPartSeptets);
    return parts;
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
    if (total < 1 || total > kMaxConcatParts || index < 1 || index > total)
        return {};
    if (index == 1) {
        state = CConcatEncoderState{};
        state.unicode = unicode;
        if (unicode)
            state.text = text;
        else
            state.septets = ToGsmSeptets(text);
    } else if (index != state.partsDone + 1 || unicode != state.unicode) {
        return {}; // the text kept belongs to another message or another coding
    }

    QString slice;
    int userDataLength = 0;
    qsizetype next = 0;
    if (unicode) {
        const qsizetype start = std::min<qsizetype>(state.nextUnit, state.text.size());
        next = Ucs2PartEnd(state.text, start, kUcs2PartUnits);
        slice = ToUcs2Hex(QStringView(state.text).mid(start, next - start));
        userDataLength = int((next - start) * 2 + kHeaderOctets);
    } else {
        // Each part packs its own septets: the 7-octet header fills exactly 8
        // septets, so a part's text starts on a septet boundary with no fill bits.
        const qsizetype start = std::min<qsizetype>(state.nextUnit, qsizetype(state.septets.size()));
        next = GsmPartEnd(state.septets, start, kGsmPartSeptets);
        const std::vector<quint8> part(state.septets.begin() + start, state.septets.begin() + next);
        slice = PackSeptets(part, &state.oneDataBit);
        userDataLength = int(part.size()) + kHeaderSeptets;
    }
    if (slice.isEmpty())
        return {}; // a part without text would be charged and leave the phone waiting
    state.nextUnit = int(next);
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
