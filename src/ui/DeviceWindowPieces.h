#pragma once
// Pieces the device windows share.

#include <QPushButton>
#include <QTableWidget>
#include <QString>

namespace velmo::ui {

inline const char *const kTextModeInformation =
    "Information:\n\nYou have selected \u2018Text Mode\u2019 for sending Messages.\nSome Devices may not support "
    "non-English (Unicode) SMS using this mode.\n\nIf you face difficulties in sending Unicode SMS using \u2018Text "
    "Mode\u2019, select \u2018PDU Mode\u2019.";

// The wait window's text while a test message is sent.
inline const char *const kSendingTestText = "Sending the test message, Please wait...";
inline const char *const kCheckingDevicesText = "Checking the selected devices, Please wait...";

// A button that Enter in a field never presses.
inline QPushButton *PlainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// The text of a cell; empty when the cell has no item.
inline QString CellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// Sets the text of a cell, making its item when there is none.
inline void SetCellText(QTableWidget *table, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

} // namespace velmo::ui
