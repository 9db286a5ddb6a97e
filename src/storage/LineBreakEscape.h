#pragma once
// Line breaks inside one field of a line-based file (a message text in a
// store) are written as an escape sequence that ordinary text never holds.

#include <QString>

namespace velmo::storage {

inline const QString kLineBreakEscape = QStringLiteral("|AP*|DX/");

// Every "\n" becomes kLineBreakEscape.
QString EscapeLineBreaks(const QString &text);
// Every kLineBreakEscape becomes "\n".
QString UnescapeLineBreaks(const QString &text);

} // namespace velmo::storage
