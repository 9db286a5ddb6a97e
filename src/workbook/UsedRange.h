#pragma once

namespace velmo::workbook {

// The rectangle from the first to the last row and column that hold a value,
// 0-based and inclusive, as a spreadsheet application reports a used range.
struct UsedRange {
    int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
    bool IsEmpty() const { return lastRow < firstRow || lastColumn < firstColumn; }
    int RowCount() const { return IsEmpty() ? 0 : lastRow - firstRow + 1; }
    int ColumnCount() const { return IsEmpty() ? 0 : lastColumn - firstColumn + 1; }
    bool operator==(const UsedRange &) const = default;
};

} // namespace velmo::workbook
