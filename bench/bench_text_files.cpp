// Writing and reading back a million store-like lines, in both encodings.

#include "storage/CStdioFileEx.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using velmo::storage::CStdioFileEx;

namespace {

// Each benchmark writes or reads this many lines per iteration, and the "lines" rate counters
// multiply by it.
constexpr int kLines = 1000000;

// A line as a message store holds it: number, state, time, text.
QString StoreLine(int i, bool unicode)
{
    // Each arg fills the lowest placeholder left, so for i = 5 with unicode the line begins
    // "+491710000005\t1\t2024-05-06 12:05\tŜ€日"; the day cycles 01 to 28 and the minute 00 to 59.
    return QStringLiteral("+4917%1\t%2\t2024-05-%3 12:%4\t%5 Termin am Montag, bitte bestätigen|AP*|DX/Grüße\n")
        .arg(10000000 + i)
        .arg(i % 4)
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(unicode ? QStringLiteral("Ŝ€日") : QStringLiteral("€"));
}

QStringList MakeLines(bool unicode)
{
    QStringList lines;
    // Made once before timing so WriteLines measures only the writes; the reserve avoids regrowth
    // over a million appends.
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.append(StoreLine(i, unicode));
    return lines;
}

unsigned Flags(bool unicode)
{
    // Only the Unicode runs add typeUnicode; the ANSI runs write with no type flag.
    return CStdioFileEx::modeWrite | CStdioFileEx::modeCreate | (unicode ? CStdioFileEx::typeUnicode : 0u);
}

void WriteLines(benchmark::State &state, bool unicode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.txt"));
    const QStringList lines = MakeLines(unicode);
    qint64 bytes = 0;
    for (auto _ : state) {
        CStdioFileEx file;
        if (!file.Open(path, Flags(unicode))) {
            state.SkipWithError(file.ErrorString().toUtf8().constData());
            return;
        }
        for (const QString &line : lines)
            file.WriteString(line);
        file.Close();
        // Taken after Close and summed per iteration, so SetBytesProcessed covers every file
        // written.
        bytes += QFileInfo(path).size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ReadLines(benchmark::State &state, bool unicode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.txt"));
    {
        CStdioFileEx file;
        file.Open(path, Flags(unicode));
        for (int i = 0; i < kLines; ++i)
            file.WriteString(StoreLine(i, unicode));
    }
    const qint64 size = QFileInfo(path).size();
    qint64 bytes = 0;
    for (auto _ : state) {
        CStdioFileEx file;
        // modeRead alone, with no type flag, so the same call opens both the Unicode and the ANSI
        // file.
        if (!file.Open(path, CStdioFileEx::modeRead)) {
            state.SkipWithError(file.ErrorString().toUtf8().constData());
            return;
        }
        QString line;
        int count = 0;
        while (file.ReadString(line))
            ++count;
        benchmark::DoNotOptimize(count);
        // Any other count means the file was not read back whole, so the run is marked as an
        // error.
        if (count != kLines) {
            state.SkipWithError("wrong number of lines read back");
            return;
        }
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines"] = benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WriteUnicodeStore(benchmark::State &state) { WriteLines(state, true); }
void BM_ReadUnicodeStore(benchmark::State &state) { ReadLines(state, true); }
void BM_WriteAnsiLines(benchmark::State &state) { WriteLines(state, false); }
void BM_ReadAnsiLines(benchmark::State &state) { ReadLines(state, false); }

BENCHMARK(BM_WriteUnicodeStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadUnicodeStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteAnsiLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAnsiLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
