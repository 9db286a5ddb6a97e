#pragma once
// Shared by the window benchmarks: the application under the offscreen
// platform, services that answer nothing, and a timer that measures how late
// the window thread gets to it (what a user sees as a frozen window).

#include "app/FileDialogService.h"
#include "app/MessageService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace velmo::bench {

inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "velmo_bench_ui";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class CSilentMessages : public app::CMessageService {
public:
    app::MessageAnswer Show(const QString &, const QString &, app::MessageIcon, app::MessageButtons) override
    {
        return app::MessageAnswer::No;
    }
};

class CNoFiles : public app::CFileDialogService {
public:
    QString OpenFileName(const QString &, const QString &, const QString &, QString *) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, QString *) override { return {}; }
};

// A 5 ms timer on the window thread; the longest gap between two of its
// ticks is the longest time the thread was kept from its events.
class CStallMeter {
public:
    CStallMeter()
    {
        m_clock.start();
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_ticks.start(5);
    }
    qint64 LongestMs() const { return m_longest; }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace velmo::bench
