// The "Inbox" window over a store of 1,000,000 messages: how long from
// making the window until its first screen of rows is painted, and the
// longest stall of the window thread meanwhile. The model is lazy (ids only,
// pages read as shown), so this is the time to read the ids.

#include "BenchSupport.h"
#include "ui/UiBench.h"

#include "app/AppState.h"
#include "records/InboxStore.h"
#include "ui/CInbox_Dlg.h"
#include "ui/CListView.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace velmo;

constexpr int kMessages = 1000000;

// The store made by the program's own schema, then filled in one statement
// (the sweep's per-part keep would take minutes for a million).
bool WriteInbox(const QString &path)
{
    QFile::remove(path);
    QString error;
    if (!records::CInboxStore::Open(path, &error))
        return false;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    const char *fill = R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO messages(device, sender, sent_ms, sent_offset, received_ms, coding, ref, sixteen, total, here, text, judged)
SELECT 'COM' || (7 + i % 4), '+44770' || printf('%07d', i), 1796000000000 + i * 1000, 3600,
       1796000000000 + i * 1000 + 5000, 0, -1, 0, 1, 1,
       'Reply number ' || i || ': thank you, see you on Tuesday at the usual place.', 1 FROM n;)";
    const bool ok = sqlite3_exec(db, fill, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BM_InboxWindowOpen1M(benchmark::State &state)
{
    bench::App();
    settings::CAppPaths paths;
    paths.applicationFolder = paths.programFolder = bench::Scratch().path();
    paths.dataFolder = bench::Scratch().filePath(QStringLiteral("VELMO_DATA"));
    app::PrepareDataFolder(paths);
    if (!WriteInbox(paths.InboxStore())) {
        state.SkipWithError("cannot write the inbox store");
        return;
    }
    auto appState = app::CAppState::WithSerialPorts(paths, platform::CComPortMap());
    bench::CSilentMessages messages;
    bench::CNoFiles files;
    for (auto _ : state) {
        bench::CStallMeter stalls;
        ui::CInbox_Dlg window(*appState, messages, files, {});
        window.show();
        // The first screen of rows, painted.
        window.Ui().list->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(double(stalls.ElapsedMs()) / 1000);
        state.counters["longest_stall_ms"] = double(stalls.LongestMs());
        state.counters["rows"] = window.Model()->rowCount();
    }
}

} // namespace

BENCHMARK(BM_InboxWindowOpen1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
