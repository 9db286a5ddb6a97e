#pragma once
// The "OK" and "Cancel" row at the foot of the program's dialogs.

#include "ui/LayoutSpacing.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace velmo::ui {

struct CDialogButtons {
    QHBoxLayout *row = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// Right-aligned OK and Cancel; Cancel rejects the dialog. With `okIsDefault`
// Enter presses OK; otherwise Enter is left to the dialog's fields.
inline CDialogButtons MakeOkCancelRow(QDialog *dialog, bool okIsDefault = true)
{
    CDialogButtons buttons;
    buttons.row = new QHBoxLayout;
    buttons.row->setSpacing(ButtonSpacing(dialog));
    buttons.row->addStretch(1);
    buttons.ok = new QPushButton(QStringLiteral("OK"), dialog);
    buttons.cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    if (okIsDefault) {
        buttons.ok->setDefault(true);
    } else {
        buttons.ok->setAutoDefault(false);
        buttons.cancel->setAutoDefault(false);
    }
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

} // namespace velmo::ui
