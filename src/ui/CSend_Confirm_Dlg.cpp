/*
 * Shows a preview of the send job and makes Enter choose Send or Cancel depending on the job's
 * size. The preview function is called once with the given Unicode switch and again with true when
 * the user turns Unicode on; each result goes through Show, which keeps its message count for
 * ChooseDefault. The caller reads UnicodeTurnedOn and CancelAbove after exec.
 */
#include "ui/CSend_Confirm_Dlg.h"

#include "ui/EnterKey.h"
#include "ui/LayoutSpacing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmo::ui {

CSend_Confirm_Dlg::CSend_Confirm_Dlg(std::function<sending::SendPreview(bool)> preview, bool unicode,
                                     int cancelAbove, QWidget *parent)
    : QDialog(parent), m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("CSend_Confirm_Dlg"));
    setWindowTitle(QStringLiteral("Ready to Send"));
    EnterPressesFocusedButton(this);
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("sendSummary"));
    QFont bold = m_summary->font();
    bold.setBold(true);
    m_summary->setFont(bold);
    layout->addWidget(m_summary);

    auto *lostRow = new QHBoxLayout;
    m_lost = new QLabel(this);
    m_lost->setWordWrap(true);
    m_turnOnUnicode = new QPushButton(QStringLiteral("Turn on Unicode"), this);
    m_turnOnUnicode->setAutoDefault(false);
    lostRow->addWidget(m_lost, 1);
    lostRow->addWidget(m_turnOnUnicode);
    layout->addLayout(lostRow);

    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel(QStringLiteral("Enter sends only lists of up to"), this));
    m_cancelAbove = new QSpinBox(this);
    // A limit of 0 makes Cancel the default for any job with at least one message.
    m_cancelAbove->setRange(0, 10000000);
    m_cancelAbove->setGroupSeparatorShown(true);
    m_cancelAbove->setValue(cancelAbove);
    limitRow->addWidget(m_cancelAbove);
    limitRow->addWidget(new QLabel(QStringLiteral("messages; above, Enter cancels."), this));
    limitRow->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(limitRow);

    auto *row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(this));
    row->addStretch(1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {m_send, m_cancel}) {
        // No button here is auto-default, so only the one ChooseDefault marks as default answers
        // Enter.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addSpacing(8);
    layout->addLayout(row);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_turnOnUnicode, &QPushButton::clicked, this, [this] {
        // Remembered for the caller; the new preview may change the count, and so the default, and
        // may hide the lost-characters row.
        m_unicodeTurnedOn = true;
        Show(m_preview(true));
    });
    // While the user types a size the focus stays in the box; Enter there
    // presses the default button as chosen for the new size.
    connect(m_cancelAbove, &QSpinBox::valueChanged, this, [this] { ChooseDefault(false); });

    Show(m_preview(unicode));
}

int CSend_Confirm_Dlg::CancelAbove() const
{
    return m_cancelAbove->value();
}

void CSend_Confirm_Dlg::Show(const sending::SendPreview &preview)
{
    m_messages = preview.messages;
    m_summary->setText(sending::PreviewSummaryText(preview));
    const QString lost = sending::LostCharactersText(preview);
    m_lost->setText(lost);
    // The note and its button show only when some characters would be lost.
    m_lost->setVisible(!lost.isEmpty());
    m_turnOnUnicode->setVisible(!lost.isEmpty());
    ChooseDefault(true);
}

void CSend_Confirm_Dlg::ChooseDefault(bool focus)
{
    // A large list is sent only by a deliberate press of Send.
    const bool cancelFirst = m_messages > m_cancelAbove->value();
    m_send->setDefault(!cancelFirst);
    m_cancel->setDefault(cancelFirst);
    if (focus)
        (cancelFirst ? m_cancel : m_send)->setFocus();
}

} // namespace velmo::ui
