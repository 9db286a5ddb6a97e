#pragma once
// One XML part of a package, parsed as it unpacks: the reader is fed chunk by
// chunk, so a sheet of any length never sits in memory whole.

#include "workbook/ZipArchive.h"

#include <QXmlStreamReader>

#include <memory>

namespace velmo::workbook::detail {

class CXmlPart {
public:
    explicit CXmlPart(std::unique_ptr<CZipPart> part);
    // The next token; false at the end of the document or on failure (Failure()).
    bool Next();
    QXmlStreamReader &Xml() { return m_xml; }
    PartFailure Failure() const { return m_failure; }
    // Where and why the XML is broken, for the message.
    QString XmlProblem() const { return m_problem; }

private:
    std::unique_ptr<CZipPart> m_part;
    QXmlStreamReader m_xml;
    PartFailure m_failure = PartFailure::None;
    QString m_problem;
};

// The text inside the current element (the reader stands on its start),
// without nested elements' markup; false on failure.
bool ReadElementText(CXmlPart &part, QString *text);

} // namespace velmo::workbook::detail
