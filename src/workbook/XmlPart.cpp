/*
 * Feeds a QXmlStreamReader from a zip part on demand: Next asks for a token and reads another
 * chunk of up to 256 KiB only when the reader has run out of data. Failures stick, and every later
 * Next returns false.
 */
#include "workbook/XmlPart.h"

namespace velmo::workbook::detail {
namespace {

constexpr qint64 kChunk = 256 * 1024;

} // namespace

CXmlPart::CXmlPart(std::unique_ptr<CZipPart> part) : m_part(std::move(part)) {}

bool CXmlPart::Next()
{
    if (m_failure != PartFailure::None)
        return false;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::EndDocument)
            return false;
        if (token != QXmlStreamReader::Invalid)
            return true;
        // PrematureEndOfDocumentError is how the reader asks for more input. Once the part is at
        // its end, the same error falls through and is reported as bad XML.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_part->AtEnd()) {
            const QByteArray chunk = m_part->Read(kChunk);
            if (m_part->Failure() != PartFailure::None) {
                m_failure = m_part->Failure();
                return false;
            }
            if (!chunk.isEmpty())
                m_xml.addData(chunk);
            continue; // at the end the reader reports the document cut short
        }
        m_failure = PartFailure::BadXml;
        m_problem = QStringLiteral("line %1, column %2: %3")
                        .arg(m_xml.lineNumber())
                        .arg(m_xml.columnNumber())
                        .arg(m_xml.errorString());
        return false;
    }
}

} // namespace velmo::workbook::detail
