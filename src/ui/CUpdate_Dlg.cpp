/*
 * Edits one row of the recipient list in place. The constructor loads that row's number into a
 * length-capped line edit and its message into a text editor with a live character count. Update
 * runs OnUpdate, which asks the list to check the edited number for this row. On failure it shows
 * the check's error and returns focus to the number. On success it writes the checked number and
 * the message into the row before accepting, so Cancel leaves the list untouched. `row` must be a
 * valid row of `list`.
 */
#include "ui/CUpdate_Dlg.h"

#include "ui/CLimitedTextEdit.h"
#include "ui/WindowTexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmo::ui {

CUpdate_Dlg::CUpdate_Dlg(messages::CRecipientList &list, int row, app::CMessageService &messages, QWidget *parent)
    : QDialog(parent), m_list(list), m_row(row), m_messages(messages)
{
    setObjectName(QStringLiteral("CUpdate_Dlg"));
    setWindowTitle(QStringLiteral("Update"));
    auto *grid = new QGridLayout(this);

    grid->addWidget(new QLabel(QStringLiteral("Number :"), this), 0, 0);
    m_number = new QLineEdit(this);
    // Caps the number typed at kNumberFieldMaxLength characters.
    m_number->setMaxLength(kNumberFieldMaxLength);
    grid->addWidget(m_number, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Message :"), this), 1, 0, Qt::AlignTop);
    m_message = new CLimitedTextEdit(this);
    // With this, Tab in the message is inserted as text rather than moving focus.
    m_message->setTabChangesFocus(false); // Tab is part of the text here
    grid->addWidget(m_message, 1, 1);

    m_characters = new QLabel(CharactersText(0), this);
    grid->addWidget(m_characters, 2, 1, Qt::AlignRight);
    connect(m_message, &CLimitedTextEdit::LengthChanged, this,
            [this](int length) { m_characters->setText(CharactersText(length)); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_update = new QPushButton(QStringLiteral("Update"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_update->setDefault(true); // Enter in the number field updates
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_update);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(m_update, &QPushButton::clicked, this, &CUpdate_Dlg::OnUpdate);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The row is read once, only to fill the fields; edits reach the list only through OnUpdate.
    const messages::RecipientRow &current = m_list.GetRow(m_row);
    m_number->setText(current.Number);
    m_message->setPlainText(current.Message);
    m_number->setFocus();
    resize(460, 260);
}

void CUpdate_Dlg::OnUpdate()
{
    // The row index is passed so the check can tell which row is being edited.
    const messages::NumberCheck check = m_list.CheckEditedNumber(m_row, m_number->text());
    if (!check.ok()) {
        m_messages.Inform(check.Error());
        m_number->setFocus();
        return;
    }
    // Stores check.number, the value returned by the check, not the raw text of the field.
    m_list.EditRow(m_row, check.number, m_message->toPlainText());
    accept();
}

} // namespace velmo::ui
