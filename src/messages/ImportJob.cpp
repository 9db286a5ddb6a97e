#include "messages/ImportJob.h"

#include <QMetaObject>
#include <QThread>

namespace velmo::messages {

CImportJob::CImportJob(Reader reader, QObject *parent) : QObject(parent), m_reader(std::move(reader))
{
    qRegisterMetaType<QList<velmo::messages::RecipientRow>>();
}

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
    if (m_thread)
        return;
    m_cancelled = false;
    m_thread = QThread::create([this] {
        const auto deliver = [this](const QList<RecipientRow> &rows) {
            if (m_cancelled)
                return false;
            // Queued: the rows reach the list on the thread that owns it.
            QMetaObject::invokeMethod(this, [this, rows] { Q_EMIT Batch(rows); }, Qt::QueuedConnection);
            return true;
        };
        const Outcome outcome = m_reader(deliver);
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
    return !m_thread || m_thread->wait(QDeadlineTimer(ms));
}

} // namespace velmo::messages
