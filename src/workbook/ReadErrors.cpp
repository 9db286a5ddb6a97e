/*
 * Builds the sentences shown to the user when reading fails. Each one names the file by its last
 * path component only, with the folders left out, and ends with a full stop.
 */
#include "workbook/ReadErrors.h"

#include <QFileInfo>

namespace velmo::workbook::detail {
namespace {

QString Name(const QString &path)
{
    // "/data/in/stock.xls" becomes "stock.xls".
    return QFileInfo(path).fileName();
}

} // namespace

QString CannotOpenText(const QString &path, const QString &reason)
{
    return QStringLiteral("The file \"%1\" cannot be opened: %2.").arg(Name(path), reason);
}

QString NotWorkbookText(const QString &path)
{
    return QStringLiteral("The file \"%1\" is not an Excel workbook (.xls or .xlsx).").arg(Name(path));
}

QString DamagedText(const QString &path, const QString &detail)
{
    QString text = QStringLiteral("The workbook \"%1\" is damaged or incomplete and cannot be read").arg(Name(path));
    // The detail is optional. "sheet \"A\": it ends early" gives "... cannot be read (sheet "A":
    // it ends early)."; an empty one gives the sentence without the brackets.
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text + u'.';
}

QString PasswordText(const QString &path)
{
    return QStringLiteral("The workbook \"%1\" is password-protected. Remove the password in the spreadsheet "
                          "application, save it and try again.")
        .arg(Name(path));
}

QString OldFormatText(const QString &path)
{
    return QStringLiteral("The workbook \"%1\" is in an old Excel format (Excel 95 or earlier). Save it as "
                          "Excel 97-2003 (.xls) or Excel (.xlsx) and try again.")
        .arg(Name(path));
}

QString TooLargeText(const QString &path)
{
    return QStringLiteral("The workbook \"%1\" is refused: a part of it unpacks to more than 1 GiB, or its texts "
                          "would take more than 1 GiB of memory.")
        .arg(Name(path));
}

QString InflatedText(const QString &path, const QString &part, qint64 ratio)
{
    return QStringLiteral("The workbook \"%1\" is refused: its part %2 unpacks to more than %3 times its packed "
                          "size, which no spreadsheet writes; it is damaged or made to exhaust the memory.")
        .arg(Name(path), part)
        .arg(ratio);
}

QString NoSuchSheetText(int sheet)
{
    // Sheets are 0-based in code and 1-based for the user: index 0 gives "sheet number 1".
    return QStringLiteral("The workbook has no sheet number %1.").arg(sheet + 1);
}

} // namespace velmo::workbook::detail
