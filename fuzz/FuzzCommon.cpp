/*
 * Writes each fuzz input to a per-process temporary file and reads it back as an import would,
 * trapping when the reader breaks its promises. KnobsFrom turns the input's last byte into reading
 * options, which ReadEverything passes to the reader before walking every sheet.
 */
#include "FuzzCommon.h"

#include "workbook/CellWalkingReader.h"
#include "workbook/WorkbookReader.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace velmo::fuzz {

QString InputPath(const char *suffix)
{
    static QString path;
    // The process id in the name keeps parallel fuzzing processes off each other's file.
    path = QDir::temp().filePath(QStringLiteral("velmo-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(suffix)));
    // libFuzzer ends with exit(): the file goes with the process.
    std::atexit([] { QFile::remove(path); });
    return path;
}

bool WriteInput(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

ReadKnobs KnobsFrom(const uint8_t *data, size_t size)
{
    ReadKnobs knobs;
    if (size == 0)
        return knobs;
    // Bits 0–1 give the stop row (0–3), bit 2 the two passes and bits 3–7 the scale; 0x2D gives
    // stop row 1, two passes and scale 5, so 5-byte chunks and text pieces of 1 + 35 % 23 = 13.
    const uint8_t knob = data[size - 1];
    knobs.stopAtRow = knob & 0x03;
    knobs.twoPasses = (knob & 0x04) != 0;
    if (const int scale = knob >> 3) {
        // Small pieces: every refill and cut of the scanner happens within a few bytes.
        knobs.limits.chunkBytes = scale;
        knobs.limits.textPiece = 1 + (scale * 7) % 23;
    }
    return knobs;
}

void ReadEverything(const QString &path, const ReadKnobs &knobs)
{
    QString error;
    auto reader = workbook::CWorkbookReader::Open(path, &error, knobs.limits);
    if (!reader) {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return;
    }
    if (knobs.twoPasses)
        dynamic_cast<workbook::detail::CCellWalkingReader &>(*reader).SetTextCacheBytes(0);
    const int sheets = int(reader->SheetNames().size());
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const workbook::UsedRange range = reader->Range(sheet);
        long rows = 0;
        int lastRow = -1;
        const bool ok = reader->ReadRows(sheet, [&](int row, const QStringList &cells) {
            // Rows come in order, inside the range, each as wide as the range.
            if (row < range.firstRow || row > range.lastRow || row <= lastRow || cells.size() != range.ColumnCount())
                __builtin_trap();
            lastRow = row;
            // With stopAtRow 0 the count is never 0 after the increment, so the sink never stops
            // early.
            return ++rows != knobs.stopAtRow;
        }, &error);
        // Stopping at row 2 of a 5-row range expects 2 rows; of a 1-row range, 1.
        const long expected = knobs.stopAtRow > 0 ? std::min<long>(knobs.stopAtRow, range.RowCount()) : range.RowCount();
        if (ok && rows != expected)
            __builtin_trap();
        if (!ok && error.isEmpty())
            __builtin_trap();
    }
}

} // namespace velmo::fuzz
