#pragma once
// What both workbook formats share once they can walk the cells of a sheet:
// a first pass finds the used range (and whether rows come in order), a
// second pass turns the cells into rows of that range.

#include "workbook/WorkbookReader.h"

#include <vector>

namespace velmo::workbook::detail {

class CCellWalkingReader : public CWorkbookReader {
public:
    UsedRange Range(int sheet) override;
    bool FindRange(int sheet, UsedRange *range, QString *error) override;
    bool ReadRows(int sheet, const RowSink &sink, QString *error) override;

protected:
    using CellCallback = std::function<bool(int row, int column, QString &&text)>;
    // One pass over the cells of a sheet that hold a value; texts only when
    // `wantText`. The callback returns false to stop.
    virtual bool WalkCells(int sheet, bool wantText, const CellCallback &cell, QString *error) = 0;

private:
    struct SheetScan {
        bool scanned = false;
        UsedRange range;
        bool rowsInOrder = true;
        QString error;
    };
    bool Scan(int sheet);

    std::vector<SheetScan> m_scans; // sized from SheetNames() on first use
};

} // namespace velmo::workbook::detail
