/*
 * Puts a window into a busy state for long work and runs that work on a worker thread while the
 * window thread keeps handling events. CWindowWork raises the busy flag, disables the window, then
 * shows the wait window and optional wait cursor. End, also run by the destructor, undoes all of
 * these. RunOnWorker blocks its caller in a local event loop until the worker ends.
 * CWindowThreadMessages sends each message from the worker to the window thread through that loop
 * and blocks the worker until the user answers.
 */
#include "ui/WindowWork.h"

#include "messages/WorkbookImport.h"
#include "ui/CWaitWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

namespace velmo::ui {

CWindowWork::CWindowWork(const CListContext &ctx, const QString &waitText, bool waitCursor)
    : CWindowWork(ctx.window, &ctx.list.ListBusy, waitText, waitCursor)
{
}

CWindowWork::CWindowWork(QWidget *window, std::atomic<bool> *busy, const QString &waitText, bool waitCursor)
    : m_window(window), m_busy(busy), m_waitCursor(waitCursor)
{
    // The busy flag is raised before any window change and cleared last in End.
    if (m_busy)
        *m_busy = true;
    if (m_window)
        m_window->setEnabled(false);
    // Made after the window is disabled, so it is not disabled with it.
    m_wait = new CWaitWindow(m_window);
    if (m_waitCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_wait->ShowWith(waitText);
}

void CWindowWork::End()
{
    // A null wait window marks work already ended, so End may be called early and again by the
    // destructor without restoring the cursor or enabling the window twice.
    if (!m_wait)
        return;
    delete m_wait;
    m_wait = nullptr;
    // Only a cursor this object set is restored, which keeps QApplication's override cursor stack
    // balanced.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    if (m_window) {
        m_window->setEnabled(true);
        m_window->raise();
        m_window->activateWindow();
    }
    if (m_busy)
        *m_busy = false;
}

void RunOnWorker(std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    QEventLoop loop;
    // The worker emits finished on its own thread, so the quit is queued to this thread. It still
    // ends the loop when the worker stops before exec begins.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The loop can quit as soon as finished is emitted, so waiting makes sure the thread has fully
    // stopped before it is deleted.
    thread->wait();
    delete thread;
}

app::MessageAnswer CWindowThreadMessages::OnWindowThread(const std::function<app::MessageAnswer()> &show)
{
    // A blocking queued call aimed at the calling thread would wait on itself forever, so a call
    // from the window thread shows the message directly.
    if (QThread::currentThread() == m_window->thread())
        return show();
    // The window thread is in RunOnWorker's loop, which takes the call.
    app::MessageAnswer answer = app::MessageAnswer::Cancel;
    QMetaObject::invokeMethod(m_window, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
    return answer;
}

app::MessageAnswer CWindowThreadMessages::Show(const QString &text, const QString &caption, app::MessageIcon icon,
                                               app::MessageButtons buttons)
{
    return OnWindowThread([&] { return m_target.Show(text, caption, icon, buttons); });
}

app::MessageAnswer CWindowThreadMessages::ShowWithDefault(const QString &text, const QString &caption,
                                                          app::MessageIcon icon, app::MessageButtons buttons,
                                                          app::MessageAnswer defaultAnswer)
{
    return OnWindowThread([&] { return m_target.ShowWithDefault(text, caption, icon, buttons, defaultAnswer); });
}

app::MessageAnswer CWindowThreadMessages::ShowNamed(const QString &text, const QString &caption,
                                                    app::MessageIcon icon, const QString &yesText,
                                                    const QString &noText, app::MessageAnswer defaultAnswer)
{
    return OnWindowThread(
        [&] { return m_target.ShowNamed(text, caption, icon, yesText, noText, defaultAnswer); });
}

void ShowWorkbookError(app::CMessageService &say, const QString &error)
{
    if (error == QLatin1String(messages::kReadDiscardedText))
        say.Show(error, QStringLiteral("Excel Error"), app::MessageIcon::Error, app::MessageButtons::Ok);
    else
        say.Inform(error);
}

} // namespace velmo::ui
