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
#include <cstdio>
#include <ctime>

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
            const qint64 cpu = ThreadCpuUs();
            const qint64 queued = RunQueueUs();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestAt = m_last;
                m_longestCpuMs = double(cpu - m_lastCpu) / 1000.0;
                m_longestQueuedMs = double(queued - m_lastQueued) / 1000.0;
            }
            m_last = now;
            m_lastCpu = cpu;
            m_lastQueued = queued;
        });
        m_ticks.start(5);
    }
    qint64 LongestMs() const { return m_longest; }
    qint64 LongestAtMs() const { return m_longestAt; } // when the longest stall began
    // The window thread's own processor time within the longest stall: near
    // the stall itself when its own work kept it, near zero when it waited
    // (for a lock, or for a processor taken by the device threads).
    double LongestCpuMs() const { return m_longestCpuMs; }
    // Within the longest stall, the time the window thread was ready to run
    // but waited for a processor (Linux scheduler statistics; 0 elsewhere).
    double LongestQueuedMs() const { return m_longestQueuedMs; }
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    qint64 m_lastCpu = ThreadCpuUs();
    double m_longestCpuMs = 0;
    qint64 m_lastQueued = RunQueueUs();
    double m_longestQueuedMs = 0;

    static qint64 RunQueueUs()
    {
        // /proc/thread-self/schedstat: time on a processor, time waiting for one (ns), slices.
        FILE *file = std::fopen("/proc/thread-self/schedstat", "r");
        if (!file)
            return 0;
        unsigned long long running = 0, waiting = 0;
        const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
        std::fclose(file);
        return read == 2 ? qint64(waiting / 1000) : 0;
    }

    static qint64 ThreadCpuUs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }
};

} // namespace velmo::bench
