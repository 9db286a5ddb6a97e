/*
 * Dialog for choosing which rows take the composer text: all rows, the selected rows, or only
 * blank rows. OK passes the chosen scope to the owner's handler. The dialog accepts only when the
 * handler returns true; otherwise it stays open with the same choice.
 */
#include "ui/CApply_Message_Dlg.h"

#include "ui/EnterKey.h"
#include "ui/DialogButtons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmo::ui {

CApply_Message_Dlg::CApply_Message_Dlg(ApplyHandler onApply, QWidget *parent)
    : QDialog(parent), m_onApply(std::move(onApply))
{
    setObjectName(QStringLiteral("CApply_Message_Dlg"));
    setWindowTitle(QStringLiteral("Apply message to list items"));
    EnterPressesFocusedButton(this);
    auto *layout = new QVBoxLayout(this);
    m_all = new QRadioButton(QStringLiteral("Apply message to all list items "), this);
    m_selected = new QRadioButton(QStringLiteral("Apply message only to selected list items"), this);
    m_blank = new QRadioButton(QStringLiteral("Apply message only in blank list items"), this);
    auto *group = new QButtonGroup(this); // exclusive
    for (QRadioButton *choice : {m_all, m_selected, m_blank}) {
        group->addButton(choice);
        layout->addWidget(choice);
    }
    // Starting on "All" keeps exactly one button checked in the exclusive group, so Scope always
    // has a definite answer.
    m_all->setChecked(true);

    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    layout->addSpacing(8);
    layout->addLayout(buttons.row);
    // When the handler returns false, the dialog stays open so the scope can be changed or the
    // dialog cancelled.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_onApply(Scope()))
            accept();
    });
}

messages::ApplyScope CApply_Message_Dlg::Scope() const
{
    // Selected and Blank are tested first. Because the group starts on All and is exclusive, every
    // other case falls back to All.
    if (m_selected->isChecked())
        return messages::ApplyScope::Selected;
    if (m_blank->isChecked())
        return messages::ApplyScope::Blank;
    return messages::ApplyScope::All;
}

} // namespace velmo::ui
