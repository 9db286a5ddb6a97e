/*
 * Converts between text and the GSM 7-bit default alphabet with its extension table, and between
 * septets and packed octets. Decoding runs UnpackSeptets and then GsmSeptetsToText. Encoding runs
 * TextToGsmSeptets and then PackSeptets. GsmSeptetLength sizes text by the same lookups without
 * building septets. Every character lookup is a linear scan of the two tables below.
 */
#include "SimGsmAlphabet.h"

namespace velmo::sim {

namespace {

// 0x1B (the escape) shows as a no-break space when it stands alone.
constexpr char16_t kDefault[128] = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ', u'\u00A0', u'Æ', u'æ', u'ß', u'É',
    u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'¡', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§',
    u'¿', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

struct Extension {
    int septet;
    char16_t c;
};

constexpr Extension kExtension[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'€'},
};

} // namespace

QChar GsmDefaultChar(int septet)
{
    // Masking keeps any int inside the 128 entries, so 0x80 reads as '@'.
    return QChar(kDefault[septet & 0x7F]);
}

QChar GsmExtensionChar(int septet)
{
    for (const Extension &e : kExtension)
        if (e.septet == septet)
            return QChar(e.c);
    return {};
}

bool UnpackSeptets(const QByteArray &octets, int skipBits, int count, QByteArray &septets)
{
    // The check runs before any read. For example, 3 septets with no fill need (0+21+7)/8 = 3
    // octets. The qint64 arithmetic keeps a large count from overflowing the check.
    if (skipBits < 0 || count < 0 || (qint64(skipBits) + qint64(count) * 7 + 7) / 8 > octets.size())
        return false;
    septets.clear();
    septets.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int bit = skipBits + i * 7;
        const int at = bit / 8;
        const int shift = bit % 8;
        int value = quint8(octets[at]) >> shift;
        // From shift 2 on, a septet's top bits lie in the next octet. Example: the third septet
        // starts at bit 14, so it takes 2 bits from octet 1 and 5 bits from octet 2.
        if (shift > 1)
            value |= quint8(octets[at + 1]) << (8 - shift);
        septets.append(char(value & 0x7F));
    }
    return true;
}

QString GsmSeptetsToText(const QByteArray &septets)
{
    QString text;
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const int septet = septets[i];
        // An escape as the last septet has nothing to extend, so it falls through to the default
        // table's no-break space.
        if (septet == kGsmEscape && i + 1 < septets.size()) {
            const int next = septets[++i];
            const QChar extended = GsmExtensionChar(next);
            // When the extension table lacks the next septet, the plain default character is used
            // and the escape itself leaves no trace.
            text.append(extended.isNull() ? GsmDefaultChar(next) : extended);
            continue;
        }
        text.append(GsmDefaultChar(septet));
    }
    return text;
}

int GsmSeptetLength(const QString &text, bool *representable)
{
    if (representable)
        *representable = true;
    int length = 0;
    for (const QChar c : text) {
        bool found = false;
        // Skipping the escape's slot keeps a no-break space in the text from matching it. Such a
        // character is found in neither table, counts one and clears *representable.
        for (int septet = 0; septet < 128 && !found; ++septet)
            found = septet != kGsmEscape && kDefault[septet] == c.unicode();
        if (found) {
            ++length;
            continue;
        }
        for (const Extension &e : kExtension)
            found = found || e.c == c.unicode();
        if (!found && representable)
            *representable = false;
        // For example, "a€" counts 1 + 2 = 3, and "a" followed by an unknown character counts 2.
        length += found ? 2 : 1;
    }
    return length;
}

bool TextToGsmSeptets(const QString &text, QByteArray &septets)
{
    septets.clear();
    for (const QChar c : text) {
        int found = -1;
        for (int septet = 0; septet < 128 && found < 0; ++septet)
            if (septet != kGsmEscape && kDefault[septet] == c.unicode())
                found = septet;
        if (found >= 0) {
            septets.append(char(found));
            continue;
        }
        for (const Extension &e : kExtension)
            if (found < 0 && e.c == c.unicode())
                found = e.septet;
        // Stops at the first character in neither table, leaving the septets converted so far.
        if (found < 0)
            return false;
        septets.append(char(kGsmEscape));
        septets.append(char(found));
    }
    return true;
}

QByteArray PackSeptets(const QByteArray &septets, int fillBits)
{
    // The octet count rounds up. For example, 8 septets take (0+56+7)/8 = 7 octets with no fill,
    // and (1+56+7)/8 = 8 octets with one fill bit.
    QByteArray octets((fillBits + septets.size() * 7 + 7) / 8, '\0');
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const qsizetype bit = fillBits + i * 7;
        const int value = septets[i] & 0x7F;
        // Each septet is ORed into place, so the buffer must start zeroed. From bit offset 2 on, a
        // septet's top bits spill into the next octet.
        octets[bit / 8] = char(quint8(octets[bit / 8]) | quint8(value << (bit % 8)));
        if (bit % 8 > 1)
            octets[bit / 8 + 1] = char(quint8(octets[bit / 8 + 1]) | quint8(value >> (8 - bit % 8)));
    }
    return octets;
}

} // namespace velmo::sim
