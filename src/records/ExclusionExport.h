#pragma once
// "Export Number": one exclusion list's numbers as an .xls or .xlsx table
// "Exclusion Number", or as an ANSI text report. Shared by the window and
// velmo-cli.

#include "storage/StoreExport.h"

#include <QString>
#include <QStringList>

namespace velmo::records {
using storage::StoreExportFormat;


QString ExclusionTextReport(const QStringList &numbers);

// Txt, Xls or Xlsx. False with *error: the user's text (the file's error
// when an existing file may not be written, else the write-failure text).
bool ExportExclusionNumbers(const QString &path, StoreExportFormat format, const QStringList &numbers,
                            QString *error);

} // namespace velmo::records
