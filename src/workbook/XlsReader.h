#pragma once
// .xls (BIFF8 in an OLE2 compound file): our own record reader over the
// Workbook stream. Cells are read straight from the records; nothing but the
// shared-string table is kept between calls.

#include "workbook/BiffRecords.h"
#include "workbook/CellWalkingReader.h"

#include <vector>

namespace velmo::workbook::detail {

class CXlsReader : public CCellWalkingReader {
public:
    // `path` starts with the compound-file signature.
    static std::unique_ptr<CWorkbookReader> Open(const QString &path, QString *error);

    QStringList SheetNames() const override;

private:
    struct Sheet {
        QString name;
        qint64 offset = 0;
    };

    CXlsReader(const QString &path, std::unique_ptr<CByteSource> stream);
    bool ReadGlobals(QString *error);
    void ReadSst(const BiffRecord &record);
    bool WalkCells(int sheet, const bool &wantText, const CellCallback &cell, QString *error) override;

    QString m_path;
    std::unique_ptr<CByteSource> m_stream;
    CBiffReader m_reader;
    std::vector<Sheet> m_sheets;
    QStringList m_sst;
};

} // namespace velmo::workbook::detail
