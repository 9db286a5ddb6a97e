// Cells in file order to whole rows of the used range.

#include "workbook/RowEmitter.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace velmo::workbook;
using namespace velmo::workbook::detail;

namespace {

using Cell = std::tuple<int, int, const char *>;

// What the sink received, in call order; rows[i] is the row number of cells[i].
struct Emitted {
    std::vector<int> rows;
    std::vector<QStringList> cells;
};

// Both passes, as a reader runs them; `stopAfter` rows, then the sink says stop.
Emitted EmitAll(const std::vector<Cell> &cells, int stopAfter = -1, UsedRange *rangeOut = nullptr)
{
    // First pass: positions only, giving the used range and whether rows arrived in ascending
    // order.
    CUsedRangeScan scan;
    for (const auto &[row, column, text] : cells)
        scan.Add(row, column);
    if (rangeOut)
        *rangeOut = scan.Range();
    Emitted out;
    // Returns false once stopAfter rows are recorded; a negative stopAfter never stops.
    const RowSink sink = [&](int row, const QStringList &values) {
        out.rows.push_back(row);
        out.cells.push_back(values);
        return stopAfter < 0 || int(out.rows.size()) < stopAfter;
    };
    // The second pass replays the same cells into an emitter built from the first pass's results,
    // as a reader that reads the sheet twice would.
    CRowEmitter emitter(scan.Range(), scan.RowsInOrder(), sink);
    // A false Put means the sink asked to stop; Finish is then skipped.
    for (const auto &[row, column, text] : cells)
        if (!emitter.Put(row, column, QString::fromUtf8(text)))
            return out;
    emitter.Finish();
    return out;
}

TEST(UsedRangeScan, BoundsOfTheCellsSeen)
{
    CUsedRangeScan scan;
    EXPECT_TRUE(scan.Range().IsEmpty());
    // Rows 4, 2, 6 give first row 2 and last row 6; columns 7, 9, 3 give 3 to 9. Since 2 came
    // after 4, rows were not in order.
    scan.Add(4, 7);
    scan.Add(2, 9);
    scan.Add(6, 3);
    EXPECT_EQ(scan.Range(), (UsedRange{2, 6, 3, 9}));
    EXPECT_FALSE(scan.RowsInOrder());
}

TEST(RowEmitter, FillsGapsAndKeepsColumnsInPlace)
{
    UsedRange range;
    // Columns within a row may come in any order; row 3 has no cells.
    const Emitted out = EmitAll({{1, 3, "d"}, {1, 1, "b"}, {2, 2, "c"}, {4, 1, "e"}}, -1, &range);
    // Each list starts at the range's first column: column 1 is index 0, so "d" at column 3 lands
    // at index 2.
    EXPECT_EQ(range, (UsedRange{1, 4, 1, 3}));
    EXPECT_EQ(out.rows, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(out.cells.size(), 4u);
    EXPECT_EQ(out.cells[0], (QStringList{"b", "", "d"}));
    EXPECT_EQ(out.cells[1], (QStringList{"", "c", ""}));
    EXPECT_EQ(out.cells[2], (QStringList{"", "", ""}));
    EXPECT_EQ(out.cells[3], (QStringList{"e", "", ""}));
}

TEST(RowEmitter, RowsOutOfOrderComeOutSorted)
{
    // Row 1 has no cells but lies inside the range, so it is emitted as empty texts.
    const Emitted out = EmitAll({{2, 0, "late"}, {0, 1, "early"}, {2, 1, "late2"}});
    EXPECT_EQ(out.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(out.cells[0], (QStringList{"", "early"}));
    EXPECT_EQ(out.cells[1], (QStringList{"", ""}));
    EXPECT_EQ(out.cells[2], (QStringList{"late", "late2"}));
}

TEST(RowEmitter, StopsWhenTheSinkSaysSo)
{
    // Both the in-order path and the sorting path must honour the sink's stop.
    for (bool ordered : {true, false}) {
        std::vector<Cell> cells{{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}, {3, 0, "d"}};
        if (!ordered)
            std::swap(cells[0], cells[3]);
        const Emitted out = EmitAll(cells, 2);
        EXPECT_EQ(out.rows, (std::vector<int>{0, 1})) << "ordered " << ordered;
    }
}

TEST(RowEmitter, ARowDoesNotKeepThePreviousRowsCells)
{
    // The row buffer is reused; a cell set in one row must be empty in the next.
    const Emitted out = EmitAll({{0, 0, "x"}, {0, 500, "y"}, {1, 250, "z"}});
    ASSERT_EQ(out.cells.size(), 2u);
    // The range spans columns 0 to 500, so every row has 501 entries.
    EXPECT_EQ(out.cells[1].size(), 501);
    EXPECT_TRUE(out.cells[1][0].isEmpty());
    EXPECT_TRUE(out.cells[1][500].isEmpty());
    EXPECT_EQ(out.cells[1][250], QStringLiteral("z"));
}

} // namespace
