// Workbook reading and exporting at the sizes the program meets: a 50,000-row
// import, a 1,000,000-row export, and the refusal of a zip bomb. Exports and
// the refusal run in a forked child so that its peak resident memory can be
// reported on its own.

#include "workbook/WorkbookReader.h"
#include "workbook/WorkbookWriter.h"

#include "BenchSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QFile>
#include <zlib.h>

#include <chrono>
#include <functional>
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
    // The counter lives in a shared_ptr so that every copy of the returned callback advances the
    // same count, and each call to ExportRows starts again at zero; for i = 42 the row is
    // "4477009000042" and "Dear customer 42, ...", and after count rows the callback returns
    // false.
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
    // One cached path per format; an empty path means the file is not written yet or the last
    // write failed, so the next call tries again.
    static QString paths[2];
    QString &path = paths[xlsx ? 1 : 0];
    if (path.isEmpty()) {
        path = Scratch().filePath(xlsx ? QStringLiteral("import.xlsx") : QStringLiteral("import.xls"));
        auto next = std::make_shared<int>(0);
        // Built like ExportRows but with ten cells per row: the number, then nine texts such as
        // "Text 7 in column 3".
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
            // The XLS writer takes typed columns while the XLSX writer takes only headers, so both
            // lists are built; every column is Text.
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
    // Cells are summed over all iterations, so the kIsRate counter reports cells read per second
    // of the whole run.
    qint64 cells = 0;
    for (auto _ : state) {
        QString error;
        // The reader is opened again in every iteration, so opening and finding the used range are
        // timed along with the rows.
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

// A zip entry's local header and its central directory record.
void AddEntry(QByteArray &body, QByteArray &directory, int &entries, const QByteArray &name, quint16 method,
              quint32 crc, quint32 packed, quint32 size, const QByteArray &data)
{
    // Little-endian writers, as the zip format stores its integers; u32 writes the low half first.
    const auto u16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &out, quint32 v) { u16(out, quint16(v & 0xFFFF)); u16(out, quint16(v >> 16)); };
    // The local header's position in the body, which the central directory record must give so a
    // reader can find the entry.
    const quint32 offset = quint32(body.size());
    u32(body, 0x04034B50);
    // Version needed, flags, method, and a zero modification time and date; method 0 stores the
    // data as is, method 8 marks deflated data.
    for (quint16 v : {quint16(20), quint16(0), method, quint16(0), quint16(0)})
        u16(body, v);
    u32(body, crc);
    u32(body, packed);
    u32(body, size);
    u16(body, quint16(name.size()));
    u16(body, 0);
    body += name + data;
    u32(directory, 0x02014B50);
    for (quint16 v : {quint16(20), quint16(20), quint16(0), method, quint16(0), quint16(0)})
        u16(directory, v);
    u32(directory, crc);
    u32(directory, packed);
    u32(directory, size);
    // Name length, then zero extra-field length, comment length, disk number and internal
    // attributes; the zero after the loop is the external attributes.
    for (quint16 v : {quint16(name.size()), quint16(0), quint16(0), quint16(0), quint16(0)})
        u16(directory, v);
    u32(directory, 0);
    u32(directory, offset);
    directory += name;
    ++entries;
}

// The workbook of 200 million empty shared texts: 1.5 MB on disk, 1 GiB of
// <si/> once unpacked, its header honest about the size. The same file as
// tests/workbook's bomb_empty_texts.xlsx, made here with zlib.
const QString &SharedTextsBomb()
{
    // Built once per process; if writing fails the path is cleared, so a later call builds it
    // again.
    static QString path;
    if (!path.isEmpty())
        return path;
    const QByteArray ns("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QByteArray rel("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QList<QPair<QByteArray, QByteArray>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "relationships\"><Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/"
                        "workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel
                                + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns
                                         + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                           "</sheetData></worksheet>"},
    };
    QByteArray body, directory;
    int entries = 0;
    // The small parts are stored uncompressed, so the packed size and the size are both the text's
    // length.
    for (const auto &[name, text] : parts)
        AddEntry(body, directory, entries, name, 0, quint32(crc32(0, reinterpret_cast<const Bytef *>(text.constData()),
                                                                   uInt(text.size()))),
                 quint32(text.size()), quint32(text.size()), text);
    // Compressed block by block with a full flush between, so each 1 MiB
    // block packs to the same bytes and is repeated, not compressed again.
    const QByteArray head = "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">";
    // 209,715 copies of the 5-byte "<si/>", 1,048,575 bytes per block.
    const QByteArray block = QByteArray("<si/>").repeated((1 << 20) / 5);
    const QByteArray tail = "</sst>";
    constexpr int kBlocks = 1000;
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, the form a zip entry
    // holds.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const auto pack = [&](const QByteArray &in, int flush) {
        // The output is sized from deflateBound plus a margin so that one deflate call takes all
        // the input; the unused avail_out is then cut off.
        QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 64, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - int(z.avail_out));
        return out;
    };
    // The head's full flush ends on a byte boundary with the history reset, so the first block
    // packs to the same bytes as every later one and the copies join into one valid stream that
    // Z_FINISH on the tail ends.
    const QByteArray packedHead = pack(head, Z_FULL_FLUSH);
    const QByteArray packedBlock = pack(block, Z_FULL_FLUSH);
    const QByteArray packedTail = pack(tail, Z_FINISH);
    deflateEnd(&z);
    QByteArray deflated = packedHead + packedBlock.repeated(kBlocks) + packedTail;
    // The CRC is chained over the uncompressed pieces in stream order, which equals the CRC of the
    // whole unpacked text without building it in memory.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
    for (int i = 0; i < kBlocks; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(tail.constData()), uInt(tail.size()));
    // 1,048,575 bytes times 1,000 blocks, plus head and tail, is about 1.05 billion bytes, within
    // a quint32; the qint64 product keeps the multiplication from overflowing int.
    const quint32 size = quint32(head.size() + qint64(block.size()) * kBlocks + tail.size());
    AddEntry(body, directory, entries, "xl/sharedStrings.xml", 8, quint32(crc), quint32(deflated.size()), size, deflated);
    QByteArray end;
    const auto u16 = [&](quint16 v) { end.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v & 0xFFFF)); u16(quint16(v >> 16)); };
    // The end record: two zero disk numbers, the entry count twice (6 here), the directory's size,
    // and its offset, which is the body's size because the directory follows the body.
    u32(0x06054B50);
    for (quint16 v : {quint16(0), quint16(0), quint16(entries), quint16(entries)})
        u16(v);
    u32(quint32(directory.size()));
    u32(quint32(body.size()));
    u16(0);
    path = Scratch().filePath(QStringLiteral("bomb_empty_texts.xlsx"));
    QFile file(path);
    // A short write counts as failure, so a partial file is never handed to the benchmark.
    if (!file.open(QIODevice::WriteOnly) || file.write(body + directory + end) != body.size() + directory.size() + end.size())
        path.clear();
    return path;
}

// Runs `work` in a child; reports its time, its peak memory and how much that
// peak grew over the child's memory at the start. False when it failed.
bool RunInChild(benchmark::State &state, const std::function<bool()> &work)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        state.SkipWithError("pipe");
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // In the child: its resident size is sent to the parent before the work starts, and _exit ends
    // it without running the benchmark process's exit handlers.
    if (child == 0) {
        close(pipeFds[0]);
        const long before = ResidentKb();
        if (write(pipeFds[1], &before, sizeof before) != sizeof before)
            _exit(2);
        _exit(work() ? 0 : 1);
    }
    close(pipeFds[1]);
    long before = 0;
    // If the child's starting size never arrives, it stays 0 and the growth counter equals the
    // peak.
    if (read(pipeFds[0], &before, sizeof before) != sizeof before)
        before = 0;
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own resource use, so ru_maxrss is the peak of this child alone; on
    // Linux it is in kilobytes, hence the division by 1024 for MiB.
    wait4(child, &status, 0, &usage);
    // The time runs from before the fork until the child has been reaped, so it includes the fork
    // and the child's exit.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failing or killed child, or one that exits nonzero, sets no iteration time; the callers
    // then mark the run as an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    state.SetIterationTime(seconds);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["rss_growth_MiB"] = double(usage.ru_maxrss - before) / 1024;
    return true;
}

// The refusal of the shared-texts bomb, as an import meets it.
void BM_RefuseSharedTextsBomb(benchmark::State &state)
{
    const QString path = SharedTextsBomb();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the bomb");
        return;
    }
    for (auto _ : state) {
        // Success needs both no reader and an error that says "refused"; a crash or out-of-memory
        // kill in the child also counts as not refused, without taking down the benchmark.
        const bool refused = RunInChild(state, [&] {
            QString error;
            auto reader = CWorkbookReader::Open(path, &error);
            return !reader && error.contains(QStringLiteral("refused"));
        });
        if (!refused) {
            state.SkipWithError("the bomb was not refused");
            return;
        }
    }
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}

// Runs one export in a child, for its time and peak memory.
void ExportInChild(benchmark::State &state, bool xlsx)
{
    const QString path = Scratch().filePath(xlsx ? QStringLiteral("export.xlsx") : QStringLiteral("export.xls"));
    for (auto _ : state) {
        const bool written = RunInChild(state, [&] {
            // Each child gets fresh row callbacks from ExportRows, so every export writes all
            // 1,000,000 rows from the start.
            const WriteResult result = xlsx ? WriteXlsxTable(path, {"Number", "Message"}, ExportRows(kExportRows))
                                            : WriteXlsTable(path, {{"Number", ColumnType::Text}, {"Message", ColumnType::Memo}},
                                                            ExportRows(kExportRows));
            return result.ok;
        });
        if (!written) {
            state.SkipWithError("the export failed");
            return;
        }
        // Read in the parent after the child has exited, so the size is that of the finished file.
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
// Manual time is required because RunInChild reports the child's time through SetIterationTime.
BENCHMARK(BM_ExportXlsx1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ExportXls1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RefuseSharedTextsBomb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
