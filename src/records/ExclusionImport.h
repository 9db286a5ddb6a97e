#pragma once
// Numbers for an exclusion list from an ANSI text file or from columns of a
// workbook sheet. Each candidate is normalised and checked by the one number
// rule; valid numbers not yet in the list are taken in file order. Runs on a
// worker: it only reads and returns what to add.

#include <QList>
#include <QString>
#include <QStringList>

namespace velmo::records {

struct ExclusionImport {
    bool ok = true;
    QString error;       // why the file could not be read (its message)
    QStringList added;   // in file order
    bool refused = false; // some candidate was invalid or a duplicate
};

ExclusionImport ImportNumbersFromText(const QString &path, const QStringList &existing);
ExclusionImport ImportNumbersFromWorkbook(const QString &path, int sheet, const QList<int> &columns,
                                          const QStringList &existing);

} // namespace velmo::records
