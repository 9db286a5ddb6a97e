// The "Sent Items" window over a store of 1,000,000 records: how long until
// the list is shown, and the longest time the window's event loop was kept
// from running meanwhile (what the user would see as a frozen window).

#include "BenchSupport.h"
#include "SentItemsStore.h"
#include "ui/UiBench.h"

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

using bench::App;
using bench::CNoFiles;
using bench::CSilentMessages;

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
        bench::CStallMeter stalls;
        ui::CSent_Items window(*appState, recipients, messages, files);
        QEventLoop loop;
        QObject::connect(&window, &ui::CSent_Items::LoadFinished, &loop, &QEventLoop::quit);
        window.show();
        if (!window.IsLoaded())
            loop.exec();
        state.SetIterationTime(double(stalls.ElapsedMs()) / 1000);
        state.counters["longest_stall_ms"] = double(stalls.LongestMs());
        state.counters["rows"] = window.Model().RowCount();
    }
}

} // namespace

BENCHMARK(BM_SentItemsWindowLoad1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
