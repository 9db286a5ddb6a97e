/*
 * Opens a workbook by looking at its first eight bytes and handing the path to the reader for that
 * container. A zip file goes to the .xlsx reader with the given limits, an OLE2 compound file goes
 * to the .xls reader, and an early BIFF record stream or anything else is refused with a sentence
 * for the user.
 */
#include "workbook/WorkbookReader.h"

#include "workbook/ReadErrors.h"
#include "workbook/XlsReader.h"
#include "workbook/XlsxReader.h"

#include <QFile>

namespace velmo::workbook {

CWorkbookReader::~CWorkbookReader() = default;

std::unique_ptr<CWorkbookReader> CWorkbookReader::Open(const QString &path, QString *error, const XlsxLimits &limits)
{
    QString ignored;
    // A null `error` is allowed; messages then go to a local string.
    if (!error)
        error = &ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = detail::CannotOpenText(path, file.errorString());
        return nullptr;
    }
    // A file shorter than 8 bytes gives a shorter head; only the old-format test below can still
    // match it, as it needs just 2 bytes.
    const QByteArray head = file.read(8);
    file.close();
    // The zip local file header, or the end-of-central-directory record that an empty zip begins
    // with.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return detail::CXlsxReader::Open(path, error, limits);
    // The OLE2 compound file signature.
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return detail::CXlsReader::Open(path, error);
    // BIFF2 to BIFF4 files were bare record streams starting with their BOF.
    if (head.size() >= 2 && head[0] == '\x09' && (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04')) {
        *error = detail::OldFormatText(path);
        return nullptr;
    }
    *error = detail::NotWorkbookText(path);
    return nullptr;
}

} // namespace velmo::workbook
