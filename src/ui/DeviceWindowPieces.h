#pragma once
// Pieces the device windows share.

#include <QPushButton>
#include <QString>

namespace velmo::ui {

inline const char *const kTextModeInformation =
    "Information:\n\nYou have selected \u2018Text Mode\u2019 for sending Messages.\nSome Devices may not support "
    "non-English (Unicode) SMS using this mode.\n\nIf you face difficulties in sending Unicode SMS using \u2018Text "
    "Mode\u2019, select \u2018PDU Mode\u2019.";

// A button that Enter in a field never presses.
inline QPushButton *PlainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace velmo::ui
