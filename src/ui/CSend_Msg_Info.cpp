/*
 * Asks whether the list's rows should take the composer's new text: Yes applies it to all rows or
 * only to blank ones as the radio buttons say, Continue Anyway goes on unchanged, and Cancel
 * stops. Each answer is left in m_answer for Result().
 */
#include "ui/CSend_Msg_Info.h"

#include "ui/EnterKey.h"
#include "ui/LayoutSpacing.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmo::ui {

CSend_Msg_Info::CSend_Msg_Info(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSend_Msg_Info"));
    setWindowTitle(QStringLiteral("Information"));
    EnterPressesFocusedButton(this);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QString::fromLatin1(kComposerChangedText), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_all = new QRadioButton(QStringLiteral("Apply message to all list items "), this);
    m_blank = new QRadioButton(QStringLiteral("Apply message only in blank list items"), this);
    auto *group = new QButtonGroup(this);
    for (QRadioButton *choice : {m_all, m_blank}) {
        group->addButton(choice);
        layout->addWidget(choice);
    }
    // All rows is the preselected choice.
    m_all->setChecked(true);

    auto *row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(this));
    row->addStretch(1);
    m_yes = new QPushButton(QStringLiteral("Yes"), this);
    m_continue = new QPushButton(QStringLiteral("Continue Anyway"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Yes overwrites the rows' own messages: Enter must not do it unasked.
    for (QPushButton *button : {m_yes, m_continue})
        button->setAutoDefault(false);
    m_cancel->setDefault(true);
    for (QPushButton *button : {m_yes, m_continue, m_cancel})
        row->addWidget(button);
    layout->addSpacing(8);
    layout->addLayout(row);
    connect(m_yes, &QPushButton::clicked, this, [this] {
        // The radio buttons count only when Yes is pressed.
        m_answer = m_blank->isChecked() ? Answer::ApplyBlank : Answer::ApplyAll;
        accept();
    });
    connect(m_continue, &QPushButton::clicked, this, [this] {
        m_answer = Answer::ContinueAnyway;
        accept();
    });
    // Rejecting leaves m_answer at its initial Cancel, so closing the window reads the same as
    // Cancel.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace velmo::ui
