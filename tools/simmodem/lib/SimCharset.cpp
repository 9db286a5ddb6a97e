/*
 * Converts text to and from UCS2 hex, with four uppercase hex digits for each UTF-16 unit, and
 * applies this only when the charset is UCS2, compared without regard to case. Every other charset
 * passes the text through unchanged.
 */
#include "SimCharset.h"

#include <cctype>

namespace velmo::sim {

QString ToUcs2Hex(const QString &text)
{
    QString hex;
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QChar('0')).toUpper();
    return hex;
}

bool FromUcs2Hex(const QString &hex, QString &text)
{
    // A length that is not a multiple of four fails at once; text is assigned only after every
    // group has decoded.
    if (hex.size() % 4 != 0)
        return false;
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        const QString group = hex.mid(i, 4);
        for (QChar c : group)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 127)
                return false;
        out.append(QChar(char16_t(group.toUInt(nullptr, 16))));
    }
    text = out;
    return true;
}

bool IsUcs2(const QString &charset)
{
    return charset.compare(QStringLiteral("UCS2"), Qt::CaseInsensitive) == 0;
}

QString EncodeForCharset(const QString &text, const QString &charset)
{
    return IsUcs2(charset) ? ToUcs2Hex(text) : text;
}

bool DecodeFromCharset(const QString &sent, const QString &charset, QString &text)
{
    if (IsUcs2(charset))
        return FromUcs2Hex(sent, text);
    text = sent;
    return true;
}

} // namespace velmo::sim
