/*
 * Finds the parts of an .xlsx package and streams its shared texts. ReadPackage reads the root
 * relationships to find the workbook part, reads that part's <sheet> list, and matches each sheet
 * id against the workbook's own relationships to get the worksheet parts and the shared-strings
 * part. Relationship targets are turned into zip entry names by ResolvePartName.
 * ReadSharedStrings, ReadRichText and ReadElementText share one CXmlScanner and each consume an
 * element up to and including its end tag, so a caller can keep scanning after them.
 */
#include "workbook/XlsxPackage.h"

#include "workbook/CellText.h"
#include "workbook/XmlPart.h"
#include "workbook/XmlScanner.h"

#include <QHash>
#include <QUrl>

namespace velmo::workbook::detail {
namespace {

// `target` is already resolved to a zip entry name.
struct Relationship {
    QString type;
    QString target;
};

// Always returns false, so callers can return its result directly.
bool Fail(PackageProblem *problem, PartFailure failure, const QString &part, const QString &detail = {})
{
    *problem = {failure, part, detail};
    return false;
}

bool FailFrom(PackageProblem *problem, const CXmlPart &xml, const QString &part)
{
    return Fail(problem, xml.Failure(), part, xml.XmlProblem());
}

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelationshipsPartOf(const QString &part)
{
    // For example, "workbook.xml" has no slash, so `slash` is -1 and mid(0) keeps the whole name:
    // "_rels/workbook.xml.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash + 1);
    return folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Relationships by id; a missing part gives none (Missing in *problem).
bool ReadRelationships(const CZipArchive &zip, const QString &relsPart, const QString &sourcePart,
                       QHash<QString, Relationship> *relationships, PackageProblem *problem)
{
    PartFailure failure;
    auto entry = zip.OpenPart(relsPart, &failure);
    // A missing part is reported as Missing, and each caller decides whether that is fatal.
    if (!entry)
        return Fail(problem, failure, relsPart);
    CXmlPart xml(std::move(entry));
    while (xml.Next()) {
        const QXmlStreamReader &r = xml.Xml();
        if (!r.isStartElement() || r.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = r.attributes();
        // External targets are not entries in the zip.
        if (attributes.value(QLatin1String("TargetMode")) == u"External")
            continue;
        // A repeated Id replaces the earlier one.
        relationships->insert(attributes.value(QLatin1String("Id")).toString(),
                              {attributes.value(QLatin1String("Type")).toString(),
                               ResolvePartName(sourcePart, attributes.value(QLatin1String("Target")).toString())});
    }
    // A part that fails partway fails as a whole, even if some relationships were already read.
    if (xml.Failure() != PartFailure::None)
        return FailFrom(problem, xml, relsPart);
    return true;
}

// Relationship types differ between transitional and strict packages only
// in their base, so the last segment decides.
bool TypeIs(const QString &type, QStringView last)
{
    // The character before `last` must be a slash, so "worksheet" matches
    // ".../relationships/worksheet" but not ".../relationships/xworksheet".
    return type.size() > last.size() && type.endsWith(last) && type[type.size() - last.size() - 1] == u'/';
}

// The relationship id of a <sheet>: an "id" attribute in the relationships
// namespace (transitional or strict), whatever prefix it uses.
QString SheetRelationshipId(const QXmlStreamAttributes &attributes)
{
    // The first namespaced "id" is taken; an unprefixed "id" has an empty namespace and is
    // skipped.
    for (const QXmlStreamAttribute &attribute : attributes)
        if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString();
    return {};
}

} // namespace

QString ResolvePartName(const QString &sourcePart, const QString &target)
{
    // Decoding runs before the split, so a percent-encoded slash becomes a path separator.
    QString path = QUrl::fromPercentEncoding(target.toUtf8());
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/')) {
        const qsizetype slash = sourcePart.lastIndexOf(u'/');
        path = (slash < 0 ? QString() : sourcePart.left(slash + 1)) + path;
    }
    QStringList parts;
    // Empty pieces are skipped, which also drops a leading slash. A ".." above the root is
    // dropped: "../../x.xml" seen from "xl/workbook.xml" gives "x.xml".
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(u'/');
}

bool ReadPackage(const CZipArchive &zip, XlsxPackage *package, PackageProblem *problem)
{
    // The package's own relationships name the workbook part; without them
    // the usual name is tried.
    package->workbookPart = QStringLiteral("xl/workbook.xml");
    QHash<QString, Relationship> root;
    PackageProblem rootProblem;
    // An empty source part makes the root relationships resolve from the package root.
    if (ReadRelationships(zip, QStringLiteral("_rels/.rels"), QString(), &root, &rootProblem)) {
        for (const Relationship &relationship : std::as_const(root))
            if (TypeIs(relationship.type, u"officeDocument") && zip.Contains(relationship.target))
                package->workbookPart = relationship.target;
    } else if (rootProblem.failure != PartFailure::Missing) {
        *problem = rootProblem;
        return false;
    }

    PartFailure failure;
    auto entry = zip.OpenPart(package->workbookPart, &failure);
    // Missing here reaches the caller unchanged, which CXlsxReader::Open reports as not a
    // workbook.
    if (!entry)
        return Fail(problem, failure, package->workbookPart);
    struct Named {
        QString name, id;
    };
    std::vector<Named> named;
    CXmlPart workbook(std::move(entry));
    while (workbook.Next()) {
        const QXmlStreamReader &r = workbook.Xml();
        // Sheets are kept in document order, which sets the order of `package->sheets`.
        if (r.isStartElement() && r.name() == u"sheet")
            named.push_back(Named{r.attributes().value(QLatin1String("name")).toString(), SheetRelationshipId(r.attributes())});
    }
    if (workbook.Failure() != PartFailure::None)
        return FailFrom(problem, workbook, package->workbookPart);

    QHash<QString, Relationship> relationships;
    const QString relsPart = RelationshipsPartOf(package->workbookPart);
    if (!ReadRelationships(zip, relsPart, package->workbookPart, &relationships, problem)) {
        // Missing is turned into Damaged so that Missing keeps meaning "no workbook part" for the
        // caller.
        if (problem->failure == PartFailure::Missing)
            problem->failure = PartFailure::Damaged;
        return false;
    }
    // A sheet whose id has no relationship is dropped.
    for (const Named &sheet : named) {
        const auto found = relationships.constFind(sheet.id);
        // Chart and dialog sheets hold no cells to import.
        if (found != relationships.constEnd() && TypeIs(found->type, u"worksheet"))
            package->sheets.push_back({sheet.name, found->target});
    }
    // When no relationship has this type, sharedStringsPart stays empty.
    for (const Relationship &relationship : std::as_const(relationships))
        if (TypeIs(relationship.type, u"sharedStrings"))
            package->sharedStringsPart = relationship.target;
    return true;
}

// Only character data directly inside the element is kept; text in nested elements is skipped. Any
// token other than start, end or text, including end of document, gives false.
bool ReadElementText(CXmlScanner &xml, QString *text)
{
    int depth = 1;
    for (;;) {
        switch (xml.Next()) {
        case CXmlScanner::Token::StartElement:
            ++depth;
            break;
        case CXmlScanner::Token::EndElement:
            if (--depth == 0)
                return true;
            break;
        case CXmlScanner::Token::Text:
            if (text && depth == 1)
                xml.AppendText(text);
            break;
        default:
            return false;
        }
    }
}

bool ReadRichText(CXmlScanner &xml, QString *text)
{
    int depth = 1;
    int phonetic = 0; // inside <rPh>: reading aids, not part of the text
    for (;;) {
        switch (xml.Next()) {
        case CXmlScanner::Token::StartElement:
            // ReadElementText consumes the <t> up to its end tag, so depth is not raised for it; a
            // <t> inside <rPh> is counted like any other element and its text is skipped.
            if (xml.LocalName() == "t" && phonetic == 0) {
                QString run;
                if (!ReadElementText(xml, text ? &run : nullptr))
                    return false;
                // Escapes are decoded one run at a time.
                if (text)
                    *text += DecodeOoxmlEscapes(run);
                break;
            }
            ++depth;
            if (xml.LocalName() == "rPh")
                ++phonetic;
            break;
        case CXmlScanner::Token::EndElement:
            if (--depth == 0)
                return true;
            if (xml.LocalName() == "rPh" && phonetic > 0)
                --phonetic;
            break;
        case CXmlScanner::Token::Text:
            break;
        default:
            return false;
        }
    }
}

bool ReadSharedStrings(const CZipArchive &zip, const QString &part, const XlsxLimits &limits, QStringList *strings,
                       PackageProblem *problem)
{
    // What one entry costs: its place in the list, and its characters with
    // their header when it is not empty.
    constexpr qint64 kEntryBytes = sizeof(QString);
    // An estimate of the allocation header of a non-empty string. For example, "abc" costs
    // sizeof(QString) + 32 + 6 bytes, while an empty entry costs only sizeof(QString).
    constexpr qint64 kTextHeaderBytes = 32;
    qint64 kept = 0;
    PartFailure failure;
    auto entry = zip.OpenPart(part, &failure);
    if (!entry) {
        // A relationship to a part that is not there: the application repairs
        // such a file by dropping the texts, and so do we.
        return failure == PartFailure::Missing || Fail(problem, failure, part);
    }
    CXmlScanner xml(std::move(entry), limits.chunkBytes, limits.textPiece);
    for (;;) {
        const CXmlScanner::Token token = xml.Next();
        if (token == CXmlScanner::Token::EndOfDocument)
            return true;
        if (token == CXmlScanner::Token::Failed)
            break;
        // An <si> is read at any depth.
        if (token == CXmlScanner::Token::StartElement && xml.LocalName() == "si") {
            QString text;
            // Breaks to report the scanner's failure.
            if (!ReadRichText(xml, &text))
                break;
            kept += kEntryBytes + (text.isEmpty() ? 0 : kTextHeaderBytes + 2 * text.size());
            // Checked before appending, so the list never grows past the bound.
            if (kept > limits.keptBytes)
                return Fail(problem, PartFailure::TooLarge, part);
            strings->append(std::move(text));
        }
    }
    return Fail(problem, xml.Failure(), part, xml.Problem());
}

} // namespace velmo::workbook::detail
