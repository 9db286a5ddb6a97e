#pragma once
// Progress of a long read, handed to a window a few times a second however
// fast the reading goes.

#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace velmo::messages {

constexpr qint64 kProgressIntervalMs = 250;

// Lives on the reading worker: keeps the latest record and posts it at most
// every kProgressIntervalMs, and once more at the end (Flush) so the window
// shows the last. One queued update per row would flood the window thread.
class CProgressThrottle {
public:
    using Post = std::function<void(qint64 row, qint64 total, const QString &number, const QString &message)>;
    explicit CProgressThrottle(Post post, qint64 intervalMs = kProgressIntervalMs)
        : m_post(std::move(post)), m_intervalMs(intervalMs)
    {
    }

    void Record(qint64 row, qint64 total, const QString &number, const QString &message)
    {
        m_row = row;
        m_total = total;
        m_number = number;
        m_message = message;
        m_pending = true;
        if (!m_clock.isValid() || m_clock.elapsed() >= m_intervalMs)
            Send();
    }
    void Flush()
    {
        if (m_pending)
            Send();
    }

private:
    void Send()
    {
        m_clock.start();
        m_pending = false;
        m_post(m_row, m_total, m_number, m_message);
    }

    Post m_post;
    qint64 m_intervalMs;
    QElapsedTimer m_clock;
    bool m_pending = false;
    qint64 m_row = 0;
    qint64 m_total = 0;
    QString m_number;
    QString m_message;
};

} // namespace velmo::messages
