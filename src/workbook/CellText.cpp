#include "workbook/CellText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmo::workbook {
namespace {

// From 2^53 on a double no longer holds every whole number: its digits past
// the 16th are the binary tail, not what was typed, so they are not given out.
constexpr double kExactWholeLimit = 9007199254740992.0;

bool IsHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// "_xHHHH_" at `at`.
bool IsEscapeAt(QStringView text, qsizetype at)
{
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i)
        if (!IsHex(text[i]))
            return false;
    return true;
}

// Digits of a whole number below 2^53: every such number is exact in a
// double, so its shortest fixed form is all its digits.
QString WholeNumberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString NumberCellText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0"); // also -0
    if (value == std::trunc(value) && std::fabs(value) < kExactWholeLimit)
        return WholeNumberText(value);
    // What a spreadsheet shows for the value as text: 15 significant digits,
    // the exponent form for large and tiny values ("1.23456789012346E+19").
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return QString::fromLatin1(buffer, length);
}

QString BoolCellText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString BiffErrorText(unsigned code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QStringLiteral("#N/A");
    }
}

QString DecodeOoxmlEscapes(QStringView text)
{
    if (!text.contains(u"_x"))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (IsEscapeAt(text, i)) {
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

QString EscapeForOoxml(const QString &text)
{
    // The usual text has neither: one scan for two characters, not a
    // substring search per cell of a million-row export.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = p + text.size();
    while (p < end && *p != u'_' && *p != 0)
        ++p;
    if (p == end)
        return text;
    QString out;
    out.reserve(text.size() + 12);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(0)) {
            out += QStringLiteral("_x0000_");
            continue;
        }
        if (IsEscapeAt(text, i))
            out += QStringLiteral("_x005F");
        out += text[i];
    }
    return out;
}

} // namespace velmo::workbook
