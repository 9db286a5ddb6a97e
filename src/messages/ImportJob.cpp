/*
 * Runs a reader on a QThread and passes each batch to this object's thread through queued
 * invocations. An atomic flag cancels the run: once set, `deliver` returns false. The thread is
 * waited for and deleted either by the queued Finished step or by the destructor.
 */
#include "messages/ImportJob.h"

#include <QMetaObject>
#include <QThread>

namespace velmo::messages {

CImportJob::CImportJob(WithLines, LineReader reader, QObject *parent) : QObject(parent), m_reader(std::move(reader))
{
    qRegisterMetaType<QList<velmo::messages::RecipientRow>>();
    qRegisterMetaType<QList<qint64>>();
}

// Adapts a plain Reader to a LineReader by delivering an empty list of lines with each batch.
CImportJob::CImportJob(Reader reader, QObject *parent)
    : CImportJob(WithLines{}, LineReader([reader = std::move(reader)](const auto &deliver) {
                     return reader([&deliver](const QList<RecipientRow> &rows) { return deliver(rows, {}); });
                 }),
                 parent)
{
}

// Setting the flag makes the next `deliver` return false, so the worker can end before the wait.
CImportJob::~CImportJob()
{
    m_cancelled = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void CImportJob::Start()
{
    // Does nothing while a worker exists. A new Start becomes possible once the Finished step has
    // cleared m_thread.
    if (m_thread)
        return;
    m_cancelled = false;
    m_thread = QThread::create([this] {
        const std::function<bool(const QList<RecipientRow> &, const QList<qint64> &)> deliver =
            [this](const QList<RecipientRow> &rows, const QList<qint64> &lines) {
                if (m_cancelled)
                    return false;
                // Queued: the rows reach the list on the thread that owns it.
                QMetaObject::invokeMethod(this, [this, rows, lines] { Q_EMIT Batch(rows, lines); },
                                          Qt::QueuedConnection);
                return true;
            };
        const Outcome outcome = m_reader(deliver);
        // Runs on the owning thread after the reader has returned, so the wait there ends once the
        // worker's function exits.
        QMetaObject::invokeMethod(this, [this, outcome] {
            if (m_thread) {
                m_thread->wait();
                delete m_thread;
                m_thread = nullptr;
            }
            Q_EMIT Finished(outcome.ok, outcome.error);
        }, Qt::QueuedConnection);
    });
    m_thread->start();
}

bool CImportJob::Wait(int ms)
{
    // Returns true at once when no worker exists.
    return !m_thread || m_thread->wait(QDeadlineTimer(ms));
}

} // namespace velmo::messages
