#include "ui/CReading_Progress_Dlg.h"

#include "ui/CWaitWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Cell texts may look like markup ("<COL-2>"); show them as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CReading_Progress_Dlg::CReading_Progress_Dlg(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("CReading_Progress_Dlg"));
    setWindowTitle(QStringLiteral("Reading Excel Sheet"));
    setWindowModality(Qt::NonModal);

    auto *layout = new QVBoxLayout(this);
    auto *heading = PlainLabel(QStringLiteral("Reading Excel Sheet"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(PlainLabel(QString::fromLatin1(kPleaseWaitText), this));
    m_total = PlainLabel(QString(), this);
    layout->addWidget(m_total);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_current = PlainLabel(QString(), this);
    layout->addWidget(m_current);

    auto *record = new QGridLayout;
    record->addWidget(PlainLabel(QStringLiteral("Number  :"), this), 0, 0, Qt::AlignTop);
    m_number = PlainLabel(QString(), this);
    record->addWidget(m_number, 0, 1);
    record->addWidget(PlainLabel(QStringLiteral("Message :"), this), 1, 0, Qt::AlignTop);
    m_message = PlainLabel(QString(), this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the 163 characters shown, so the window does not jump in size.
    m_message->setMinimumHeight(m_message->fontMetrics().lineSpacing() * 4);
    record->addWidget(m_message, 1, 1);
    record->setColumnStretch(1, 1);
    layout->addLayout(record);
    setMinimumWidth(420);
    Start(0);
}

void CReading_Progress_Dlg::Start(qint64 total)
{
    m_shownTotal = -1;
    SetTotal(total);
    m_bar->setValue(0);
    m_current->clear();
    m_number->clear();
    m_message->clear();
}

void CReading_Progress_Dlg::SetTotal(qint64 total)
{
    if (total == m_shownTotal)
        return;
    m_shownTotal = total;
    m_total->setText(QStringLiteral("Total Records : %1").arg(total));
    m_bar->setRange(0, int(qMax<qint64>(total, 1)));
}

void CReading_Progress_Dlg::SetRecord(qint64 row, qint64 total, const QString &number, const QString &message)
{
    SetTotal(total);
    m_bar->setValue(int(qMin(row, total)));
    m_current->setText(QStringLiteral("Currently Reading : %1 / %2 Records").arg(row).arg(total));
    m_number->setText(number);
    m_message->setText(ShownMessage(message));
}

QString CReading_Progress_Dlg::ShownMessage(const QString &message)
{
    if (message.size() <= kShownMessageChars)
        return message;
    return message.left(kShownMessageChars) + QStringLiteral("...");
}

QString CReading_Progress_Dlg::TotalText() const
{
    return m_total->text();
}

QString CReading_Progress_Dlg::CurrentText() const
{
    return m_current->text();
}

QString CReading_Progress_Dlg::NumberText() const
{
    return m_number->text();
}

QString CReading_Progress_Dlg::MessageText() const
{
    return m_message->text();
}

} // namespace velmo::ui
