/*
 * Gives a plain label the look and input of a link. The constructor underlines the font and paints
 * the text in the palette's link colour. The event overrides turn a completed left click, or
 * Space, Return or Enter while focused, into clicked(). A press and its release are paired through
 * m_pressed, and the cursor follows the enabled state through UpdateLook.
 */
#include "ui/CHyperlinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velmo::ui {

CHyperlinkLabel::CHyperlinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Tab focus lets the keyboard reach the label so keyPressEvent can fire; a mouse click does
    // not give it focus.
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette linkPalette = palette();
    const QColor link = linkPalette.color(QPalette::Active, QPalette::Link);
    // Only the active and inactive groups take the link colour; the disabled group is left alone,
    // so a disabled link keeps the palette's usual disabled text colour.
    linkPalette.setColor(QPalette::Active, QPalette::WindowText, link);
    linkPalette.setColor(QPalette::Inactive, QPalette::WindowText, link);
    setPalette(linkPalette);
    UpdateLook();
}

void CHyperlinkLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; a press with any other button clears an earlier arm.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CHyperlinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    // A press dragged off the link and released elsewhere is no click.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void CHyperlinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT clicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void CHyperlinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdateLook();
}

void CHyperlinkLabel::UpdateLook()
{
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace velmo::ui
