#pragma once
// Writing tables to .xls and .xlsx for the exports. Rows are pulled from a
// callback, so a million rows never need a million rows of memory. A file is
// written under a temporary name and only takes its real name once complete.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmo::workbook {

enum class ColumnType { Text, Memo };
struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
};

// Fills `row` (handed over empty) and returns true, or returns false when
// there are no more rows. Cells beyond the columns are ignored, missing ones
// are empty.
using RowSource = std::function<bool(QStringList &row)>;

struct WriteResult {
    bool ok = false;
    QString error; // a sentence for the user when !ok
    qint64 rowsWritten = 0;
    int sheets = 0;
};

// The longest text a cell holds.
constexpr int kMaxCellText = 32767;
// Data rows per .xls sheet (the header row makes 65,536).
constexpr int kXlsRowsPerSheet = 65535;

// .xls (BIFF8): sheets "Sheet1", "Sheet2", ... of 65,535 data rows below a
// header row of column names; every cell a text. Both column types are
// written as text cells: the file format has no column types.
WriteResult WriteXlsTable(const QString &path, const std::vector<Column> &columns, const RowSource &rows);

// .xlsx: one sheet "Sheet1", header row first. Values of column
// `numberColumn` (-1 for none) that pass IsNumericCellValue become numbers,
// everything else is text.
WriteResult WriteXlsxTable(const QString &path, const QStringList &headers, const RowSource &rows,
                           int numberColumn = 0);

// True for 1 to 15 plain digits not starting with "0": a number the
// spreadsheet keeps exactly. Leading zeros, a sign, 16 or more digits or
// anything else stays text so that nothing of it is lost.
bool IsNumericCellValue(const QString &value);

} // namespace velmo::workbook
