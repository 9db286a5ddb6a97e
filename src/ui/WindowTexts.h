#pragma once
// Texts and limits the main window and its dialogs share.

#include <QString>

namespace velmo::ui {

// The number field takes a number as people write it, with blanks, dashes
// and brackets; the 20-character rule applies to the number once normalised,
// so a number that is too long is refused by the number rule, never cut.
constexpr int kNumberFieldMaxLength = 40;
constexpr int kComposerMaxLength = 1600;

inline QString CharactersText(int count)
{
    return QStringLiteral("%1 Characters").arg(count);
}

inline QString TotalNumbersText(int count)
{
    return QStringLiteral("Total Numbers : %1").arg(count);
}

} // namespace velmo::ui
