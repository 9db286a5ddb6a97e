/*
 * Imports templates from workbook cells. ReadWorkbookNumbers walks the chosen columns in batches,
 * and each batch's new texts are appended to the store before the next batch is read, so a later
 * failure leaves earlier batches stored and listed in result.added.
 */
#include "messages/TemplateImport.h"

#include "messages/TemplateStore.h"
#include "messages/WorkbookImport.h"

#include <QSet>

namespace velmo::messages {

TemplateImportResult ImportTemplates(const QString &workbookPath, int sheet, const QList<int> &columns,
                                     const QStringList &existing, storage::CStoreLocks &locks,
                                     const QString &storePath)
{
    TemplateImportResult result;
    QSet<QString> known(existing.cbegin(), existing.cend());
    const WorkbookReadResult read = ReadWorkbookNumbers(workbookPath, sheet, columns,
                                                        [&](const QList<RecipientRow> &batch) {
        QStringList accepted;
        for (const RecipientRow &cell : batch) {
            const QString &text = cell.Number; // the raw cell text
            // Texts are compared raw and untrimmed against the list and every cell taken before,
            // so " Hi" and "Hi" both go in.
            if (text.trimmed().isEmpty() || known.contains(text))
                continue;
            known.insert(text);
            accepted << text;
        }
        if (accepted.isEmpty())
            return true;
        QString error;
        if (!AppendTemplates(locks, storePath, accepted, &error)) {
            result.ok = false;
            result.error = error;
            // Returning false stops the read, which then ends as Stopped; result.ok is already
            // false, so the check below keeps the store's error.
            return false;
        }
        result.added += accepted;
        return true;
    });
    if (result.ok && read.status != WorkbookReadStatus::Read && read.status != WorkbookReadStatus::Stopped) {
        result.ok = false;
        result.error = read.error;
    }
    return result;
}

} // namespace velmo::messages
