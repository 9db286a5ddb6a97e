#pragma once
// Long work started from the main window: while it runs the window is
// disabled, the wait window shows and the list-busy handle is set; the window
// thread keeps handling events.

#include "ui/ListContext.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

namespace velmo::ui {

class CWaitWindow;

class CWindowWork {
public:
    CWindowWork(const CListContext &ctx, const QString &waitText, bool waitCursor = false);
    // The same for any window; `busy` (may be null) is set while the work runs.
    CWindowWork(QWidget *window, std::atomic<bool> *busy, const QString &waitText, bool waitCursor = false);
    ~CWindowWork() { End(); }
    CWindowWork(const CWindowWork &) = delete;
    CWindowWork &operator=(const CWindowWork &) = delete;

    CWaitWindow *Wait() const { return m_wait; }
    // Gives the window back (enabled, raised) and clears the busy handle.
    void End();

private:
    QWidget *m_window = nullptr;
    std::atomic<bool> *m_busy = nullptr;
    CWaitWindow *m_wait = nullptr;
    bool m_waitCursor;
};

// A refusal of a workbook reader: a read that broke off is an "Excel Error"
// with the stop icon, every other one a plain message.
void ShowWorkbookError(app::CMessageService &messages, const QString &error);

// Runs `work` on a worker thread; returns when it has ended, while the window
// thread goes on painting and handling events.
void RunOnWorker(std::function<void()> work);

// The message service for work run by RunOnWorker that needs the user's word
// on the way (a device check that asks whether to go on): each message is
// shown by `target` on the thread of `window`, the worker waiting for the
// answer, so no worker ever opens a window. Called on the window's thread it
// shows at once.
class CWindowThreadMessages : public app::CMessageService {
public:
    CWindowThreadMessages(QObject *window, app::CMessageService &target) : m_window(window), m_target(target) {}
    app::MessageAnswer Show(const QString &text, const QString &caption, app::MessageIcon icon,
                            app::MessageButtons buttons) override;
    app::MessageAnswer ShowWithDefault(const QString &text, const QString &caption, app::MessageIcon icon,
                                       app::MessageButtons buttons, app::MessageAnswer defaultAnswer) override;
    app::MessageAnswer ShowNamed(const QString &text, const QString &caption, app::MessageIcon icon,
                                 const QString &yesText, const QString &noText,
                                 app::MessageAnswer defaultAnswer) override;

private:
    app::MessageAnswer OnWindowThread(const std::function<app::MessageAnswer()> &show);
    QObject *m_window;
    app::CMessageService &m_target;
};

} // namespace velmo::ui
