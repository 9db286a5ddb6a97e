/*
 * Reads candidate numbers from a text file or from chosen workbook columns and passes each batch
 * to CCandidates. CCandidates normalises and checks each candidate and drops it if its case-folded
 * form was already in the list or taken earlier from this file. Valid new numbers go to
 * ExclusionImport.added in file order, and any refused candidate sets refused. A read failure sets
 * ok false and the error text, but keeps the numbers taken before it.
 */
#include "records/ExclusionImport.h"

#include "messages/NumberImport.h"
#include "messages/WorkbookImport.h"
#include "records/ExclusionLists.h"

#include <QSet>

namespace velmo::records {
namespace {

// Takes candidates, keeping the first of each number (ignoring case).
class CCandidates {
public:
    CCandidates(const QStringList &existing, ExclusionImport &into) : m_into(into)
    {
        // The known set starts with the list's existing numbers, so a number already in the list
        // is refused like one repeated in the file.
        for (const QString &number : existing)
            m_known.insert(number.toCaseFolded());
    }
    void Take(const QString &candidate)
    {
        // Empty cells or lines are passed over without counting as refused.
        if (candidate.isEmpty())
            return;
        const QString number = ExclusionNumberOf(candidate);
        // A second copy in the same file is caught here too, because each taken number joins
        // m_known.
        if (number.isEmpty() || m_known.contains(number.toCaseFolded())) {
            m_into.refused = true;
            return;
        }
        // The set keeps the case-folded form for matching, while added keeps the normalised number
        // as it is.
        m_known.insert(number.toCaseFolded());
        m_into.added << number;
    }

private:
    ExclusionImport &m_into;
    QSet<QString> m_known;
};

} // namespace

ExclusionImport ImportNumbersFromText(const QString &path, const QStringList &existing)
{
    ExclusionImport result;
    CCandidates candidates(existing, result);
    const messages::NumberFileResult read = messages::ReadNumberFile(path, [&candidates](const QStringList &batch) {
        for (const QString &candidate : batch)
            candidates.Take(candidate);
        return true;
    });
    // Numbers gathered before the failure stay in result.added.
    if (read.status != messages::NumberFileStatus::Read) {
        result.ok = false;
        result.error = read.error;
    }
    return result;
}

ExclusionImport ImportNumbersFromWorkbook(const QString &path, int sheet, const QList<int> &columns,
                                          const QStringList &existing)
{
    ExclusionImport result;
    CCandidates candidates(existing, result);
    const messages::WorkbookReadResult read =
        messages::ReadWorkbookNumbers(path, sheet, columns, [&candidates](const QList<messages::RecipientRow> &batch) {
            for (const messages::RecipientRow &cell : batch)
                candidates.Take(cell.Number);
            return true;
        });
    if (read.status != messages::WorkbookReadStatus::Read) {
        result.ok = false;
        result.error = read.error;
    }
    return result;
}

} // namespace velmo::records
