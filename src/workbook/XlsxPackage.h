#pragma once
// The structure of an .xlsx package: which parts hold the workbook, its
// worksheets (in workbook order) and its shared texts.

#include "workbook/ZipArchive.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmo::workbook::detail {

struct XlsxSheetPart {
    QString name;
    QString part; // zip entry name, e.g. "xl/worksheets/sheet1.xml"
};

struct XlsxPackage {
    QString workbookPart;
    std::vector<XlsxSheetPart> sheets;
    QString sharedStringsPart; // empty when the workbook has none
};

struct PackageProblem {
    PartFailure failure = PartFailure::None;
    QString part;
    QString detail;
};

// False with *problem when a part is missing, broken or too large; Missing
// for the workbook part means the zip is not a workbook at all.
bool ReadPackage(const CZipArchive &zip, XlsxPackage *package, PackageProblem *problem);

// Every shared text in order (rich-text runs joined, phonetic runs left out).
// TooLarge once the texts would take more than limits.keptBytes of memory.
bool ReadSharedStrings(const CZipArchive &zip, const QString &part, const XlsxLimits &limits, QStringList *strings,
                       PackageProblem *problem);

class CXmlScanner;
// The character data of the current element (the scanner stands on its
// start), up to its end; text may be null to skip it. False on failure.
bool ReadElementText(CXmlScanner &xml, QString *text);
// The text of the current <si> or <is> element: its <t> texts joined,
// phonetic runs left out, escapes decoded; text may be null to skip it.
bool ReadRichText(CXmlScanner &xml, QString *text);

// "worksheets/sheet1.xml" seen from "xl/workbook.xml" -> "xl/worksheets/sheet1.xml";
// "/xl/x.xml" is taken from the package root.
QString ResolvePartName(const QString &sourcePart, const QString &target);

} // namespace velmo::workbook::detail
