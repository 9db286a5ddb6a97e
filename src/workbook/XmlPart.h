#pragma once
// The small structural parts of a package (workbook, relationships) through
// QXmlStreamReader, fed chunk by chunk as the part unpacks. The bulk parts
// (sheets, shared texts) go through CXmlScanner, which is several times faster.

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

} // namespace velmo::workbook::detail
