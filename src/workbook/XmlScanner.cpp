/*
 * Pulls XML tokens (start tags, end tags, text) from a part read chunk by chunk, and builds
 * strings only when asked. Next detects the encoding once, then runs ScanText or ScanMarkup at
 * m_pos. A scan that runs short returns NeedMore; Next calls Refill and the scan starts over,
 * while m_searchFrom keeps how far an unfinished search had looked. Names, attributes and text are
 * spans of offsets into m_buffer, valid only until the next Next, which may compact the buffer.
 * Open element names are copied into m_openNames to check nesting, and the first failure sticks
 * with its byte offset.
 */
#include "workbook/XmlScanner.h"

#include <cstring>

namespace velmo::workbook::detail {
namespace {

// The longest thing a text piece must not split: a character reference
// ("&#x10FFFF;" and a little room), a UTF-8 character, CR LF.
constexpr qsizetype kLongestUnit = 16;
// A tag, comment or CDATA section longer than this is not from a workbook.
constexpr qsizetype kMaxMarkup = 16 * 1024 * 1024;

// The four XML white space bytes.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end a name.
bool EndsName(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// Any byte from 0x80 up is accepted, so UTF-8 names with non-ASCII letters pass without decoding;
// digits, '-' and '.' may continue a name but not start one.
bool StartsName(char c)
{
    const uchar u = uchar(c);
    return u >= 0x80 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':';
}

// Example: U+00E9 is below 0x800 and gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

// The character of a reference between '&' and ';', or 0 when it is not one
// XML defines (a package has no DTD to define others).
char32_t ReferenceValue(QByteArrayView name)
{
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "amp")
        return '&';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    // Numeric forms are "#65" (decimal) and "#x41" (hex, lower-case x only).
    if (name.size() < 2 || name[0] != '#')
        return 0;
    const bool hex = name[1] == 'x';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    // At most 8 digits keeps the value inside char32_t before the range check below: 0xFFFFFFFF
    // and 99999999 both fit.
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    char32_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + char32_t(d);
    }
    // Zero, values past Unicode and surrogates are refused, e.g. "&#xD800;" gives 0.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return value;
}

// Character data or an attribute value with references replaced, line ends
// made "\n" as XML wants, and (for attributes) white space made spaces.
QString Decode(QByteArrayView raw, bool attribute, bool cdata)
{
    // Fast path: without references, CR and (for attributes) LF or tab, the bytes convert as they
    // stand.
    const bool plain = cdata || !raw.contains('&');
    if (plain && !raw.contains('\r') && !(attribute && (raw.contains('\n') || raw.contains('\t'))))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&' && !cdata) {
            // Text and attribute spans passed CheckReferences when scanned, so a ';' follows every
            // '&' here, e.g. "a&amp;b" becomes "a&b". CDATA keeps '&' as it is.
            const qsizetype semicolon = raw.indexOf(';', i);
            AppendUtf8(out, ReferenceValue(raw.sliced(i + 1, semicolon - i - 1)));
            i = semicolon;
        } else if (c == '\r') {
            // Both CR LF and a lone CR become one line end, or one space inside an attribute.
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            out.append(attribute ? ' ' : '\n');
        } else if (attribute && (c == '\n' || c == '\t')) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

// Keeps what follows the last colon, e.g. "x:row" gives "row"; a name without a colon is returned
// whole.
QByteArrayView LocalPart(QByteArrayView name)
{
    for (qsizetype i = name.size(); i-- > 0;)
        if (name[i] == ':')
            return name.sliced(i + 1);
    return name;
}

} // namespace

// Both sizes are at least 1, so reads and text pieces always make progress.
CXmlScanner::CXmlScanner(std::unique_ptr<CByteChunks> part, qint64 chunk, qint64 textPiece)
    : m_part(std::move(part)), m_chunk(std::max<qint64>(1, chunk)), m_textPiece(std::max<qint64>(1, textPiece))
{
}

CXmlScanner::~CXmlScanner() = default;

// Callers check that an element is open first; back() on an empty vector is undefined.
QByteArrayView CXmlScanner::TopOpen() const
{
    return QByteArrayView(m_openNames).sliced(m_openStarts.back());
}

// Closing the last open element marks the root as closed, so any later start tag fails as a second
// root.
void CXmlScanner::PopOpen()
{
    m_openNames.truncate(m_openStarts.back());
    m_openStarts.pop_back();
    if (m_openStarts.empty())
        m_rootClosed = true;
}

// Only the first failure is kept. Its position counts the bytes already dropped from the buffer,
// so it is an offset in the whole (converted) UTF-8 text.
CXmlScanner::Token CXmlScanner::Fail(const QString &why)
{
    if (m_failure == PartFailure::None) {
        m_failure = PartFailure::BadXml;
        m_problem = QStringLiteral("byte %1: %2").arg(m_dropped + m_pos).arg(why);
    }
    return Token::Failed;
}

CXmlScanner::Step CXmlScanner::FailStep(const QString &why)
{
    Fail(why);
    return Step::Failed;
}

bool CXmlScanner::Refill()
{
    if (m_eof)
        return false;
    // Drop what has been used, so the buffer holds about one token and a chunk.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_searchFrom = std::max<qsizetype>(0, m_searchFrom - m_pos);
        m_dropped += m_pos;
        m_pos = 0;
    }
    QByteArray chunk = m_part->Read(m_chunk);
    if (m_part->Failure() != PartFailure::None) {
        m_failure = m_part->Failure();
        return false;
    }
    if (chunk.isEmpty()) {
        m_eof = true;
        if (m_decoder) {
            if (m_decoder->hasError()) {
                Fail(QStringLiteral("the text is not in its declared encoding"));
                return false;
            }
        }
        return true;
    }
    if (m_decoder) {
        // Each chunk is decoded and re-encoded as UTF-8, so the scans only ever see UTF-8. The
        // decoder keeps its state across chunks, so a character split between two chunks still
        // comes out whole.
        chunk = QString(m_decoder->decode(chunk)).toUtf8();
        if (m_decoder->hasError()) {
            Fail(QStringLiteral("the text is not in its declared encoding"));
            return false;
        }
    }
    m_buffer.append(chunk);
    return true;
}

// Looks at the start of the document: UTF-8 (with or without its mark) is
// read as it is; UTF-16 and single-byte encodings are converted to UTF-8.
bool CXmlScanner::DetectEncoding()
{
    // Reads at least 512 bytes, or the whole part if it is shorter, so that a byte order mark or
    // declaration is in view.
    while (m_buffer.size() < 512 && !m_eof)
        if (!Refill())
            return false;
    const QByteArrayView head(m_buffer);
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (head.startsWith("\xFF\xFE") || head.startsWith(QByteArrayView("<\0?\0", 4))) {
        encoding = QStringConverter::Utf16LE;
    } else if (head.startsWith("\xFE\xFF") || head.startsWith(QByteArrayView("\0<\0?", 4))) {
        encoding = QStringConverter::Utf16BE;
    } else if (head.startsWith("<?xml")) {
        // A declared encoding other than UTF-8 or ASCII (case ignored) gets a decoder by name,
        // e.g. encoding="ISO-8859-1". A name Qt does not know fails the part.
        const qsizetype end = head.indexOf("?>");
        const QByteArrayView declaration = head.first(end < 0 ? head.size() : end);
        const qsizetype at = declaration.indexOf("encoding");
        if (at >= 0) {
            qsizetype q = at + 8;
            while (q < declaration.size() && (IsSpace(declaration[q]) || declaration[q] == '='))
                ++q;
            if (q < declaration.size() && (declaration[q] == '"' || declaration[q] == '\'')) {
                const qsizetype close = declaration.indexOf(declaration[q], q + 1);
                const QByteArray name = declaration.sliced(q + 1, (close < 0 ? declaration.size() : close) - q - 1)
                                            .toByteArray().toLower();
                if (name != "utf-8" && name != "utf8" && name != "us-ascii" && name != "ascii") {
                    m_decoder = std::make_unique<QStringDecoder>(name.constData());
                    if (!m_decoder->isValid()) {
                        Fail(QStringLiteral("the encoding \"%1\" is not supported").arg(QString::fromLatin1(name)));
                        return false;
                    }
                }
            }
        }
    }
    if (encoding && !m_decoder)
        m_decoder = std::make_unique<QStringDecoder>(*encoding);
    if (m_decoder) {
        // Convert what was read already; Refill() converts the rest.
        m_buffer = QString(m_decoder->decode(m_buffer)).toUtf8();
        if (m_buffer.startsWith("\xEF\xBB\xBF"))
            skip = 3;
    }
    m_pos = skip;
    return true;
}

CXmlScanner::Token CXmlScanner::Next()
{
    if (m_failure != PartFailure::None)
        return Token::Failed;
    if (!m_started) {
        m_started = true;
        if (!DetectEncoding())
            return Token::Failed;
    }
    // A self-closing tag yields StartElement first, then this EndElement on the next call without
    // reading anything.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        PopOpen();
        return Token::EndElement; // m_name still names the element
    }
    for (;;) {
        Step step;
        if (m_pos >= m_buffer.size()) {
            if (m_eof) {
                // At the end of the input every element must be closed and a root must have
                // existed.
                if (!m_openStarts.empty())
                    return Fail(QStringLiteral("the document ends before <%1> is closed")
                                    .arg(QString::fromUtf8(TopOpen())));
                if (!m_rootClosed)
                    return Fail(QStringLiteral("the document has no root element"));
                return Token::EndOfDocument;
            }
            step = Step::NeedMore;
        } else {
            step = m_buffer[m_pos] == '<' ? ScanMarkup() : ScanText();
        }
        switch (step) {
        case Step::Token:
            // m_searchFrom only holds for a scan that stopped with NeedMore; it is cleared once
            // that scan finishes.
            m_searchFrom = 0;
            return m_kind;
        case Step::Skip:
            m_searchFrom = 0;
            continue;
        case Step::Failed:
            return Token::Failed;
        case Step::NeedMore:
            // NeedMore after the end means a scan is waiting for bytes that will never come.
            if (m_eof)
                return Fail(QStringLiteral("the document ends inside markup"));
            if (!Refill())
                return m_failure != PartFailure::None ? Token::Failed : Fail(QStringLiteral("read error"));
            continue;
        }
    }
}

CXmlScanner::Step CXmlScanner::ScanText()
{
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    // Searches for '<' from where an unfinished search stopped, so a long text is not rescanned
    // after each refill.
    const qsizetype from = std::max(m_pos, m_searchFrom);
    const void *found = std::memchr(data + from, '<', size_t(size - from));
    qsizetype end = found ? static_cast<const char *>(found) - data : size;
    // No '<' yet and more input to come: text shorter than m_textPiece waits for more, and longer
    // text is handed out in pieces.
    if (!found && !m_eof) {
        if (end - m_pos < m_textPiece) {
            m_searchFrom = end;
            return Step::NeedMore;
        }
        // Hand out a piece, cut where no character, reference or line end is
        // split. (Bytes that are no UTF-8 at all are cut anywhere.)
        qsizetype cut = end;
        // Cuts before an '&' whose ';' is not yet in view, then before the last character's
        // trailing and lead bytes, then before a final CR. Example: "...a&am" is cut before '&',
        // and "...\xC3" before 0xC3.
        const qsizetype amp = QByteArrayView(data + m_pos, end - m_pos).lastIndexOf('&');
        if (amp >= 0 && !QByteArrayView(data + m_pos + amp, end - m_pos - amp).contains(';'))
            cut = m_pos + amp;
        while (cut > m_pos && (uchar(data[cut - 1]) & 0xC0) == 0x80)
            --cut;
        if (cut > m_pos && uchar(data[cut - 1]) >= 0xC0)
            --cut;
        if (cut > m_pos && data[cut - 1] == '\r')
            --cut;
        if (cut > m_pos) {
            end = cut;
        } else if (end - m_pos < m_textPiece + kLongestUnit) {
            // The piece is one unit that is not complete yet: wait for it
            // rather than hand out half of it (only small pieces meet this).
            m_searchFrom = end;
            return Step::NeedMore;
        }
    }
    const Span text{m_pos, end};
    // Outside the root, white space is skipped and anything else fails.
    if (m_openStarts.empty()) {
        // Outside the root only white space may stand.
        for (qsizetype i = text.begin; i < text.end; ++i)
            if (!IsSpace(data[i]))
                return FailStep(QStringLiteral("text outside the root element"));
        m_pos = end;
        return Step::Skip;
    }
    // References are checked now so that Decode can rely on each '&' having a valid ';'.
    if (!CheckReferences(text))
        return Step::Failed;
    if (View(text).contains("]]>"))
        return FailStep(QStringLiteral("\"]]>\" in text"));
    // Only the span is kept; Text and AppendText decode it when asked.
    m_text = text;
    m_textIsCdata = false;
    m_pos = end;
    m_kind = Token::Text;
    return Step::Token;
}

bool CXmlScanner::CheckReferences(Span span)
{
    const QByteArrayView text = View(span);
    qsizetype at = text.indexOf('&');
    while (at >= 0) {
        const qsizetype semicolon = text.indexOf(';', at);
        if (semicolon < 0 || semicolon - at > 12 || ReferenceValue(text.sliced(at + 1, semicolon - at - 1)) == 0) {
            Fail(QStringLiteral("an entity reference is not valid"));
            return false;
        }
        at = text.indexOf('&', semicolon);
    }
    return true;
}

CXmlScanner::Step CXmlScanner::ScanMarkup()
{
    const qsizetype available = m_buffer.size() - m_pos;
    // Two bytes are needed to tell an end tag, a start tag and the other kinds apart.
    if (available < 2)
        return Step::NeedMore;
    const char second = m_buffer[m_pos + 1];
    if (second == '/')
        return ScanEndTag();
    if (second != '?' && second != '!')
        return ScanStartTag();

    const QByteArrayView rest(m_buffer.constData() + m_pos, available);
    QByteArrayView closing;
    bool cdata = false;
    if (second == '?') {
        closing = "?>";
    } else if (rest.startsWith("<!--")) {
        closing = "-->";
    } else if (rest.startsWith("<![CDATA[")) {
        closing = "]]>";
        cdata = true;
    } else if (available < 9) {
        return Step::NeedMore;
    } else if (rest.startsWith("<!DOCTYPE")) {
        return FailStep(QStringLiteral("a document type declaration is not allowed in a workbook"));
    } else {
        return FailStep(QStringLiteral("markup is not valid"));
    }
    // The search resumes where the last attempt stopped, but never before the two bytes "<?" or
    // "<!".
    const qsizetype from = std::max<qsizetype>(2, m_searchFrom - m_pos);
    const qsizetype end = rest.indexOf(closing, from);
    if (end < 0) {
        if (available > kMaxMarkup)
            return FailStep(QStringLiteral("markup too long"));
        // The next search starts closing.size() bytes before the end, so a terminator split across
        // a refill is still found.
        m_searchFrom = m_pos + std::max<qsizetype>(2, available - closing.size());
        return Step::NeedMore;
    }
    const qsizetype start = m_pos;
    m_pos += end + closing.size();
    // Processing instructions, the XML declaration and comments are skipped.
    if (!cdata)
        return Step::Skip;
    if (m_openStarts.empty())
        return FailStep(QStringLiteral("text outside the root element"));
    // The content starts after the 9 bytes of "<![CDATA[" and stops before "]]>". The CDATA flag
    // makes Decode leave '&' alone.
    m_text = {start + 9, start + end};
    m_textIsCdata = true;
    m_kind = Token::Text;
    return Step::Token;
}

CXmlScanner::Step CXmlScanner::ScanEndTag()
{
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    // The end tag must repeat the innermost open qualified name exactly, prefix included; white
    // space is allowed only before '>'. m_name gets the local part.
    const void *found = std::memchr(data + m_pos + 2, '>', size_t(size - m_pos - 2));
    if (!found) {
        if (size - m_pos > kMaxMarkup)
            return FailStep(QStringLiteral("markup too long"));
        return Step::NeedMore;
    }
    const qsizetype close = static_cast<const char *>(found) - data;
    qsizetype end = close;
    while (end > m_pos + 2 && IsSpace(data[end - 1]))
        --end;
    const QByteArrayView name(data + m_pos + 2, end - m_pos - 2);
    if (m_openStarts.empty() || name != TopOpen())
        return FailStep(QStringLiteral("</%1> does not close the open element").arg(QString::fromUtf8(name)));
    PopOpen();
    const QByteArrayView local = LocalPart(name);
    m_name = {local.data() - data, local.data() - data + local.size()};
    m_pos = close + 1;
    m_kind = Token::EndElement;
    return Step::Token;
}

// Parses the whole tag at once. If the buffer ends inside it, the scan returns NeedMore and the
// tag is parsed again from '<' after the refill, which is why m_attributes is cleared. data[m_pos
// + 1] exists because ScanMarkup checked for two bytes.
CXmlScanner::Step CXmlScanner::ScanStartTag()
{
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype p = m_pos + 1;
    if (!StartsName(data[p]))
        return FailStep(QStringLiteral("an element name is not valid"));
    while (p < size && !EndsName(data[p]))
        ++p;
    if (p >= size)
        return size - m_pos > kMaxMarkup ? FailStep(QStringLiteral("markup too long")) : Step::NeedMore;
    const Span qualified{m_pos + 1, p};
    m_attributes.clear();
    bool selfClosing = false;
    for (;;) {
        // before makes white space required between attributes: `a="1"b="2"` fails because p has
        // not moved.
        const qsizetype before = p;
        while (p < size && IsSpace(data[p]))
            ++p;
        if (p >= size)
            return size - m_pos > kMaxMarkup ? FailStep(QStringLiteral("markup too long")) : Step::NeedMore;
        if (data[p] == '>') {
            ++p;
            break;
        }
        if (data[p] == '/') {
            if (p + 1 >= size)
                return Step::NeedMore;
            if (data[p + 1] != '>')
                return FailStep(QStringLiteral("a tag is not closed properly"));
            selfClosing = true;
            p += 2;
            break;
        }
        if (p == before || !StartsName(data[p]))
            return FailStep(QStringLiteral("an attribute is not valid"));
        const qsizetype nameBegin = p;
        while (p < size && !EndsName(data[p]))
            ++p;
        const qsizetype nameEnd = p;
        while (p < size && IsSpace(data[p]))
            ++p;
        if (p >= size)
            return Step::NeedMore;
        if (data[p] != '=')
            return FailStep(QStringLiteral("an attribute has no value"));
        ++p;
        while (p < size && IsSpace(data[p]))
            ++p;
        if (p >= size)
            return Step::NeedMore;
        const char quote = data[p];
        if (quote != '"' && quote != '\'')
            return FailStep(QStringLiteral("an attribute value is not quoted"));
        // The value ends at the next matching quote, so the other kind of quote may appear inside
        // it.
        const void *closing = std::memchr(data + p + 1, quote, size_t(size - p - 1));
        if (!closing)
            return size - m_pos > kMaxMarkup ? FailStep(QStringLiteral("markup too long")) : Step::NeedMore;
        const qsizetype valueEnd = static_cast<const char *>(closing) - data;
        const Span value{p + 1, valueEnd};
        if (View(value).contains('<'))
            return FailStep(QStringLiteral("\"<\" in an attribute value"));
        if (!CheckReferences(value))
            return Step::Failed;
        const QByteArrayView attributeName(data + nameBegin, nameEnd - nameBegin);
        const QByteArrayView local = LocalPart(attributeName);
        // Each attribute is stored under its local name, with a flag that tells whether it had a
        // prefix.
        m_attributes.push_back({{local.data() - data, local.data() - data + local.size()}, value,
                                local.size() != attributeName.size()});
        p = valueEnd + 1;
    }
    if (m_rootClosed)
        return FailStep(QStringLiteral("a second root element"));
    // The qualified name is copied out of m_buffer because compaction may drop the tag's bytes
    // before the end tag is checked.
    m_openStarts.push_back(m_openNames.size());
    m_openNames.append(data + qualified.begin, qualified.end - qualified.begin);
    const QByteArrayView local = LocalPart(View(qualified));
    m_name = {local.data() - data, local.data() - data + local.size()};
    m_pendingEnd = selfClosing;
    m_pos = p;
    m_kind = Token::StartElement;
    return Step::Token;
}

// The first attribute with this local name, prefixed or not, with references left undecoded; a
// default view when there is none.
QByteArrayView CXmlScanner::RawAttribute(QByteArrayView localName) const
{
    for (const AttributeSpan &attribute : m_attributes)
        if (View(attribute.name) == localName)
            return View(attribute.value);
    return {};
}

// With prefixed set, only a prefixed attribute matches, e.g. "r:id" for "id". The value is decoded
// with attribute white space rules.
std::optional<QString> CXmlScanner::Attribute(QByteArrayView localName, bool prefixed) const
{
    for (const AttributeSpan &attribute : m_attributes)
        if (View(attribute.name) == localName && (!prefixed || attribute.prefixed))
            return Decode(View(attribute.value), true, false);
    return std::nullopt;
}

// Appends rather than replaces, so the pieces of a long text handed out by ScanText can be joined.
void CXmlScanner::AppendText(QString *out) const
{
    if (m_text.end > m_text.begin)
        *out += Decode(View(m_text), false, m_textIsCdata);
}

QString CXmlScanner::Text() const
{
    QString text;
    AppendText(&text);
    return text;
}

} // namespace velmo::workbook::detail
