/*
 * Turns line feeds into kLineBreakEscape and back by replacing every occurrence, so a field stays
 * on one line.
 */
#include "storage/LineBreakEscape.h"

namespace velmo::storage {

QString EscapeLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\n'), kLineBreakEscape);
    return out;
}

QString UnescapeLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(kLineBreakEscape, QStringLiteral("\n"));
    return out;
}

} // namespace velmo::storage
