#pragma once
// Shared by both readers: the used range is found in a first pass over the
// cells, then a second pass turns cells into whole rows of that range.

#include "workbook/UsedRange.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace velmo::workbook::detail {

using RowSink = std::function<bool(int row, const QStringList &cells)>;

// First pass: the bounds of the cells seen, and whether rows came in order
// (files made by spreadsheet programs always do; the second pass streams then).
class CUsedRangeScan {
public:
    void Add(int row, int column);
    UsedRange Range() const;
    bool RowsInOrder() const { return m_inOrder; }

private:
    UsedRange m_range;
    bool m_any = false;
    bool m_inOrder = true;
    int m_lastRow = -1;
};

// Second pass: cells in, rows of the used range out, gaps as empty cells.
// Rows in order stream through one reused row; otherwise the cells are kept
// until Finish(). A row buffer only clears the cells it set, so a wide,
// sparse range costs per cell, not per row times columns.
class CRowEmitter {
public:
    CRowEmitter(const UsedRange &range, bool rowsInOrder, const RowSink &sink);
    // False once the sink asked to stop.
    bool Put(int row, int column, QString text);
    // Emits the rows not emitted yet; false if the sink stopped.
    bool Finish();

private:
    bool EmitUpTo(int row); // rows before `row`
    bool EmitCurrent();

    UsedRange m_range;
    bool m_inOrder;
    const RowSink &m_sink;
    QStringList m_cells;
    std::vector<int> m_dirty;
    int m_nextRow;    // next row to hand out
    int m_currentRow; // row being collected (in-order mode), -1 when none
    bool m_stopped = false;
    std::map<int, std::vector<std::pair<int, QString>>> m_held; // out-of-order mode
};

} // namespace velmo::workbook::detail
