// "Load Contacts From File" and "Export" at a million rows: a text file read
// and checked into the list with duplicate skipping on, and the list written
// to .xlsx and .xls exactly as the export writes it (without its dialogs).
//
// Each export runs in a forked child so that its memory is its own: the
// child reports the write's time and its peak resident size (getrusage), and
// how far that peak rose above its size before the write.

#include "messages/NumberImport.h"
#include "records/ListExport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace velmo::messages;

namespace {

constexpr int kRows = 1000000;

const QTemporaryDir &Scratch()
{
    static const QTemporaryDir dir;
    return dir;
}

// A million distinct numbers, one a line, some typed with blanks, every
// hundredth line also carrying a second number after a comma.
const QString &NumberFile()
{
    static const QString path = [] {
        const QString file = Scratch().filePath(QStringLiteral("numbers.txt"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        QByteArray chunk;
        for (int i = 0; i < kRows; ++i) {
            const QByteArray digits = QByteArray::number(4917000000LL + i);
            if (i % 100 == 99)
                chunk += digits + ",+" + QByteArray::number(4916000000LL + i) + "\r\n"; // a duplicate-free extra
            else if (i % 3 == 0)
                chunk += "+" + digits.left(4) + " " + digits.mid(4) + "\r\n";
            else
                chunk += "+" + digits + "\r\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
        return file;
    }();
    return path;
}

constexpr int kNumbersInFile = kRows + kRows / 100;

void BM_ImportNumberFile(benchmark::State &state)
{
    const QString &path = NumberFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the number file");
        return;
    }
    for (auto _ : state) {
        settings::CMainOptions options;
        options.SkipDuplicates = true;
        auto list = std::make_unique<CRecipientList>(options);
        CNumberInserter inserter(*list, QStringLiteral("Your appointment is on Monday at 10:00."), 0);
        const NumberFileResult result = ReadNumberFile(path, [&inserter](const QStringList &batch) {
            inserter.Add(batch);
            return true;
        });
        state.PauseTiming();
        if (result.status != NumberFileStatus::Read || list->RowCount() != kNumbersInFile)
            state.SkipWithError("the file did not import whole");
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNumbersInFile);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(BM_ImportNumberFile)->Unit(benchmark::kMillisecond)->Iterations(3);

struct ChildReport {
    double seconds = 0;
    long startKb = 0; // resident size before the write
    long peakKb = 0;  // peak resident size
    bool ok = false;
};

long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The floor the .xlsx export is held against: libxlsxwriter alone writing the
// same cells (all texts here) from UTF-8 made beforehand, with the same
// options, into the same folder.
bool WriteWithLibraryAlone(const QString &path, const std::vector<QByteArray> &numbers,
                           const std::vector<QByteArray> &messages)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.constData());
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_error error = worksheet_write_string(sheet, 0, 0, "Number", nullptr);
    if (error == LXW_NO_ERROR)
        error = worksheet_write_string(sheet, 0, 1, "Message", nullptr);
    for (size_t i = 0; i < numbers.size() && error == LXW_NO_ERROR; ++i) {
        error = worksheet_write_string(sheet, lxw_row_t(i + 1), 0, numbers[i].constData(), nullptr);
        if (error == LXW_NO_ERROR)
            error = worksheet_write_string(sheet, lxw_row_t(i + 1), 1, messages[i].constData(), nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR && error == LXW_NO_ERROR;
}

// Fills a list of a million rows in a child, writes it, and reports. With
// `libraryAlone` the rows are turned into UTF-8 first and written by
// libxlsxwriter directly (.xlsx only).
ChildReport ExportInChild(records::ExportFormat format, const QString &path, bool libraryAlone = false)
{
    ChildReport report;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return report;
    const pid_t child = fork();
    if (child < 0)
        return report;
    if (child == 0) {
        close(pipeEnds[0]);
        ChildReport mine;
        {
            settings::CMainOptions options;
            CRecipientList list(options);
            QList<RecipientRow> rows;
            rows.reserve(kRows);
            const QString message = QStringLiteral("Dear customer, your order %1 is ready for collection at the "
                                                   "Market Street shop. Grüße!");
            for (int i = 0; i < kRows; ++i)
                rows.append({(i % 10 ? QStringLiteral("+4917") : QStringLiteral("0")) + QString::number(10000000 + i),
                             message.arg(i)});
            list.AppendRows(rows);
            rows.clear();
            if (libraryAlone) {
                std::vector<QByteArray> numbers, messages;
                numbers.reserve(kRows);
                messages.reserve(kRows);
                for (int i = 0; i < kRows; ++i) {
                    numbers.push_back(list.GetRow(i).Number.toUtf8());
                    messages.push_back(list.GetRow(i).Message.toUtf8());
                }
                mine.startKb = ResidentKb();
                QElapsedTimer timer;
                timer.start();
                mine.ok = WriteWithLibraryAlone(path, numbers, messages);
                mine.seconds = double(timer.nsecsElapsed()) / 1e9;
            } else {
                mine.startKb = ResidentKb();
                QElapsedTimer timer;
                timer.start();
                // The command's path: a snapshot of the list handed to the writer.
                const workbook::WriteResult result = records::WriteRecipientRows(path, format, list.Snapshot());
                mine.seconds = double(timer.nsecsElapsed()) / 1e9;
                mine.ok = result.ok && result.rowsWritten == kRows;
            }
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        mine.peakKb = usage.ru_maxrss;
        const ssize_t written = write(pipeEnds[1], &mine, sizeof mine);
        _exit(written == sizeof mine ? 0 : 1);
    }
    close(pipeEnds[1]);
    const ssize_t got = read(pipeEnds[0], &report, sizeof report);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report.ok = false;
    return report;
}

void Export(benchmark::State &state, records::ExportFormat format, bool libraryAlone = false)
{
    const QString path = Scratch().filePath(QStringLiteral("export.") + records::ExtensionOf(format));
    ChildReport last;
    for (auto _ : state) {
        last = ExportInChild(format, path, libraryAlone);
        if (!last.ok) {
            state.SkipWithError("the export failed");
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_rss_MB"] = double(last.peakKb) / 1024;
    state.counters["rss_growth_MB"] = double(last.peakKb - last.startKb) / 1024;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    QFile::remove(path);
}

void BM_ExportListXlsx(benchmark::State &state)
{
    Export(state, records::ExportFormat::Xlsx);
}
BENCHMARK(BM_ExportListXlsx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ExportListXlsxLibraryAlone(benchmark::State &state)
{
    Export(state, records::ExportFormat::Xlsx, true);
}
BENCHMARK(BM_ExportListXlsxLibraryAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ExportListXls(benchmark::State &state)
{
    Export(state, records::ExportFormat::Xls);
}
BENCHMARK(BM_ExportListXls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
