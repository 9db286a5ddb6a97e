#pragma once
// Reading .xlsx and .xls workbooks for the importers: sheet names, each
// sheet's used range and the texts of its cells. The format is chosen by the
// file's content, never by its extension.

#include "workbook/CellText.h"
#include "workbook/UsedRange.h"
#include "workbook/XlsxLimits.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmo::workbook {

class CWorkbookReader {
public:
    using RowSink = std::function<bool(int row, const QStringList &cells)>;

    // nullptr and a sentence for the user in *error when the file is not a
    // workbook, is damaged, protected by a password, in a format too old, or
    // would unpack to an unsafe size. Other limits than the defaults are for
    // tests and fuzzers.
    static std::unique_ptr<CWorkbookReader> Open(const QString &path, QString *error, const XlsxLimits &limits = {});
    virtual ~CWorkbookReader();

    // Worksheets in workbook order (chart sheets are not listed).
    virtual QStringList SheetNames() const = 0;
    // The cells that hold a value decide the range; cells that carry only
    // formatting do not. Empty when the sheet holds nothing or cannot be read
    // (ReadRows then tells why).
    virtual UsedRange Range(int sheet) = 0;
    // The same, telling a damaged sheet from an empty one: false with
    // *error when the sheet cannot be read.
    virtual bool FindRange(int sheet, UsedRange *range, QString *error) = 0;
    // Every row of the used range in order, including empty ones: `row` is the
    // 0-based sheet row, `cells` the texts from firstColumn to lastColumn.
    // The sink returns false to stop early (ReadRows then returns true).
    // False with *error when the sheet cannot be read.
    virtual bool ReadRows(int sheet, const RowSink &sink, QString *error) = 0;
};

} // namespace velmo::workbook
