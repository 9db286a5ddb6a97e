/*
 * Decodes the body of a text-mode AT+CMGS into text and checks that it fits one message. The
 * coding scheme picks the path first: UCS2 hex, or, for 8-bit, hex octets. For the default
 * alphabet the character set decides: UCS2 hex, hex septets for HEX, or plain bytes read in the
 * named set. Each failure leaves a reason in the optional why. Windows-1252 serves as the fallback
 * for any set not named.
 */
#include "SimTextBody.h"

#include "SimCharset.h"
#include "SimDataCoding.h"
#include "SimGsmAlphabet.h"

namespace velmo::sim {

namespace {

// 0x80-0x9F; 0 for the five codes Windows-1252 leaves unassigned (kept as C1).
constexpr char16_t kWindows1252High[32] = {
    u'€', 0,      u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0,      u'Ž', 0,
    0,    u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0,      u'ž', u'Ÿ',
};

bool Fail(QString *why, const QString &reason)
{
    // The reason is stored only when the caller asked for one; the result is always false, so
    // callers can return Fail(...) directly.
    if (why)
        *why = reason;
    return false;
}

bool HexOctets(const QByteArray &body, QByteArray &octets)
{
    // Odd lengths and non-hex characters are refused before fromHex, so a stray character fails
    // the body instead of reaching the conversion; an empty body gives zero octets.
    if (body.size() % 2 != 0)
        return false;
    for (const char c : body)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    octets = QByteArray::fromHex(body);
    return true;
}

bool TooLong(QString *why, qsizetype length, int max, const char *unit)
{
    // Builds a reason such as "161 septets, more than the 160 of one message".
    return Fail(why, QStringLiteral("%1 %2, more than the %3 of one message").arg(length).arg(unit).arg(max));
}

} // namespace

QString FromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const int code = quint8(byte);
        // Only 0x80-0x9F are looked up; a zero entry, or any other code, keeps the byte value as
        // its code point, which is the Latin-1 reading.
        const char16_t high = code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : 0;
        text.append(QChar(high ? high : char16_t(code)));
    }
    return text;
}

bool DecodeTextBody(const QByteArray &body, int dcs, const QString &charset, QString &text, QString *why)
{
    const SimDataCoding coding = InterpretDataCoding(dcs);
    // A GSM-alphabet scheme with the UCS2 set is typed as UCS2 hex too. Its limit is counted in
    // septets of the decoded text against 160, while a UCS2 scheme allows 70 units.
    if (coding.alphabet == SimAlphabet::Ucs2 || (coding.alphabet == SimAlphabet::Gsm7 && IsUcs2(charset))) {
        if (!FromUcs2Hex(QString::fromLatin1(body), text))
            return Fail(why, "body is not UCS2 hex");
        if (coding.alphabet == SimAlphabet::Ucs2 && text.size() > kMaxUcs2Units)
            return TooLong(why, text.size(), kMaxUcs2Units, "UCS2 units");
        if (coding.alphabet == SimAlphabet::Gsm7 && GsmSeptetLength(text) > kMaxGsmSeptets)
            return TooLong(why, GsmSeptetLength(text), kMaxGsmSeptets, "septets");
        return true;
    }
    // 8-bit data is hex octets, at most 140, each octet becoming one character.
    if (coding.alphabet == SimAlphabet::EightBit) {
        QByteArray octets;
        if (!HexOctets(body, octets))
            return Fail(why, "body is not hex octets");
        if (octets.size() > kMaxDataOctets)
            return TooLong(why, octets.size(), kMaxDataOctets, "octets");
        text = QString::fromLatin1(octets);
        return true;
    }
    if (charset.compare(QStringLiteral("HEX"), Qt::CaseInsensitive) == 0) {
        QByteArray septets;
        if (!HexOctets(body, septets))
            return Fail(why, "body is not hex octets");
        // Under HEX each octet is one septet of the default alphabet, so any value above 0x7F is
        // refused.
        for (const char septet : septets)
            if (quint8(septet) > 0x7F)
                return Fail(why, "hex body holds a value above 7F");
        if (septets.size() > kMaxGsmSeptets)
            return TooLong(why, septets.size(), kMaxGsmSeptets, "septets");
        text = GsmSeptetsToText(septets);
        return true;
    }
    // Plain text, read strictly in the set the modem was told.
    const bool sevenBit = charset.compare(QStringLiteral("GSM"), Qt::CaseInsensitive) == 0
                       || charset.compare(QStringLiteral("IRA"), Qt::CaseInsensitive) == 0;
    if (sevenBit) {
        // GSM and IRA accept only bytes up to 0x7F, e.g. 0xE9 fails with "byte e9 has no place in
        // the GSM set".
        for (const char byte : body)
            if (quint8(byte) > 0x7F)
                return Fail(why, QStringLiteral("byte %1 has no place in the %2 set")
                                     .arg(quint8(byte), 2, 16, QChar('0'))
                                     .arg(charset));
    }
    // IRA bytes are already at most 0x7F, so reading them as Latin-1 gives ASCII; any set name not
    // matched here falls to Windows-1252.
    if (charset.compare(QStringLiteral("GSM"), Qt::CaseInsensitive) == 0)
        text = GsmSeptetsToText(body); // each byte one septet of the default alphabet
    else if (sevenBit || charset.compare(QStringLiteral("8859-1"), Qt::CaseInsensitive) == 0)
        text = QString::fromLatin1(body);
    else
        text = FromWindows1252(body);
    // Every plain-text set is limited by the septet length of the decoded text, not by its byte
    // count.
    const int septets = GsmSeptetLength(text);
    if (septets > kMaxGsmSeptets)
        return TooLong(why, septets, kMaxGsmSeptets, "septets");
    return true;
}

} // namespace velmo::sim
