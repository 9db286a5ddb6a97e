// The "Sent Items" window over a store of 1,000,000 records: how long until
// the list is shown, and the longest time the window's event loop was kept
// from running meanwhile (what the user would see as a frozen window).

#include "BenchSupport.h"
#include "SentItemsStore.h"

#include "app/AppState.h"
#include "messages/RecipientList.h"
#include "ui/CSent_Items.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

constexpr int kRecords = 1000000;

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

QApplication &App()
{
    static int argc = 1;
    static char name[] = "velmo_bench_ui";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void BM_SentItemsWindowLoad1M(benchmark::State &state)
{
    App();
    settings::CAppPaths paths;
    paths.applicationFolder = paths.programFolder = bench::Scratch().path();
    paths.dataFolder = bench::Scratch().filePath(QStringLiteral("VELMO_DATA"));
    app::PrepareDataFolder(paths);
    if (!bench::WriteSentItemsStore(paths.SentItemStore(), kRecords)) {
        state.SkipWithError("cannot write the store");
        return;
    }
    auto appState = app::CAppState::WithSerialPorts(paths, platform::CComPortMap());
    messages::CRecipientList recipients(appState->Options());
    CSilentMessages messages;
    CNoFiles files;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 longestStall = 0;
        qint64 lastTick = 0;
        clock.start();
        ui::CSent_Items window(*appState, recipients, messages, files);
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
        });
        ticks.start(5);
        QEventLoop loop;
        QObject::connect(&window, &ui::CSent_Items::LoadFinished, &loop, &QEventLoop::quit);
        window.show();
        if (!window.IsLoaded())
            loop.exec();
        state.SetIterationTime(double(clock.elapsed()) / 1000);
        state.counters["longest_stall_ms"] = double(longestStall);
        state.counters["rows"] = window.Model().RowCount();
    }
}

} // namespace

BENCHMARK(BM_SentItemsWindowLoad1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
