/*
 * Writes a table of text columns as a BIFF8 workbook inside a compound file, as a single
 * "Workbook" stream. Rows from the RowSource go through CSheetsWriter, which writes each one as
 * LABELSST records to a temporary sheets file, while CSstWriter gathers the texts into a second
 * temporary file. Every sheet starts with the header row and holds at most kXlsRowsPerSheet data
 * rows. Only when all rows are seen are the global records built, because their BOUNDSHEET offsets
 * depend on the sizes of everything before the sheets. The stream is then assembled as head,
 * shared strings, their index, EOF and sheets, and the replacing file is committed.
 */
#include "workbook/BiffRecords.h"
#include "workbook/BiffWriter.h"
#include "workbook/OleFile.h"
#include "platform/ReplacingFile.h"
#include "workbook/WorkbookWriter.h"

#include <QFileInfo>
#include <QTemporaryFile>

namespace velmo::workbook {
namespace {

using namespace detail;

// WriteXlsTable checks this before any file is created.
constexpr int kMaxXlsColumns = 256;
// LabelSst points every cell at this index, so it must match where GlobalsHead writes Xf(false):
// right after the fifteen Xf(true) records, which take indices 0 to 14.
constexpr quint16 kCellXf = 15; // the one cell format, after the 15 style formats
// The compound file keeps streams under 4096 bytes in its small-block area,
// which some readers of .xls do not expect; the stream is padded up to it.
constexpr qint64 kMinStreamSize = 4096;

// Opens a substream; globals and worksheets share every field except `kind`.
QByteArray Bof(quint16 kind)
{
    CRecordData data;
    data.U16(biff::kVersionBiff8).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x00000006);
    return Record(biff::kBof, data.Bytes());
}

// GlobalsHead writes this same Arial record five times, so every font index from 0 to 4 refers to
// the same font.
QByteArray Font()
{
    CRecordData data;
    data.U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).ShortString(QStringLiteral("Arial"));
    return Record(biff::kFont, data.Bytes());
}

// Style and cell records differ only in the parent field and in the byte of attributes a style
// leaves to cells.
QByteArray Xf(bool style)
{
    CRecordData data;
    data.U16(0).U16(0)                  // font 0, format "General"
        .U16(style ? 0xFFF5 : 0x0001)   // locked; a style has no parent, a cell the Normal style
        .U8(0x20).U8(0).U8(0)           // bottom-aligned
        .U8(style ? 0xF4 : 0x00)        // which attributes a style leaves to cells
        .U32(0).U32(0).U16(0x20C0);     // no borders, automatic colours
    return Record(biff::kXf, data.Bytes());
}

// Globals before the shared strings: BOUNDSHEET offsets filled in.
QByteArray GlobalsHead(const std::vector<qint64> &sheetOffsets)
{
    // The size of the result depends only on how many offsets there are, not on their values. Each
    // BOUNDSHEET holds a fixed 32-bit offset and a name that follows the sheet's position, so
    // WriteXlsTable can measure the head once with zero offsets.
    QByteArray out = Bof(biff::kBofGlobals);
    out += Record(biff::kCodePage, CRecordData().U16(1200).Bytes());
    CRecordData window;
    window.U16(0x01E0).U16(0x005A).U16(0x3FCF).U16(0x2A4E).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
    out += Record(biff::kWindow1, window.Bytes());
    // Font 4 is never referenced by readers' numbering, so five are written.
    for (int i = 0; i < 5; ++i)
        out += Font();
    for (int i = 0; i < 15; ++i)
        out += Xf(true);
    out += Xf(false);
    out += Record(biff::kStyle, CRecordData().U16(0x8000).U8(0).U8(0xFF).Bytes());
    // One BOUNDSHEET per sheet, named Sheet1, Sheet2 and so on in stream order. Each offset is cut
    // to 32 bits, and WriteXlsTable refuses streams past that range before this is used with real
    // offsets.
    for (size_t i = 0; i < sheetOffsets.size(); ++i) {
        CRecordData sheet;
        sheet.U32(quint32(sheetOffsets[i])).U8(0).U8(0).ShortString(QStringLiteral("Sheet%1").arg(i + 1));
        out += Record(biff::kBoundSheet, sheet.Bytes());
    }
    return out;
}

// Zero, then the count of rows and the count of columns; StartSheet writes a placeholder of the
// same size that EndSheet overwrites.
QByteArray Dimensions(int rows, int columns)
{
    CRecordData data;
    data.U32(0).U32(quint32(rows)).U16(0).U16(quint16(columns)).U16(0);
    return Record(biff::kDimensions, data.Bytes());
}

QByteArray Window2(bool first)
{
    CRecordData data;
    // Grid, headers, zeros, default colours, outline; the first sheet selected.
    data.U16(first ? 0x06B6 : 0x00B6).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U32(0);
    return Record(biff::kWindow2, data.Bytes());
}

// One text cell in the cell format kCellXf, holding the index that CSstWriter::Add returned for
// its text.
QByteArray LabelSst(int row, int column, quint32 index)
{
    CRecordData data;
    data.U16(quint16(row)).U16(quint16(column)).U16(kCellXf).U32(index);
    return Record(biff::kLabelSst, data.Bytes());
}

QString FileError(const QString &path, const QString &reason)
{
    return QStringLiteral("The workbook \"%1\" could not be written: %2.").arg(QFileInfo(path).fileName(), reason);
}

// Writes the sheet substreams to `sheets` and their texts to `sst`.
class CSheetsWriter {
public:
    // Keeps references only, so both writers and `columns` must outlive this object.
    CSheetsWriter(CBufferedFile &sheets, CSstWriter &sst, const std::vector<Column> &columns)
        : m_out(sheets), m_sst(sst), m_columns(columns)
    {
    }

    void StartSheet()
    {
        // Offsets are relative to the start of the sheets file; WriteXlsTable later adds the size
        // of the globals to them.
        m_offsets.push_back(m_out.Position());
        m_out.Write(Bof(biff::kBofWorksheet));
        // The real row count is known only at EndSheet, which patches this position.
        m_dimensionsAt = m_out.Position();
        m_out.Write(Dimensions(0, 0));
        m_row = 0;
        QStringList header;
        for (const Column &column : m_columns)
            header.append(column.name);
        // Row 0 of every sheet is the header, so RowsInSheet subtracts one.
        Row(header);
    }

    // Writes exactly one cell per column: missing cells become empty texts, and cells past the
    // last column are dropped.
    void Row(const QStringList &cells)
    {
        for (int c = 0; c < int(m_columns.size()); ++c)
            m_out.Write(LabelSst(m_row, c, m_sst.Add(c < cells.size() ? cells[c] : QString())));
        ++m_row;
    }

    void EndSheet()
    {
        // Only the first sheet is written as selected, because its offset is the only one recorded
        // at that point.
        m_out.Write(Window2(m_offsets.size() == 1));
        m_out.Write(Record(biff::kEof));
        // Patch overwrites bytes in place, which works only because Dimensions always has the same
        // length whatever its counts.
        m_out.Patch(m_dimensionsAt, Dimensions(m_row, int(m_columns.size())));
    }

    // Data rows only; for example, a header and three rows give m_row 4, so this returns 3.
    int RowsInSheet() const { return m_row - 1; }
    const std::vector<qint64> &Offsets() const { return m_offsets; }

private:
    CBufferedFile &m_out;
    CSstWriter &m_sst;
    const std::vector<Column> &m_columns;
    std::vector<qint64> m_offsets;
    qint64 m_dimensionsAt = 0;
    int m_row = 0;
};

bool CopyFile(QFile &from, const OleStreamWriter &write)
{
    // Both temporary files were just written, so they are read again from the start.
    if (!from.seek(0))
        return false;
    QByteArray chunk;
    while (!from.atEnd()) {
        // Copies in 1 MiB pieces; an empty read before the end is treated as a failure.
        chunk = from.read(1 << 20);
        if (chunk.isEmpty() || !write(chunk.constData(), chunk.size()))
            return false;
    }
    return true;
}

} // namespace

WriteResult WriteXlsTable(const QString &path, const std::vector<Column> &columns, const RowSource &rows)
{
    WriteResult result;
    // Refused before the output or any temporary file is created.
    if (columns.size() > size_t(kMaxXlsColumns)) {
        result.error = QStringLiteral("An .xls sheet holds at most %1 columns.").arg(kMaxXlsColumns);
        return result;
    }
    platform::CReplacingFile output(path);
    if (!output.Create(&result.error))
        return result;

    // The shared strings come before the sheets in the file but are only
    // known once every row is seen: both go to temporary files first.
    const QString pattern = output.Folder() + QStringLiteral("/.velmo-xls-XXXXXX");
    // Both temporary files go in the output's folder.
    QTemporaryFile sstFile(pattern), sheetsFile(pattern);
    if (!sstFile.open() || !sheetsFile.open()) {
        // If the shared-strings file is already open, the failure came from the sheets file.
        result.error = FileError(path, sstFile.isOpen() ? sheetsFile.errorString() : sstFile.errorString());
        return result;
    }
    CBufferedFile sstOut(sstFile), sheetsOut(sheetsFile);
    CSstWriter sst(sstOut);
    CSheetsWriter sheets(sheetsOut, sst, columns);

    sheets.StartSheet();
    QStringList row;
    for (;;) {
        row.clear();
        if (!rows(row))
            break;
        // Only cells that will be written are checked; one overlong text fails the whole table,
        // and rowsWritten keeps the count of rows before it.
        for (int c = 0; c < int(columns.size()) && c < row.size(); ++c) {
            if (row[c].size() > kMaxCellText) {
                result.error = QStringLiteral("Row %L1 holds a text of %L2 characters; a cell holds at most %L3.")
                                   .arg(result.rowsWritten + 1)
                                   .arg(row[c].size())
                                   .arg(kMaxCellText);
                return result;
            }
        }
        // The new sheet starts with the header again, so every sheet holds up to kXlsRowsPerSheet
        // data rows.
        if (sheets.RowsInSheet() == kXlsRowsPerSheet) {
            sheets.EndSheet();
            sheets.StartSheet();
        }
        sheets.Row(row);
        ++result.rowsWritten;
        // A write failure stops reading rows; the error is reported by the Finish/Flush check
        // below.
        if (!sheetsOut.Ok() || !sstOut.Ok())
            break;
    }
    sheets.EndSheet();
    if (!sst.Finish() || !sheetsOut.Flush()) {
        result.error = FileError(path, sstOut.Ok() ? sheetsFile.errorString() : sstFile.errorString());
        return result;
    }

    // Globals: head (BOUNDSHEET offsets need the sizes of what follows), the
    // shared strings, their index, EOF; then the sheets.
    std::vector<qint64> offsets(sheets.Offsets().size(), 0);
    // A head built with zero offsets has the same size as the final one, so its size gives where
    // the shared strings begin.
    const qint64 headSize = GlobalsHead(offsets).size();
    // ExtSst is given headSize, the position in the stream where the shared strings start.
    const QByteArray extSst = sst.ExtSst(headSize);
    // The 4 is the EOF record, which is a header with no data. For example, a 1000-byte head, a
    // 5000-byte shared-strings file and a 200-byte index put a sheet at offset 0 of the sheets
    // file at 6204 in the stream.
    const qint64 sheetsBase = headSize + sstFile.size() + extSst.size() + 4;
    for (size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = sheetsBase + sheets.Offsets()[i];
    const qint64 streamSize = sheetsBase + sheetsFile.size();
    if (streamSize > 0xFFFFFFFFll) {
        result.error = FileError(path, QStringLiteral("the texts are too long for the .xls format; use .xlsx"));
        return result;
    }
    // Rebuilt with the real offsets; its size is the one measured above.
    const QByteArray head = GlobalsHead(offsets);
    QString oleError;
    // This write order must match the layout behind sheetsBase, or the BOUNDSHEET offsets would
    // point at the wrong records.
    const bool written = WriteOleFile(output.TemporaryPath(), "Workbook", [&](const OleStreamWriter &write) {
        if (!write(head.constData(), head.size()) || !CopyFile(sstFile, write))
            return false;
        const QByteArray tail = extSst + Record(biff::kEof);
        if (!write(tail.constData(), tail.size()) || !CopyFile(sheetsFile, write))
            return false;
        // The zero padding comes after the last sheet's EOF, so it is outside every substream.
        if (streamSize < kMinStreamSize) {
            const QByteArray padding(kMinStreamSize - streamSize, '\0');
            return write(padding.constData(), padding.size());
        }
        return true;
    }, &oleError);
    if (!written) {
        result.error = FileError(path, oleError);
        return result;
    }
    // Only after Commit succeeds are ok and the sheet count set.
    if (!output.Commit(&result.error))
        return result;
    result.ok = true;
    result.sheets = int(offsets.size());
    return result;
}

} // namespace velmo::workbook
