#pragma once
// What both workbook formats share once they can walk the cells of a sheet:
// a first pass finds the used range (and whether rows come in order), a
// second pass turns the cells into rows of that range.

#include "workbook/WorkbookReader.h"

#include <vector>

namespace velmo::workbook::detail {

class CCellWalkingReader : public CWorkbookReader {
public:
    // What the texts kept from the first pass of a sheet may take; 0 reads
    // every sheet twice (for tests and fuzzers: both ways must agree).
    static constexpr qint64 kDefaultTextCache = qint64(128) << 20;
    void SetTextCacheBytes(qint64 bytes) { m_cacheBytes = bytes; }

    UsedRange Range(int sheet) override;
    bool FindRange(int sheet, UsedRange *range, QString *error) override;
    bool ReadRows(int sheet, const RowSink &sink, QString *error) override;

protected:
    using CellCallback = std::function<bool(int row, int column, QString &&text)>;
    // One pass over the cells of a sheet that hold a value; texts only while
    // `wantText` (the callback may turn it off). The callback returns false to stop.
    virtual bool WalkCells(int sheet, const bool &wantText, const CellCallback &cell, QString *error) = 0;

private:
    struct CachedCell {
        int row = 0, column = 0;
        QString text;
    };
    struct SheetScan {
        bool scanned = false;
        UsedRange range;
        bool rowsInOrder = true;
        QString error;
        // The first pass keeps the texts of a sheet that fits the budget, so
        // the rows (read once per chosen column) need no second pass.
        bool cached = false;
        std::vector<CachedCell> cells;
    };
    bool Scan(int sheet);

    std::vector<SheetScan> m_scans; // sized from SheetNames() on first use
    qint64 m_cacheBytes = kDefaultTextCache;
};

} // namespace velmo::workbook::detail
