#pragma once
// "Import Templates": cell texts of chosen columns of a workbook sheet become
// templates. Runs on a worker: it reads the workbook, skips empty cells and
// duplicates of the list or of cells before, and appends what it accepts to
// the store batch by batch (under the store's lock).

#include "storage/StoreFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmo::messages {

struct TemplateImportResult {
    bool ok = true;
    QString error;     // the workbook's or the store's message
    QStringList added; // in sheet order (oldest first)
};

TemplateImportResult ImportTemplates(const QString &workbookPath, int sheet, const QList<int> &columns,
                                     const QStringList &existing, storage::CStoreLocks &locks,
                                     const QString &storePath);

} // namespace velmo::messages
