/*
 * Parses A1-style references and row numbers from either UTF-16 text or bytes, with one template
 * body serving both through the Unit overloads. A reference is letters followed, optionally, by
 * digits. The output is written only when the whole text is accepted.
 */
#include "workbook/CellReference.h"

namespace velmo::workbook {
namespace {

char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(char c)
{
    // Going through uchar keeps bytes at or above 0x80 from being sign-extended.
    return char16_t(uchar(c));
}

template <typename View>
bool RowNumberOf(View text, int *row)
{
    // At most seven digits bounds the value at 9999999, so int cannot overflow before the range
    // check.
    if (text.isEmpty() || text.size() > 7)
        return false;
    int value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = Unit(text[i]);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value < 1 || value > kMaxSheetRows)
        return false;
    *row = value - 1;
    return true;
}

template <typename View>
bool ReferenceOf(View reference, CellPosition *position)
{
    qsizetype i = 0;
    int column = 0;
    while (i < reference.size()) {
        char16_t c = Unit(reference[i]);
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z')
            break;
        // Letters count in base 26 with A as 1. "AB" gives 28, stored as column 27; "XFD" gives
        // 16384, the last column allowed.
        column = column * 26 + (c - u'A' + 1);
        if (column > kMaxSheetColumns)
            return false;
        ++i;
    }
    if (i == 0)
        return false;
    int row = -1;
    // Anything after the letters must be a whole row number. Letters alone leave row -1.
    if (i < reference.size() && !RowNumberOf(reference.sliced(i), &row))
        return false;
    position->row = row;
    position->column = column - 1;
    return true;
}

} // namespace

bool ParseCellReference(QStringView reference, CellPosition *position)
{
    return ReferenceOf(reference, position);
}

bool ParseCellReference(QByteArrayView reference, CellPosition *position)
{
    return ReferenceOf(reference, position);
}

bool ParseRowNumber(QStringView text, int *row)
{
    return RowNumberOf(text, row);
}

bool ParseRowNumber(QByteArrayView text, int *row)
{
    return RowNumberOf(text, row);
}

} // namespace velmo::workbook
