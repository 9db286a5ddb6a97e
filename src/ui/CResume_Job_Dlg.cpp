#include "ui/CResume_Job_Dlg.h"

#include "ui/EnterKey.h"
#include "ui/LayoutSpacing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

CResume_Job_Dlg::CResume_Job_Dlg(const QString &text, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kResumeJobCaption));
    setModal(true);
    setObjectName(QStringLiteral("CResume_Job_Dlg"));
    EnterPressesFocusedButton(this);
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(text, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    auto *note = new QLabel(QStringLiteral("Resume sends the rows still waiting with the devices chosen now. Rows "
                                           "whose sending is unknown are sent again only with \"Resend messages "
                                           "whose sending is unknown\"."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(this));
    m_discard = new QPushButton(QStringLiteral("Discard"), this);
    m_discard->setAutoDefault(false);
    row->addWidget(m_discard);
    row->addStretch(1);
    m_show = new QPushButton(QStringLiteral("Show"), this);
    m_show->setAutoDefault(false);
    m_later = new QPushButton(QStringLiteral("Later"), this);
    m_later->setAutoDefault(false);
    m_resume = new QPushButton(QStringLiteral("Resume"), this);
    m_resume->setDefault(true);
    row->addWidget(m_show);
    row->addWidget(m_later);
    row->addWidget(m_resume);
    layout->addLayout(row);

    connect(m_resume, &QPushButton::clicked, this, [this] { Choose(Choice::Resume); });
    connect(m_show, &QPushButton::clicked, this, [this] { Choose(Choice::Show); });
    connect(m_discard, &QPushButton::clicked, this, [this] { Choose(Choice::Discard); });
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
}

void CResume_Job_Dlg::Choose(Choice choice)
{
    m_choice = choice;
    accept();
}

} // namespace velmo::ui
