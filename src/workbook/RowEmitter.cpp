/*
 * Turns cell positions into the used range, then into whole rows. CUsedRangeScan widens a
 * rectangle with each cell and notes whether the row numbers ever went down. CRowEmitter uses that
 * range and flag to call the sink once for each row from firstRow to lastRow, always with the same
 * list of ColumnCount texts. In order, cells fill a reused buffer, and a row is emitted when the
 * next row starts; skipped rows go out as the empty buffer. Out of order, cells wait in a map
 * until Finish. m_stopped latches the sink's first false.
 */
#include "workbook/RowEmitter.h"

#include <algorithm>

namespace velmo::workbook::detail {

void CUsedRangeScan::Add(int row, int column)
{
    if (!m_any) {
        // The first cell sets the rectangle to its own position; the default UsedRange is empty.
        m_range = {row, row, column, column};
        m_any = true;
    } else {
        m_range.firstRow = std::min(m_range.firstRow, row);
        m_range.lastRow = std::max(m_range.lastRow, row);
        m_range.firstColumn = std::min(m_range.firstColumn, column);
        m_range.lastColumn = std::max(m_range.lastColumn, column);
    }
    // A repeated row is still in order; only a smaller row number clears the flag, as in rows 0,
    // 2, 1. m_lastRow starts at -1, so the first cell never does.
    if (row < m_lastRow)
        m_inOrder = false;
    m_lastRow = row;
}

UsedRange CUsedRangeScan::Range() const
{
    return m_any ? m_range : UsedRange{};
}

CRowEmitter::CRowEmitter(const UsedRange &range, bool rowsInOrder, const RowSink &sink)
    : m_range(range), m_inOrder(rowsInOrder), m_sink(sink), m_nextRow(range.firstRow), m_currentRow(-1)
{
    // One slot per column, all empty, reused for every row.
    m_cells.resize(range.ColumnCount());
}

bool CRowEmitter::Put(int row, int column, QString text)
{
    if (m_stopped)
        return false;
    // Cells outside the range are skipped without stopping the walk.
    if (row < m_range.firstRow || row > m_range.lastRow || column < m_range.firstColumn
        || column > m_range.lastColumn)
        return true;
    if (!m_inOrder) {
        // The map keeps rows sorted and, within a row, the cells in arrival order; a later cell
        // for the same column replaces the earlier one at Finish.
        m_held[row].emplace_back(column, std::move(text));
        return true;
    }
    // With rows 0 to 5, row 0 collected and the next cell in row 3: EmitCurrent emits row 0 and
    // sets m_nextRow to 1, then EmitUpTo(3) emits rows 1 and 2 empty.
    if (row != m_currentRow) {
        // Rows never go back here: the first pass checked the order.
        if (m_currentRow >= 0 && !EmitCurrent())
            return false;
        if (!EmitUpTo(row))
            return false;
        m_currentRow = row;
    }
    const int index = column - m_range.firstColumn;
    // A second cell at the same position overwrites the first. Its index then appears twice in
    // m_dirty, which only clears it twice.
    m_cells[index] = std::move(text);
    m_dirty.push_back(index);
    return true;
}

bool CRowEmitter::Finish()
{
    if (m_stopped)
        return false;
    if (!m_inOrder) {
        // The map is ordered by row, so rows still reach the sink in ascending order, with gaps
        // filled by EmitUpTo.
        for (auto &[row, cells] : m_held) {
            if (!EmitUpTo(row))
                return false;
            for (auto &[column, text] : cells) {
                const int index = column - m_range.firstColumn;
                m_cells[index] = std::move(text);
                m_dirty.push_back(index);
            }
            m_currentRow = row;
            if (!EmitCurrent())
                return false;
        }
        m_held.clear();
    } else if (m_currentRow >= 0 && !EmitCurrent()) {
        return false;
    }
    // Trailing empty rows: with lastRow 5 and row 3 emitted last, rows 4 and 5 go out empty.
    return EmitUpTo(m_range.lastRow + 1);
}

bool CRowEmitter::EmitUpTo(int row)
{
    // Hands the buffer, empty at this point, to the sink for each row from m_nextRow to row - 1;
    // this does nothing when m_nextRow is already at or past `row`.
    for (; m_nextRow < row; ++m_nextRow) {
        if (!m_sink(m_nextRow, m_cells)) {
            m_stopped = true;
            return false;
        }
    }
    return true;
}

bool CRowEmitter::EmitCurrent()
{
    const int row = m_currentRow;
    // The row counts as emitted before the sink runs, so later gaps are counted from row + 1.
    m_currentRow = -1;
    m_nextRow = row + 1;
    const bool more = m_sink(row, m_cells);
    // Only the slots this row set are cleared, which leaves the buffer empty for the next row at a
    // cost per cell, not per column.
    for (int index : m_dirty)
        m_cells[index].clear();
    m_dirty.clear();
    if (!more)
        m_stopped = true;
    return more;
}

} // namespace velmo::workbook::detail
