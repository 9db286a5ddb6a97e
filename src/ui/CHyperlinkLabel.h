#pragma once
// A label that reads and behaves as a link: underlined, a hand cursor, and
// clicked() on a left click or on Space/Enter when it has the focus.

#include <QLabel>

namespace velmo::ui {

class CHyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CHyperlinkLabel(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateLook();
    bool m_pressed = false;
};

} // namespace velmo::ui
