#pragma once
// The small modeless window shown while long work runs, so the user knows the
// program has not stopped. It never takes input; the window that started the
// work stays disabled meanwhile.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace velmo::ui {

inline const char *const kPleaseWaitText = "It may take a while, Please wait...";

class CWaitWindow : public QWidget {
    Q_OBJECT
public:
    explicit CWaitWindow(QWidget *parent = nullptr);

    void SetText(const QString &text);
    QString Text() const;
    // Shows the window over its parent with `text` and lets it paint once, so
    // it is visible before the caller's work blocks the event loop.
    void ShowWith(const QString &text = QString::fromLatin1(kPleaseWaitText));

private:
    QLabel *m_text = nullptr;
    QProgressBar *m_busy = nullptr;
};

} // namespace velmo::ui
