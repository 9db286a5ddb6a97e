// The sent items store at the sizes a busy installation reaches: a store of
// 1,000,000 records loaded and exported to .xlsx, and 32 send threads
// appending 100,000 records between them.

#include "records/SentItems.h"
#include "records/SentItemsExport.h"

#include "BenchSupport.h"
#include "SentItemsStore.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmo::records;

namespace {

using velmo::bench::ResidentKb;
using velmo::bench::Scratch;

// Size of the shared store. The load and export benchmarks check their row counts against it.
constexpr int kStoreRecords = 1000000;
constexpr int kAppendThreads = 32;
// 100000 divides evenly by 32, so each thread appends exactly 3125 records.
constexpr int kAppendRecords = 100000;

// The store is written on the first call and its path cached in a static. If writing fails, the
// path stays empty, callers treat that as failure, and the next call tries again.
const QString &BigStore()
{
    static QString path;
    if (path.isEmpty()) {
        const QString candidate = Scratch().filePath(QStringLiteral("SentItem.kavri"));
        if (velmo::bench::WriteSentItemsStore(candidate, kStoreRecords))
            path = candidate;
    }
    return path;
}

void BM_LoadSentItems1M(benchmark::State &state)
{
    const QString path = BigStore();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the store");
        return;
    }
    CStoreLocks locks;
    qint64 rows = 0;
    for (auto _ : state) {
        const SentItemsLoad load = LoadSentItems(locks, path);
        rows = load.rows.size();
        // A short count or a damaged load stops the benchmark as skipped.
        if (rows != kStoreRecords || load.Damaged()) {
            state.SkipWithError("the store did not read back whole");
            return;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}

// Loads the store and exports it in a child, so the export's peak memory
// shows on its own: rss_growth is how far the peak rose above the memory
// the loaded rows already held.
void BM_ExportSentItemsXlsx1M(benchmark::State &state)
{
    const QString store = BigStore();
    const QString path = Scratch().filePath(QStringLiteral("sent.xlsx"));
    for (auto _ : state) {
        // The pipe carries two doubles from the child to the parent: the resident kB after loading
        // and the export's seconds.
        int pipeFds[2];
        if (store.isEmpty() || pipe(pipeFds) != 0) {
            state.SkipWithError("no store or no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            CStoreLocks locks;
            const SentItemsLoad load = LoadSentItems(locks, store);
            // Resident memory after the load is the baseline that rss_growth is measured from.
            const long loaded = ResidentKb();
            const auto start = std::chrono::steady_clock::now();
            const SentItemsExportResult result = ExportSentItems(path, SentItemsFormat::Xlsx, load.rows,
                                                                 ExportOutcome::All, DefaultRange(load.rows));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double report[2] = {double(loaded), seconds};
            // A short write makes the child exit with 2, which the parent treats as failure.
            if (write(pipeFds[1], report, sizeof report) != sizeof report)
                _exit(2);
            // _exit skips atexit handlers and stdio flushing in the child. Status 0 means the file
            // was written with every row.
            _exit(result.outcome == SentItemsExportResult::Written && result.rows == kStoreRecords ? 0 : 1);
        }
        // The parent closes its write end, so read returns early if the child exits without
        // reporting.
        close(pipeFds[1]);
        double report[2] = {0, 0};
        if (read(pipeFds[0], report, sizeof report) != sizeof report)
            report[1] = 0;
        close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        // wait4 returns the child's status and resource usage. On Linux, ru_maxrss is in
        // kilobytes, hence the division by 1024 to get MiB.
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the export failed");
            return;
        }
        // Only the export time measured inside the child is reported, not the fork or the load.
        state.SetIterationTime(report[1]);
        // Adds user and system CPU, e.g. 3 s + 0 s plus 200000 + 300000 µs gives 3.5 s.
        state.counters["child_cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
        // Peak minus the post-load resident size, e.g. a 900 MiB peak after 600 MiB loaded gives
        // 300 MiB.
        state.counters["rss_growth_MiB"] = double(usage.ru_maxrss - long(report[0])) / 1024;
        state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    }
}

// 32 threads append 100,000 records between them; afterwards every record is
// read back whole and exactly once.
void BM_Append32Threads100k(benchmark::State &state)
{
    const QString path = Scratch().filePath(QStringLiteral("Appends.kavri"));
    for (auto _ : state) {
        // Starting each iteration from no file keeps the count check exact.
        QFile::remove(path);
        // One CStoreLocks instance is shared by every appending thread and by the load that
        // verifies them.
        CStoreLocks locks;
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < kAppendThreads; ++t)
            threads.emplace_back([&locks, &path, t] {
                // Thread t takes i = t, t + 32, t + 64, …, so the numbers 0 to 99999 are each
                // appended once across all threads.
                for (int i = t; i < kAppendRecords; i += kAppendThreads)
                    AppendSentItem(locks, path,
                                   NewSentItem(QString::number(i),
                                               QStringLiteral("message of thread %1\nsecond line").arg(t),
                                               QString::fromLatin1(kSentSuccessfullyText), SentItemOutcome::Sent,
                                               t + 1));
            });
        for (std::thread &thread : threads)
            thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The timed span covers only appending and joining, not the verification.
        state.SetIterationTime(seconds);

        const SentItemsLoad load = LoadSentItems(locks, path);
        QSet<QString> numbers;
        bool whole = !load.Damaged() && load.rows.size() == kAppendRecords;
        for (const SentItemRecord &row : load.rows) {
            // Each number is distinct, so a set of exactly 100000 means no record was lost or
            // duplicated.
            numbers.insert(row.Number);
            // The prefix and the second line must both survive, so records from different threads
            // cannot have been spliced together.
            whole = whole && row.Message.startsWith(QLatin1String("message of thread "))
                && row.Message.endsWith(QLatin1String("\nsecond line"))
                && row.Status == QLatin1String(kSentSuccessfullyText);
        }
        if (!whole || numbers.size() != kAppendRecords) {
            state.SkipWithError("records were lost or interleaved");
            return;
        }
        state.counters["records_per_s"] = double(kAppendRecords) / seconds;
    }
}

} // namespace

BENCHMARK(BM_LoadSentItems1M)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime makes the values passed to SetIterationTime the reported times.
BENCHMARK(BM_ExportSentItemsXlsx1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Append32Threads100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
