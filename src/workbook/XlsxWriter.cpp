/*
 * Writes a table as a one-sheet .xlsx through libxlsxwriter, into a temporary file that replaces
 * the target only after every step has succeeded. WriteXlsxTable puts the headers in row 0, then
 * pulls rows from the RowSource callback until it returns false and writes each one below the
 * last. In the column chosen by numberColumn, digit-only texts become numbers. The first error
 * stops the loop, but the workbook is still closed. The message is then picked in this order: the
 * row limit, an over-long text, a library error from writing, an error from closing, a failed
 * commit.
 */
#include "workbook/CellText.h"
#include "platform/ReplacingFile.h"
#include "workbook/WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <xlsxwriter.h>

namespace velmo::workbook {
namespace {

// With the header row this fills the 1048576 rows of an .xlsx sheet.
constexpr int kMaxXlsxDataRows = 1048575; // below the header row

QString LibraryError(const QString &path, lxw_error error)
{
    return QStringLiteral("The workbook \"%1\" could not be written: %2")
        .arg(QFileInfo(path).fileName(), QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

bool IsNumericCellValue(const QString &value)
{
    if (value.isEmpty() || value.size() > 15 || value[0] == u'0')
        return false;
    for (QChar c : value)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

WriteResult WriteXlsxTable(const QString &path, const QStringList &headers, const RowSource &rows, int numberColumn)
{
    WriteResult result;
    // All writing goes to output.TemporaryPath(); Commit is reached only when nothing failed, so a
    // failed export leaves an existing target as it was.
    platform::CReplacingFile output(path);
    if (!output.Create(&result.error))
        return result;

    // The library keeps each row's data in temporary files: next to the
    // target, so a large export does not fill a small /tmp.
    const QByteArray tmpdir = QFile::encodeName(output.Folder());
    lxw_workbook_options options = {};
    // In this library mode rows must arrive in ascending order, which the loop keeps by writing
    // the header first and then counting rows upward.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    options.use_zip64 = LXW_FALSE;
    lxw_workbook *workbook = workbook_new_opt(QFile::encodeName(output.TemporaryPath()).constData(), &options);
    if (!workbook) {
        result.error = LibraryError(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
        return result;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    // A missing sheet is turned into an error so that both loops are skipped and only
    // workbook_close runs.
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    const int columns = int(headers.size());

    // UTF-8 into one reused buffer: no allocation per cell.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray utf8;
    // Escapes the text, encodes it into the shared buffer and adds a NUL, because
    // worksheet_write_string takes a C string. requiredSpace is an upper bound, and the +1 is room
    // for the terminator. The buffer only grows.
    auto writeText = [&](lxw_row_t row, int column, const QString &text) {
        if (text.isEmpty())
            return LXW_NO_ERROR; // an empty cell
        // The limit is checked on the QString length before escaping; the caller turns this error
        // into the tooLong message.
        if (text.size() > kMaxCellText)
            return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
        const QString escaped = EscapeForOoxml(text);
        const qsizetype room = toUtf8.requiredSpace(escaped.size()) + 1;
        if (utf8.size() < room)
            utf8.resize(room);
        char *end = toUtf8.appendToBuffer(utf8.data(), escaped);
        *end = '\0';
        return worksheet_write_string(sheet, row, lxw_col_t(column), utf8.constData(), nullptr);
    };

    for (int c = 0; c < columns && error == LXW_NO_ERROR; ++c)
        error = writeText(0, c, headers[c]);

    QStringList row;
    QString tooLong;
    // row is cleared before each call so that the source fills an empty list.
    while (error == LXW_NO_ERROR) {
        row.clear();
        if (!rows(row))
            break;
        // The check runs only after a row has been pulled, so a source with exactly
        // kMaxXlsxDataRows rows still succeeds; only one more row fails.
        if (result.rowsWritten >= kMaxXlsxDataRows) {
            result.error = QStringLiteral("The list has more rows than one sheet of a workbook holds (%L1).")
                               .arg(kMaxXlsxDataRows);
            break;
        }
        // Data starts at sheet row 1 because row 0 holds the headers, e.g. after 4 written rows
        // the next goes to row 5.
        const lxw_row_t at = lxw_row_t(result.rowsWritten + 1);
        // Cells beyond the header count are dropped, and a short row leaves its remaining cells
        // empty.
        for (int c = 0; c < columns && c < row.size() && error == LXW_NO_ERROR; ++c) {
            const QString &value = row[c];
            if (c == numberColumn && IsNumericCellValue(value))
                error = worksheet_write_number(sheet, at, lxw_col_t(c), value.toDouble(), nullptr);
            else
                error = writeText(at, c, value);
            if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
                tooLong = QStringLiteral("Row %L1 holds a text of %L2 characters; a cell holds at most %L3.")
                              .arg(result.rowsWritten + 1)
                              .arg(value.size())
                              .arg(kMaxCellText);
        }
        // Only complete rows are counted, so rowsWritten stays correct when a row fails halfway.
        if (error == LXW_NO_ERROR)
            ++result.rowsWritten;
    }
    // Closing writes the file; it also frees the workbook after a failure.
    const lxw_error closed = workbook_close(workbook);
    if (!result.error.isEmpty())
        return result;
    if (error != LXW_NO_ERROR) {
        result.error = tooLong.isEmpty() ? LibraryError(path, error) : tooLong;
        return result;
    }
    if (closed != LXW_NO_ERROR) {
        result.error = LibraryError(path, closed);
        return result;
    }
    if (!output.Commit(&result.error))
        return result;
    result.ok = true;
    result.sheets = 1;
    return result;
}

} // namespace velmo::workbook
