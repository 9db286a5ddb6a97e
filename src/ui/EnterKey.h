#pragma once
// Enter on a focused button presses that button, as Space does.
//
// The program's buttons are mostly not auto-default, so that Enter typed in a
// field never presses a button nobody chose. Left at that, Enter on a button
// reached with Tab either does nothing (a window without a default button) or
// presses the window's default instead: Tab to "Cancel" on "Ready to Send",
// Enter, and the list went out. Installed on a window, this makes Enter on
// its focused button press that button; Enter anywhere else is left to the
// window (the default button, or the field's own meaning).

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace velmo::ui {

class CEnterPressesFocusedButton : public QObject {
public:
    explicit CEnterPressesFocusedButton(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key the focused button ignored reaches its window here.
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
            return false;
        // The window's own focus: the key came to it, whether or not the
        // system has made it the active window yet.
        auto *button = qobject_cast<QPushButton *>(m_window->focusWidget());
        if (!button || button->window() != m_window || !button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

private:
    QWidget *m_window;
};

// Installs the rule on `window` (the filter is the window's child).
inline void EnterPressesFocusedButton(QWidget *window)
{
    new CEnterPressesFocusedButton(window);
}

} // namespace velmo::ui
