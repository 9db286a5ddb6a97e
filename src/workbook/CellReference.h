#pragma once
// A1-style cell references of Office Open XML sheets.

#include <QByteArrayView>
#include <QStringView>

namespace velmo::workbook {

// The largest sheet the application makes: 1,048,576 rows by 16,384 columns (XFD).
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;

struct CellPosition {
    int row = -1;    // 0-based
    int column = -1; // 0-based
};

// "AB12" -> row 11, column 27. Letters without digits ("AB") give only the
// column (row -1). Anything else, or a position outside the largest sheet,
// gives false.
bool ParseCellReference(QStringView reference, CellPosition *position);
bool ParseCellReference(QByteArrayView reference, CellPosition *position);

// "5" (a row's r attribute) -> 4; false when not a row number of the largest sheet.
bool ParseRowNumber(QStringView text, int *row);
bool ParseRowNumber(QByteArrayView text, int *row);

} // namespace velmo::workbook
