/*
 * Edits one template text in a dialog. The constructor builds a length-limited editor with a live
 * character count and Add/Update and Cancel buttons, and when updating it fills the editor from
 * the existing row. Add/Update goes through OnConfirm, which keeps the dialog open when the text
 * is blank or a duplicate. The caller reads Text after the dialog is accepted. m_rows refers to
 * the caller's list, so that list must outlive the dialog.
 */
#include "ui/CUpdateTemp.h"

#include "messages/TemplateStore.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/WindowTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

CUpdateTemp::CUpdateTemp(const QStringList &rows, int row, app::CMessageService &messages, QWidget *parent)
    : QDialog(parent), m_rows(rows), m_row(row), m_messages(messages)
{
    // A negative row means a new template; any other value picks the row of `rows` to update.
    const bool adding = row < 0;
    setObjectName(QStringLiteral("CUpdateTemp"));
    setWindowTitle(adding ? QStringLiteral("Add Template") : QStringLiteral("Update Template"));
    auto *layout = new QVBoxLayout(this);
    m_text = new CLimitedTextEdit(this);
    m_text->SetMaxLength(messages::kTemplateMaxChars);
    // Tab goes into the text instead of moving focus to the buttons.
    m_text->setTabChangesFocus(false);
    layout->addWidget(m_text);
    m_characters = new QLabel(CharactersText(0), this);
    layout->addWidget(m_characters, 0, Qt::AlignRight);
    connect(m_text, &CLimitedTextEdit::LengthChanged, this,
            [this](int length) { m_characters->setText(CharactersText(length)); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_confirm = new QPushButton(adding ? QStringLiteral("Add") : QStringLiteral("Update"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_confirm->setAutoDefault(false); // Enter is a line break in the text
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_confirm, &QPushButton::clicked, this, &CUpdateTemp::OnConfirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Only when updating, and `row` must then be a valid position in `rows`.
    if (!adding)
        m_text->setPlainText(m_rows.at(row));
    m_text->setFocus();
    resize(460, 260);
}

QString CUpdateTemp::Text() const
{
    return m_text->toPlainText();
}

void CUpdateTemp::OnConfirm()
{
    const QString text = Text();
    // Whitespace alone counts as blank, but an accepted text keeps its surrounding whitespace,
    // because Text is returned untrimmed.
    if (text.trimmed().isEmpty()) {
        m_messages.Inform(QString::fromLatin1(messages::kTypeTemplateText));
        m_text->setFocus();
        return;
    }
    // m_row is passed so the check knows which row is being edited; it is negative when adding.
    if (messages::IsDuplicateTemplate(m_rows, text, m_row)) {
        m_messages.Inform(QString::fromLatin1(messages::kTemplateExistsText));
        m_text->setFocus();
        return;
    }
    accept();
}

} // namespace velmo::ui
