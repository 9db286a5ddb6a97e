#pragma once
// .xlsx (Office Open XML in a zip): the workbook structure and shared texts
// are read on opening; a sheet is streamed from the zip each time it is read.

#include "workbook/WorkbookReader.h"
#include "workbook/XlsxPackage.h"
#include "workbook/ZipArchive.h"

namespace velmo::workbook::detail {

class CXlsxReader : public CWorkbookReader {
public:
    // `path` starts with a zip signature. `partLimit` is for tests only.
    static std::unique_ptr<CWorkbookReader> Open(const QString &path, QString *error,
                                                 qint64 partLimit = kMaxPartSize);

    QStringList SheetNames() const override;
    UsedRange Range(int sheet) override;
    bool ReadRows(int sheet, const RowSink &sink, QString *error) override;

private:
    struct Sheet {
        bool scanned = false;
        UsedRange range;
        bool rowsInOrder = true;
        QString error;
    };
    using CellCallback = std::function<bool(int row, int column, QString &&text)>;

    explicit CXlsxReader(const QString &path);
    QString ProblemText(const PackageProblem &problem) const;
    bool Scan(int sheet);
    bool WalkCells(int sheet, bool wantText, const CellCallback &cell, QString *error);

    QString m_path;
    CZipArchive m_zip;
    XlsxPackage m_package;
    QStringList m_sharedStrings;
    std::vector<Sheet> m_sheets;
};

} // namespace velmo::workbook::detail
