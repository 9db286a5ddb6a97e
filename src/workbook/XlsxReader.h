#pragma once
// .xlsx (Office Open XML in a zip): the workbook structure and shared texts
// are read on opening; a sheet is streamed from the zip each time it is read.

#include "workbook/CellWalkingReader.h"
#include "workbook/XlsxPackage.h"
#include "workbook/ZipArchive.h"

namespace velmo::workbook::detail {

class CXlsxReader : public CCellWalkingReader {
public:
    // `path` starts with a zip signature. Other limits than the defaults are
    // for tests and fuzzers.
    static std::unique_ptr<CWorkbookReader> Open(const QString &path, QString *error, const XlsxLimits &limits = {});

    QStringList SheetNames() const override;

private:
    CXlsxReader(const QString &path, const XlsxLimits &limits);
    QString ProblemText(const PackageProblem &problem) const;
    bool WalkCells(int sheet, const bool &wantText, const CellCallback &cell, QString *error) override;

    QString m_path;
    XlsxLimits m_limits;
    CZipArchive m_zip;
    XlsxPackage m_package;
    QStringList m_sharedStrings;
};

} // namespace velmo::workbook::detail
