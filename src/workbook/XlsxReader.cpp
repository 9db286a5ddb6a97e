/*
 * Reads cell texts from an .xlsx workbook. Open opens the zip, applies the limits, reads the
 * package structure and then all shared texts into memory; any failure returns null with a
 * message. WalkCells streams one worksheet part, follows <sheetData>, <row> and <c> to find each
 * cell's position, converts the cell's value to text by its "t" attribute, and hands it to the
 * callback until the part ends or the callback returns false.
 */
#include "workbook/XlsxReader.h"

#include "workbook/CellReference.h"
#include "workbook/ReadErrors.h"
#include "workbook/RowEmitter.h"
#include "workbook/XmlScanner.h"

namespace velmo::workbook::detail {
namespace {

enum class CellType { Number, Shared, Inline, Text, Bool, AsStored };

// A missing "t" means a number; unknown types are passed on as stored.
CellType TypeOf(QByteArrayView t)
{
    if (t.isEmpty() || t == "n")
        return CellType::Number;
    if (t == "s")
        return CellType::Shared;
    if (t == "inlineStr")
        return CellType::Inline;
    if (t == "str")
        return CellType::Text;
    if (t == "b")
        return CellType::Bool;
    return CellType::AsStored; // errors ("#N/A"), ISO dates
}

struct RawCell {
    CellPosition position;
    CellType type = CellType::Number;
    QString value;
    QString inlineText;
    bool hasInline = false;
    // Cells without any of these are skipped by WalkCells, even though they still move the next
    // column on.
    bool hasValue = false; // a value, an inline text or a formula
};

// Reads the children of <c> (the scanner stands on its start).
bool ReadCellBody(CXmlScanner &xml, bool wantText, RawCell *cell)
{
    // Only direct children of <c> matter. <v> and <is> are consumed by their readers, so depth is
    // not raised for them; a formula's own text is skipped.
    int depth = 1;
    for (;;) {
        switch (xml.Next()) {
        case CXmlScanner::Token::StartElement:
            if (depth == 1) {
                const QByteArrayView name = xml.LocalName();
                if (name == "v") {
                    cell->hasValue = true;
                    if (!ReadElementText(xml, wantText ? &cell->value : nullptr))
                        return false;
                    break;
                }
                if (name == "is") {
                    cell->hasValue = cell->hasInline = true;
                    if (!ReadRichText(xml, wantText ? &cell->inlineText : nullptr))
                        return false;
                    break;
                }
                if (name == "f")
                    cell->hasValue = true; // a formula without a cached value still uses the cell
            }
            ++depth;
            break;
        case CXmlScanner::Token::EndElement:
            if (--depth == 0)
                return true;
            break;
        case CXmlScanner::Token::Text:
            break;
        default:
            return false;
        }
    }
}

} // namespace

std::unique_ptr<CWorkbookReader> CXlsxReader::Open(const QString &path, QString *error, const XlsxLimits &limits)
{
    std::unique_ptr<CXlsxReader> reader(new CXlsxReader(path, limits));
    PartFailure failure;
    QString reason;
    if (!reader->m_zip.Open(path, &failure, &reason)) {
        *error = failure == PartFailure::Damaged ? DamagedText(path) : CannotOpenText(path, reason);
        return nullptr;
    }
    // Set after opening and before any part is read, so the bounds cover the package and shared
    // texts too.
    reader->m_zip.SetLimits(limits);
    PackageProblem problem;
    if (!ReadPackage(reader->m_zip, &reader->m_package, &problem)) {
        *error = problem.failure == PartFailure::Missing ? NotWorkbookText(path) : reader->ProblemText(problem);
        return nullptr;
    }
    // With no shared-strings part the list stays empty, so any "s" cell later fails as referring
    // to a missing text.
    if (!reader->m_package.sharedStringsPart.isEmpty()
        && !ReadSharedStrings(reader->m_zip, reader->m_package.sharedStringsPart, limits, &reader->m_sharedStrings,
                              &problem)) {
        *error = reader->ProblemText(problem);
        return nullptr;
    }
    return reader;
}

CXlsxReader::CXlsxReader(const QString &path, const XlsxLimits &limits) : m_path(path), m_limits(limits) {}

QString CXlsxReader::ProblemText(const PackageProblem &problem) const
{
    switch (problem.failure) {
    case PartFailure::TooLarge:
        return TooLargeText(m_path);
    case PartFailure::Inflated:
        return InflatedText(m_path, problem.part, m_limits.inflationRatio);
    case PartFailure::Encrypted:
        return PasswordText(m_path);
    case PartFailure::BadXml:
        return DamagedText(m_path, QStringLiteral("%1 is not well-formed XML at %2").arg(problem.part, problem.detail));
    case PartFailure::Missing:
        return DamagedText(m_path, QStringLiteral("%1 is missing").arg(problem.part));
    default:
        // Covers Damaged and every other failure not listed above.
        return DamagedText(m_path, QStringLiteral("%1 cannot be unpacked").arg(problem.part));
    }
}

QStringList CXlsxReader::SheetNames() const
{
    QStringList names;
    for (const XlsxSheetPart &sheet : m_package.sheets)
        names.append(sheet.name);
    return names;
}

bool CXlsxReader::WalkCells(int index, const bool &wantText, const CellCallback &cell, QString *error)
{
    // `index` must be below the number of sheets; it is not checked here.
    const QString &partName = m_package.sheets[size_t(index)].part;
    PartFailure failure;
    auto entry = m_zip.OpenPart(partName, &failure);
    if (!entry) {
        *error = ProblemText({failure, partName, {}});
        return false;
    }
    CXmlScanner xml(std::move(entry), m_limits.chunkBytes, m_limits.textPiece);
    // Sets *error and returns false, so a check can `return damaged(...)`.
    auto damaged = [&](const QString &detail) {
        *error = DamagedText(m_path, QStringLiteral("%1: %2").arg(partName, detail));
        return false;
    };
    // Rows and cells outside <sheetData> are ignored.
    bool inSheetData = false;
    // Starting at -1 makes the first row without a reference row 0.
    int row = -1; // rows and cells without a reference follow the one before
    int nextColumn = 0;
    for (;;) {
        const CXmlScanner::Token token = xml.Next();
        if (token == CXmlScanner::Token::EndOfDocument)
            return true;
        // The failure is turned into a message after the loop.
        if (token == CXmlScanner::Token::Failed)
            break;
        if (token == CXmlScanner::Token::EndElement) {
            if (xml.LocalName() == "sheetData")
                inSheetData = false;
            continue;
        }
        if (token != CXmlScanner::Token::StartElement)
            continue;
        const QByteArrayView name = xml.LocalName();
        if (name == "sheetData") {
            inSheetData = true;
            continue;
        }
        if (!inSheetData)
            continue;
        if (name == "row") {
            const QByteArrayView reference = xml.RawAttribute("r");
            if (reference.isNull()) {
                if (++row >= kMaxSheetRows)
                    return damaged(QStringLiteral("too many rows"));
            } else if (!ParseRowNumber(reference, &row)) {
                return damaged(QStringLiteral("a row number is not valid"));
            }
            // Each row starts its unreferenced cells at column 0.
            nextColumn = 0;
            continue;
        }
        if (name != "c")
            continue;
        RawCell raw;
        const QByteArrayView reference = xml.RawAttribute("r");
        if (reference.isNull()) {
            // A cell before any <row> goes to row 0. After "C1", a cell without a reference takes
            // the column after C.
            raw.position = {std::max(row, 0), nextColumn};
            if (nextColumn >= kMaxSheetColumns)
                return damaged(QStringLiteral("too many cells in a row"));
        } else if (!ParseCellReference(reference, &raw.position)) {
            return damaged(QStringLiteral("the cell reference \"%1\" is not valid").arg(QString::fromUtf8(reference)));
        } else if (raw.position.row < 0) {
            // A reference parsed without a row takes the current row.
            raw.position.row = std::max(row, 0);
        }
        raw.type = TypeOf(xml.RawAttribute("t"));
        if (!ReadCellBody(xml, wantText, &raw))
            break;
        // Set before the empty check, so an empty cell still moves the column on.
        nextColumn = raw.position.column + 1;
        if (!raw.hasValue)
            continue;
        QString text;
        // `wantText` is a reference and is read for every cell, so a change made during the walk
        // applies from the next cell.
        if (wantText) {
            switch (raw.type) {
            case CellType::Shared: {
                bool ok = false;
                const int at = raw.value.trimmed().toInt(&ok);
                // The stored value is an index into the shared texts read by Open; a non-number or
                // out-of-range index stops the walk.
                if (!ok || at < 0 || at >= m_sharedStrings.size())
                    return damaged(QStringLiteral("a cell refers to a missing shared text"));
                text = m_sharedStrings[at];
                break;
            }
            case CellType::Inline:
                // An inline cell without <is> falls back to its <v>.
                text = raw.hasInline ? raw.inlineText : DecodeOoxmlEscapes(raw.value);
                break;
            case CellType::Text:
                text = DecodeOoxmlEscapes(raw.value);
                break;
            case CellType::Bool: {
                const QString v = raw.value.trimmed();
                text = BoolCellText(v == u"1" || v == u"true");
                break;
            }
            case CellType::Number: {
                bool ok = false;
                const double number = raw.value.trimmed().toDouble(&ok);
                // A value that does not parse as a number is passed on as written.
                text = ok ? NumberCellText(number) : raw.value;
                break;
            }
            case CellType::AsStored:
                text = raw.value;
                break;
            }
        }
        // A callback that returns false stops the walk with false and *error left untouched.
        if (!cell(raw.position.row, raw.position.column, std::move(text)))
            return false;
    }
    *error = ProblemText({xml.Failure(), partName, xml.Problem()});
    return false;
}

} // namespace velmo::workbook::detail
