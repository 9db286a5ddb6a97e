#pragma once
// A small, strict, streaming XML reader for the bulk parts of an .xlsx (the
// worksheets and the shared texts), where QXmlStreamReader alone would spend
// a second on a 50,000-row sheet. It reads UTF-8 (other encodings are
// converted first), checks that the document is well-formed (nesting, names,
// quotes, entity references, one root) and refuses DTDs, which packages
// never carry. Long texts arrive in pieces, so memory stays bounded.

#include "workbook/ZipArchive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::workbook::detail {

class CXmlScanner {
public:
    enum class Token { StartElement, EndElement, Text, EndOfDocument, Failed };

    // `chunk` and `textPiece` as in XlsxLimits.
    explicit CXmlScanner(std::unique_ptr<CByteChunks> part, qint64 chunk = XlsxLimits().chunkBytes,
                         qint64 textPiece = XlsxLimits().textPiece);
    ~CXmlScanner();

    // The next token; a self-closing element gives a start and an end.
    Token Next();

    // Start and end elements: the name without its prefix.
    QByteArrayView LocalName() const { return View(m_name); }
    // Start elements: an attribute by its name without prefix (the first one
    // when prefixes make several); raw bytes, or a null view when absent.
    QByteArrayView RawAttribute(QByteArrayView localName) const;
    // The same, decoded. `prefixed` restricts the search to prefixed names.
    std::optional<QString> Attribute(QByteArrayView localName, bool prefixed = false) const;
    // Text: this piece of character data, decoded.
    void AppendText(QString *out) const;
    QString Text() const;

    PartFailure Failure() const { return m_failure; }
    // Where and why the document is broken, for the message.
    QString Problem() const { return m_problem; }

private:
    struct Span {
        qsizetype begin = 0, end = 0;
    };
    struct AttributeSpan {
        Span name;  // without prefix
        Span value; // between the quotes
        bool prefixed = false;
    };
    enum class Step { Token, Skip, NeedMore, Failed };

    QByteArrayView View(Span span) const { return QByteArrayView(m_buffer.constData() + span.begin, span.end - span.begin); }
    bool Refill();
    bool DetectEncoding();
    Step ScanText();
    Step ScanMarkup();
    Step ScanStartTag();
    Step ScanEndTag();
    bool CheckReferences(Span span);
    QByteArrayView TopOpen() const;
    void PopOpen();
    Token Fail(const QString &why);
    Step FailStep(const QString &why);

    std::unique_ptr<CByteChunks> m_part;
    qint64 m_chunk;
    qint64 m_textPiece;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_dropped = 0; // bytes compacted away, for positions in messages
    bool m_eof = false;
    bool m_started = false;
    std::unique_ptr<QStringDecoder> m_decoder; // set when the part is not UTF-8

    // Names of the open elements (with prefixes), one after another.
    QByteArray m_openNames;
    std::vector<qsizetype> m_openStarts;
    bool m_rootClosed = false;
    bool m_pendingEnd = false;
    qsizetype m_searchFrom = 0; // where to resume looking for the end of a long token

    Token m_kind = Token::Failed; // of the token just scanned
    Span m_name;
    std::vector<AttributeSpan> m_attributes;
    Span m_text;
    bool m_textIsCdata = false;

    PartFailure m_failure = PartFailure::None;
    QString m_problem;
};

} // namespace velmo::workbook::detail
