/*
 * Gives both formats the two-pass sheet reading on top of the virtual WalkCells. Scan walks a
 * sheet once, records its used range, its row order and any error, and keeps the cell texts while
 * their estimated size fits m_cacheBytes. Range, FindRange and ReadRows all go through Scan, which
 * runs once per sheet and keeps its result. ReadRows then feeds the cells to a CRowEmitter, either
 * from the kept texts or from a second WalkCells pass with texts wanted.
 */
#include "workbook/CellWalkingReader.h"

#include "workbook/ReadErrors.h"
#include "workbook/RowEmitter.h"

namespace velmo::workbook::detail {
bool CCellWalkingReader::Scan(int index)
{
    // m_scans gets one slot per sheet on the first call. Scan never checks `index` itself:
    // FindRange and ReadRows check it before calling.
    if (m_scans.empty())
        m_scans.resize(size_t(SheetNames().size()));
    SheetScan &sheet = m_scans[size_t(index)];
    // A sheet is walked only once; later calls report the stored outcome, read from whether an
    // error text was kept.
    if (sheet.scanned)
        return sheet.error.isEmpty();
    CUsedRangeScan scan;
    QString error;
    // A 50,000-row import of ten columns fits the default budget; a larger
    // sheet is read a second time instead.
    bool keep = m_cacheBytes > 0;
    qint64 kept = 0;
    std::vector<CachedCell> cells;
    const bool ok = WalkCells(index, keep, [&](int row, int column, QString &&text) {
        scan.Add(row, column);
        if (keep) {
            // Estimated cost per cell: the struct itself, plus 32 bytes and 2 per UTF-16 unit for
            // a non-empty text; a 10-character text adds 52.
            kept += qint64(sizeof(CachedCell)) + (text.isEmpty() ? 0 : 32 + 2 * text.size());
            if (kept > m_cacheBytes) {
                keep = false; // texts are no longer decoded in this pass
                // Swapping with an empty vector frees the capacity as well. The range scan goes on
                // without texts, and ReadRows will need a second pass.
                std::vector<CachedCell>().swap(cells);
            } else {
                cells.push_back({row, column, std::move(text)});
            }
        }
        return true;
    }, &error);
    // After a failure the range is empty and nothing is cached, so a retry returns the same error
    // rather than a partial sheet.
    sheet.scanned = true;
    sheet.error = ok ? QString() : error;
    sheet.range = ok ? scan.Range() : UsedRange{};
    sheet.rowsInOrder = scan.RowsInOrder();
    sheet.cached = ok && keep;
    if (sheet.cached)
        sheet.cells = std::move(cells);
    return ok;
}

UsedRange CCellWalkingReader::Range(int sheet)
{
    // The error is dropped: an out-of-range or unreadable sheet gives the empty range.
    UsedRange range;
    QString ignored;
    FindRange(sheet, &range, &ignored);
    return range;
}

bool CCellWalkingReader::FindRange(int sheet, UsedRange *range, QString *error)
{
    *range = {};
    if (sheet < 0 || sheet >= SheetNames().size()) {
        *error = NoSuchSheetText(sheet);
        return false;
    }
    if (!Scan(sheet)) {
        *error = m_scans[size_t(sheet)].error;
        return false;
    }
    *range = m_scans[size_t(sheet)].range;
    return true;
}

bool CCellWalkingReader::ReadRows(int index, const RowSink &sink, QString *error)
{
    if (index < 0 || index >= SheetNames().size()) {
        *error = NoSuchSheetText(index);
        return false;
    }
    if (!Scan(index)) {
        *error = m_scans[size_t(index)].error;
        return false;
    }
    const SheetScan &sheet = m_scans[size_t(index)];
    // An empty sheet succeeds without calling the sink at all.
    if (sheet.range.IsEmpty())
        return true;
    CRowEmitter emitter(sheet.range, sheet.rowsInOrder, sink);
    if (sheet.cached) {
        // Replays the cells in the order the first pass met them; the emitter has the same order
        // flag. A sink that stops counts as success.
        for (const CachedCell &cell : sheet.cells)
            if (!emitter.Put(cell.row, cell.column, cell.text))
                return true;
        emitter.Finish();
        return true;
    }
    // WalkCells returns false both when the callback stops it and when the sheet is damaged;
    // `stopped` tells the two apart, so it is checked before `ok`.
    bool stopped = false;
    const bool wantText = true;
    const bool ok = WalkCells(index, wantText, [&](int row, int column, QString &&text) {
        stopped = !emitter.Put(row, column, std::move(text));
        return !stopped;
    }, error);
    if (stopped)
        return true;
    if (!ok)
        return false;
    // Finish emits rows held back in out-of-order mode and the empty rows up to lastRow.
    emitter.Finish();
    return true;
}

} // namespace velmo::workbook::detail
