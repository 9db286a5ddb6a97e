/*
 * Builds a small title-only tool window with a wrapping label and an endless progress bar.
 * ShowWith sets the text, sizes the window and centres it over its owner's top-level window. It
 * then shows the window and processes pending events before returning, so the caller may block
 * afterwards.
 */
#include "ui/CWaitWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmo::ui {

CWaitWindow::CWaitWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("CWaitWindow"));
    setWindowTitle(QStringLiteral("Please wait"));
    setWindowModality(Qt::NonModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    m_text = new QLabel(QString::fromLatin1(kPleaseWaitText), this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0); // no end known: a moving bar
    m_busy->setTextVisible(false);
    m_busy->setMaximumHeight(10);
    layout->addWidget(m_busy);
    setMinimumWidth(320);
}

void CWaitWindow::SetText(const QString &text)
{
    m_text->setText(text);
}

QString CWaitWindow::Text() const
{
    return m_text->text();
}

void CWaitWindow::ShowWith(const QString &text)
{
    SetText(text);
    // Sized to the new text before centring, so rect() matches what will be shown.
    adjustSize();
    if (QWidget *owner = parentWidget()) {
        // Centred over the owner's top-level window, not over the owner widget itself.
        const QRect area = owner->window()->geometry();
        move(area.center() - rect().center());
    }
    show();
    raise();
    // Paint now: the work that follows keeps the event loop busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace velmo::ui
