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
    // For another window with a busy handle of its own.
    CWindowWork(QWidget *window, std::atomic<bool> &busy, const QString &waitText, bool waitCursor = false);
    ~CWindowWork() { End(); }
    CWindowWork(const CWindowWork &) = delete;
    CWindowWork &operator=(const CWindowWork &) = delete;

    CWaitWindow *Wait() const { return m_wait; }
    // Gives the window back (enabled, raised) and clears the busy handle.
    void End();

private:
    QWidget *m_window;
    std::atomic<bool> &m_busy;
    CWaitWindow *m_wait = nullptr;
    bool m_waitCursor;
};

// Runs `work` on a worker thread; returns when it has ended, while the window
// thread goes on painting and handling events.
void RunOnWorker(std::function<void()> work);

} // namespace velmo::ui
