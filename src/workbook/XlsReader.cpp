/*
 * Reads BIFF8 workbooks from the "Workbook" stream of an OLE2 compound file. Open turns each
 * OleContent result into its user sentence, then reads the globals substream once for the
 * worksheet names, their stream offsets and the shared string table. WalkCells seeks to one
 * sheet's BOF and reports each value cell through the callback, building texts only while wantText
 * holds. Both share m_reader, so each pass seeks before it reads.
 */
#include "workbook/XlsReader.h"

#include "workbook/OleFile.h"
#include "workbook/ReadErrors.h"
#include "workbook/RowEmitter.h"

namespace velmo::workbook::detail {
namespace {

// Records that may stand between a FORMULA with a text result and its STRING.
bool MayPrecedeString(quint16 type)
{
    // These records are skipped while a string formula waits for its STRING record, so the value
    // still joins its cell.
    return type == 0x04BC /* SHRFMLA */ || type == 0x0221 /* ARRAY */ || type == 0x0236 /* TABLE */
        || type == biff::kContinue;
}

} // namespace

std::unique_ptr<CWorkbookReader> CXlsReader::Open(const QString &path, QString *error)
{
    // OpenOleWorkbook sets `content` on every path; `stream` is non-null only for
    // OleContent::Workbook, the one case that continues.
    OleContent content;
    QString reason;
    std::unique_ptr<CByteSource> stream = OpenOleWorkbook(path, &content, &reason);
    switch (content) {
    case OleContent::Workbook:
        break;
    case OleContent::OldWorkbook:
        *error = OldFormatText(path);
        return nullptr;
    case OleContent::Encrypted:
        *error = PasswordText(path);
        return nullptr;
    case OleContent::Other:
        *error = NotWorkbookText(path);
        return nullptr;
    case OleContent::Damaged:
        *error = DamagedText(path);
        return nullptr;
    }
    std::unique_ptr<CXlsReader> reader(new CXlsReader(path, std::move(stream)));
    // The globals are read before the reader is returned, so a protected, old or damaged file
    // already fails in Open.
    if (!reader->ReadGlobals(error))
        return nullptr;
    return reader;
}

CXlsReader::CXlsReader(const QString &path, std::unique_ptr<CByteSource> stream)
    : m_path(path), m_stream(std::move(stream)), m_reader(*m_stream)
{
}

bool CXlsReader::ReadGlobals(QString *error)
{
    BiffRecord record;
    // The globals substream starts at offset 0 of the stream.
    m_reader.Seek(0);
    if (!m_reader.Next(&record)) {
        *error = DamagedText(m_path);
        return false;
    }
    if (record.type == biff::kBofBiff2 || record.type == biff::kBofBiff3 || record.type == biff::kBofBiff4) {
        *error = OldFormatText(m_path);
        return false;
    }
    // The BOF must hold at least its version word and its substream type word.
    if (record.type != biff::kBof || record.data.size() < 4) {
        *error = DamagedText(m_path);
        return false;
    }
    // A Workbook stream can still hold an older BIFF version; anything below BIFF8 is refused as
    // old.
    if (U16At(record.data, 0) < biff::kVersionBiff8) {
        *error = OldFormatText(m_path);
        return false;
    }
    if (U16At(record.data, 2) != biff::kBofGlobals) {
        *error = DamagedText(m_path);
        return false;
    }
    // Reads up to the globals' EOF. Running out of records first falls through to the damage
    // message at the end.
    while (m_reader.Next(&record)) {
        switch (record.type) {
        case biff::kEof:
            return true;
        case biff::kFilePass:
            *error = PasswordText(m_path);
            return false;
        case biff::kBoundSheet: {
            // BOUNDSHEET: 4-byte offset of the sheet's BOF, byte 5 the sheet type, name from byte
            // 6. A record under 8 bytes is skipped without an error.
            if (record.data.size() < 8)
                break;
            const qint64 offset = U32At(record.data, 0);
            const quint8 kind = quint8(record.data[5]);
            // The name may go on into CONTINUE records, which this reader follows through
            // m_reader.
            CContinuedReader name(m_reader, record.data.mid(6));
            Sheet sheet;
            sheet.name = name.UnicodeString(true);
            sheet.offset = offset;
            if (kind == 0) // worksheets; charts and macro sheets hold no cells to import
                m_sheets.push_back(std::move(sheet));
            break;
        }
        case biff::kSst:
            ReadSst(record);
            break;
        default:
            break;
        }
    }
    *error = DamagedText(m_path);
    return false;
}

void CXlsReader::ReadSst(const BiffRecord &record)
{
    // SST: unique-string count at byte 4, strings from byte 8.
    if (record.data.size() < 8)
        return;
    const quint32 unique = U32At(record.data, 4);
    // The reservation is capped at 1,048,576 entries, so a huge count in a damaged file reserves
    // nothing large up front; the list can still grow past it.
    m_sst.reserve(qsizetype(std::min<quint32>(unique, 1u << 20)));
    CContinuedReader data(m_reader, record.data.mid(8));
    // A count larger than the strings present is not trusted: reading stops
    // where the records end, and a cell that points past the end is reported.
    for (quint32 i = 0; i < unique && !data.AtEnd(); ++i) {
        QString text = data.UnicodeString();
        // Reading stops at the first string that cannot be read whole; the strings before it are
        // kept.
        if (!data.Ok())
            break;
        m_sst.append(std::move(text));
    }
    // Whatever the count said, leave the reader after the last CONTINUE.
    while (m_reader.PeekType() == biff::kContinue) {
        BiffRecord skipped;
        if (!m_reader.Next(&skipped))
            break;
    }
}

QStringList CXlsReader::SheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

bool CXlsReader::WalkCells(int index, const bool &wantText, const CellCallback &cell, QString *error)
{
    // `index` is in range: CCellWalkingReader checks it before it walks a sheet.
    const Sheet &sheet = m_sheets[size_t(index)];
    // Sets the user sentence with the sheet name and returns false, so `return damaged(...)` ends
    // the walk.
    auto damaged = [&](const QString &detail) {
        *error = DamagedText(m_path, QStringLiteral("sheet \"%1\": %2").arg(sheet.name, detail));
        return false;
    };
    BiffRecord record;
    // The offset comes from BOUNDSHEET; a wrong offset is caught by the BOF check that follows.
    m_reader.Seek(sheet.offset);
    if (!m_reader.Next(&record) || record.type != biff::kBof || record.data.size() < 4
        || U16At(record.data, 2) != biff::kBofWorksheet)
        return damaged(QStringLiteral("its records are not where the workbook says"));

    // Only records at depth 1 belong to the sheet itself.
    int depth = 1; // charts embedded in the sheet bring their own BOF ... EOF
    // A string formula waiting for its STRING record.
    bool pending = false;
    int pendingRow = 0, pendingColumn = 0;
    // Runs `make` only while wantText holds and gives an empty text otherwise. wantText is read
    // again for every cell, so a change made by the callback applies from the next cell.
    auto text = [&](auto &&make) { return wantText ? QString(make()) : QString(); };
    auto tooShort = [&] { return damaged(QStringLiteral("a cell record is too short")); };

    while (m_reader.Next(&record)) {
        const QByteArray &d = record.data;
        if (record.type == biff::kBof) {
            ++depth;
            continue;
        }
        if (record.type == biff::kEof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        // No STRING came: the formula cell is still reported with an empty text, so it counts
        // toward the range.
        if (pending && record.type != biff::kString && !MayPrecedeString(record.type)) {
            pending = false;
            if (!cell(pendingRow, pendingColumn, QString()))
                return false;
        }
        // Row and column are the first two words of every cell record; each case below checks its
        // own minimum length before using them.
        const int row = d.size() >= 4 ? U16At(d, 0) : 0;
        const int column = d.size() >= 4 ? U16At(d, 2) : 0;
        bool more = true;
        switch (record.type) {
        case biff::kLabelSst: {
            if (d.size() < 10)
                return tooShort();
            const quint32 sst = U32At(d, 6);
            // The index is only checked when the text is read; a pass without texts still counts
            // the cell, and the pass that reads texts then reports it.
            if (wantText && sst >= quint32(m_sst.size()))
                return damaged(QStringLiteral("a cell refers to a missing shared text"));
            more = cell(row, column, text([&] { return m_sst[qsizetype(sst)]; }));
            break;
        }
        case biff::kLabel:
        case biff::kRString: {
            if (d.size() < 9)
                return tooShort();
            QString value;
            if (wantText) {
                // LABEL and RSTRING hold the string from byte 6, and it may go on into CONTINUE
                // records.
                CContinuedReader reader(m_reader, d.mid(6));
                value = reader.UnicodeString();
            }
            more = cell(row, column, std::move(value));
            break;
        }
        case biff::kNumber:
            // NUMBER holds a little-endian double at byte 6.
            if (d.size() < 14)
                return tooShort();
            more = cell(row, column, text([&] { return NumberCellText(F64At(d, 6)); }));
            break;
        case biff::kRk:
            if (d.size() < 10)
                return tooShort();
            more = cell(row, column, text([&] { return NumberCellText(RkValue(U32At(d, 6))); }));
            break;
        case biff::kMulRk: {
            if (d.size() < 12)
                return tooShort();
            // MULRK holds row and first column, then 6 bytes per cell (a 2-byte XF and a 4-byte
            // RK), then a 2-byte last column. With three cells the size is 4 + 18 + 2 = 24, so (24
            // - 6) / 6 = 3, and cell i's RK starts at byte 4 + 6i + 2.
            const int count = int((d.size() - 6) / 6);
            for (int i = 0; i < count && more; ++i)
                more = cell(row, column + i, text([&] { return NumberCellText(RkValue(U32At(d, 4 + 6 * i + 2))); }));
            break;
        }
        case biff::kBoolErr: {
            if (d.size() < 8)
                return tooShort();
            // Byte 6 is the value and byte 7 tells an error code from a boolean.
            const quint8 value = quint8(d[6]);
            const bool isError = d[7] != 0;
            more = cell(row, column, text([&] { return isError ? BiffErrorText(value) : BoolCellText(value != 0); }));
            break;
        }
        case biff::kFormula: {
            if (d.size() < 14)
                return tooShort();
            // The result takes bytes 6 to 13; unless bytes 12 and 13 are 0xFFFF it is a double,
            // otherwise byte 6 gives the result type.
            if (U16At(d, 12) != 0xFFFF) {
                more = cell(row, column, text([&] { return NumberCellText(F64At(d, 6)); }));
                break;
            }
            switch (quint8(d[6])) {
            case 0: // text: the next STRING record holds it
                pending = true;
                pendingRow = row;
                pendingColumn = column;
                break;
            case 1:
                more = cell(row, column, text([&] { return BoolCellText(d[8] != 0); }));
                break;
            case 2:
                more = cell(row, column, text([&] { return BiffErrorText(quint8(d[8])); }));
                break;
            default: // an empty text
                more = cell(row, column, QString());
                break;
            }
            break;
        }
        // A STRING without a waiting formula is ignored.
        case biff::kString:
            if (pending) {
                pending = false;
                QString value;
                if (wantText) {
                    // A STRING record's data is the string itself from byte 0, followed into
                    // CONTINUE records if needed.
                    CContinuedReader reader(m_reader, d);
                    value = reader.UnicodeString();
                }
                more = cell(pendingRow, pendingColumn, std::move(value));
            }
            break;
        default:
            break;
        }
        // The callback asked to stop; false here, and CCellWalkingReader tells this apart from
        // damage by its own flag.
        if (!more)
            return false;
    }
    // The records ran out before the sheet's own EOF.
    if (depth != 0)
        return damaged(QStringLiteral("it ends early"));
    // A string formula at the very end of the sheet, with no STRING after it, is reported with an
    // empty text.
    if (pending && !cell(pendingRow, pendingColumn, QString()))
        return false;
    return true;
}

} // namespace velmo::workbook::detail
