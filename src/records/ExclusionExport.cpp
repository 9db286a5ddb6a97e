/*
 * Writes one exclusion list's numbers either as a text report, built here and written through
 * RewriteTextFile, or as a single-column table through WriteOneColumnTable.
 */
#include "records/ExclusionExport.h"

#include "platform/SystemError.h"
#include "storage/CStdioFileEx.h"
#include "storage/StoreFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace velmo::records {
using storage::CStdioFileEx;
using storage::kExportWriteFailedText;
using storage::RewriteTextFile;
using storage::RuleLine;
using storage::StoreExportFormat;
using storage::WriteOneColumnTable;


QString ExclusionTextReport(const QStringList &numbers)
{
    // A ruled title block, then one number a CRLF line, then a closing blank line.
    QString text = RuleLine() + QStringLiteral("\r\n\t\t\t\t[ Velmo - Exclusion Number List ]\r\n\r\n") + RuleLine()
        + QStringLiteral("\r\n\r\n");
    for (const QString &number : numbers)
        text += number + QStringLiteral("\r\n");
    return text + QStringLiteral("\r\n");
}

bool ExportExclusionNumbers(const QString &path, StoreExportFormat format, const QStringList &numbers,
                            QString *error)
{
    // Cleared first, so a successful export leaves *error empty.
    error->clear();
    if (format == StoreExportFormat::Txt) {
        // A file the user may not write stays as it is.
        if (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), W_OK) != 0) {
            *error = platform::SystemErrorText(errno);
            return false;
        }
        const QString text = ExclusionTextReport(numbers);
        QString why;
        if (RewriteTextFile(path, false, [&text](CStdioFileEx &file) { return file.WriteString(text); }, &why))
            return true;
    } else if (WriteOneColumnTable(path, format, QStringLiteral("Exclusion Number"), numbers, true).ok) {
        return true;
    }
    *error = QString::fromLatin1(kExportWriteFailedText);
    return false;
}

} // namespace velmo::records
