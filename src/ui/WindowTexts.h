#pragma once
// Texts and limits the main window and its dialogs share.

#include <QString>

namespace velmo::ui {

constexpr int kNumberFieldMaxLength = 20;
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
