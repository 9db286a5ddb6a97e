// Workbook reading and exporting at the sizes the program meets: a 50,000-row
// import, a 1,000,000-row export. Exports run in a forked child so that its
// peak resident memory can be reported on its own.

#include "workbook/WorkbookReader.h"
#include "workbook/WorkbookWriter.h"

#include "BenchSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo::workbook;

namespace {

using velmo::bench::ResidentKb;
using velmo::bench::Scratch;

constexpr int kImportRows = 50000;
constexpr int kImportColumns = 10;
constexpr int kExportRows = 1000000;

// Recipient-list rows: a number and a message, made as they are asked for.
RowSource ExportRows(int count)
{
    auto next = std::make_shared<int>(0);
    return [count, next](QStringList &row) {
        if (*next >= count)
            return false;
        const int i = (*next)++;
        row.append(QStringLiteral("4477009%1").arg(i, 6, 10, QLatin1Char('0')));
        row.append(QStringLiteral("Dear customer %1, your appointment is on Monday at 10:30. Reply STOP to opt out.").arg(i));
        return true;
    };
}

// Ten columns of import data: a number, then texts.
const QString &ImportFile(bool xlsx)
{
    static QString paths[2];
    QString &path = paths[xlsx ? 1 : 0];
    if (path.isEmpty()) {
        path = Scratch().filePath(xlsx ? QStringLiteral("import.xlsx") : QStringLiteral("import.xls"));
        auto next = std::make_shared<int>(0);
        const RowSource rows = [next](QStringList &row) {
            if (*next >= kImportRows)
                return false;
            const int i = (*next)++;
            row.append(QStringLiteral("4477009%1").arg(i, 6, 10, QLatin1Char('0')));
            for (int c = 1; c < kImportColumns; ++c)
                row.append(QStringLiteral("Text %1 in column %2").arg(i).arg(c));
            return true;
        };
        QStringList headers;
        std::vector<Column> columns;
        for (int c = 0; c < kImportColumns; ++c) {
            headers.append(QStringLiteral("Column %1").arg(c + 1));
            columns.push_back({headers.back(), ColumnType::Text});
        }
        const WriteResult result = xlsx ? WriteXlsxTable(path, headers, rows) : WriteXlsTable(path, columns, rows);
        if (!result.ok)
            path.clear();
    }
    return path;
}

void ReadWorkbook(benchmark::State &state, bool xlsx)
{
    const QString path = ImportFile(xlsx);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the workbook to read");
        return;
    }
    qint64 cells = 0;
    for (auto _ : state) {
        QString error;
        auto reader = CWorkbookReader::Open(path, &error);
        if (!reader) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const UsedRange range = reader->Range(0);
        benchmark::DoNotOptimize(range);
        reader->ReadRows(0, [&](int, const QStringList &row) {
            cells += row.size();
            return true;
        }, &error);
    }
    state.counters["cells"] = benchmark::Counter(double(cells), benchmark::Counter::kIsRate);
}

// Runs one export in a child; reports its time, its peak memory and how much
// that peak grew over the child's memory at the start.
void ExportInChild(benchmark::State &state, bool xlsx)
{
    const QString path = Scratch().filePath(xlsx ? QStringLiteral("export.xlsx") : QStringLiteral("export.xls"));
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            const long before = ResidentKb();
            if (write(pipeFds[1], &before, sizeof before) != sizeof before)
                _exit(2);
            const WriteResult result = xlsx ? WriteXlsxTable(path, {"Number", "Message"}, ExportRows(kExportRows))
                                            : WriteXlsTable(path, {{"Number", ColumnType::Text}, {"Message", ColumnType::Memo}},
                                                            ExportRows(kExportRows));
            _exit(result.ok ? 0 : 1);
        }
        close(pipeFds[1]);
        long before = 0;
        if (read(pipeFds[0], &before, sizeof before) != sizeof before)
            before = 0;
        close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the export failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
        state.counters["rss_growth_MiB"] = double(usage.ru_maxrss - before) / 1024;
        state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    }
    state.counters["rows"] = kExportRows;
}

void BM_ReadXlsx50000x10(benchmark::State &state)
{
    ReadWorkbook(state, true);
}
void BM_ReadXls50000x10(benchmark::State &state)
{
    ReadWorkbook(state, false);
}
void BM_ExportXlsx1M(benchmark::State &state)
{
    ExportInChild(state, true);
}
void BM_ExportXls1M(benchmark::State &state)
{
    ExportInChild(state, false);
}

} // namespace

BENCHMARK(BM_ReadXlsx50000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXls50000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ExportXls1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
