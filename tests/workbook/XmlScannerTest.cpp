// The XML reader of the bulk .xlsx parts: tokens of well-formed documents,
// whatever the chunk boundaries, and refusal of broken ones.

#include "workbook/XmlScanner.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

using namespace velmo::workbook::detail;

namespace {

// A document handed out `chunk` bytes at a time, as a zip part would.
class CMemoryChunks : public CByteChunks {
public:
    // Hands the document out in reads of at most chunk bytes, so tokens, references and multibyte
    // characters get cut at chosen places.
    CMemoryChunks(QByteArray bytes, qsizetype chunk) : m_bytes(std::move(bytes)), m_chunk(chunk) {}
    QByteArray Read(qint64 max) override
    {
        // Each read returns at most the smaller of max and chunk from the current position; past
        // the end, mid gives an empty array.
        const QByteArray out = m_bytes.mid(m_at, std::min<qint64>(max, m_chunk));
        m_at += out.size();
        return out;
    }
    bool AtEnd() const override { return m_at >= m_bytes.size(); }
    // This source never fails, so every failure the tests see comes from the scanner itself.
    PartFailure Failure() const override { return PartFailure::None; }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
    qsizetype m_chunk;
};

// Tokens as text: "<a href=x>" for a start (attributes asked for by name),
// "</a>", "'text'"; texts of consecutive pieces joined; "!" and the problem on failure.
QString Tokens(const QByteArray &document, qsizetype chunk, const QList<QByteArray> &attributes = {},
               qint64 textPiece = velmo::workbook::XlsxLimits().textPiece)
{
    CXmlScanner scanner(std::make_unique<CMemoryChunks>(document, chunk), chunk, textPiece);
    QString out;
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            out += u'\'' + text + u'\'';
        text.clear();
    };
    // Next is called until EndOfDocument or Failed; Text tokens only append to a buffer, which is
    // flushed at the next tag, so text that arrives in several pieces prints as one quoted run.
    for (;;) {
        switch (scanner.Next()) {
        case CXmlScanner::Token::StartElement: {
            flushText();
            out += u'<' + QString::fromUtf8(scanner.LocalName());
            // Only the attributes named by the caller are printed, in the order asked for; any
            // that are absent are left out.
            for (const QByteArray &name : attributes)
                if (auto value = scanner.Attribute(name))
                    out += u' ' + QString::fromUtf8(name) + u'=' + *value;
            out += u'>';
            break;
        }
        case CXmlScanner::Token::EndElement:
            flushText();
            out += QStringLiteral("</") + QString::fromUtf8(scanner.LocalName()) + u'>';
            break;
        case CXmlScanner::Token::Text:
            scanner.AppendText(&text);
            break;
        case CXmlScanner::Token::EndOfDocument:
            flushText();
            return out;
        case CXmlScanner::Token::Failed:
            // On failure the tokens gathered so far are dropped: the result is "!" followed by the
            // scanner's problem text.
            return u'!' + scanner.Problem();
        }
    }
}

// A well-formed document and the Tokens output expected from it.
struct GoodCase {
    const char *document;
    const char *tokens;
};

// Lets gtest print the document itself when it shows a failing parameter.
void PrintTo(const GoodCase &c, std::ostream *out)
{
    *out << c.document;
}

class XmlScannerGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(XmlScannerGoodTest, SameTokensWhateverTheChunks)
{
    // Every chunk size is tried with every piece size: a chunk of 1 cuts inside every token and
    // character, and 1 << 20 holds each document in one read.
    const QByteArray document(GetParam().document);
    for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(1 << 20)})
        for (qint64 piece : {qint64(1), qint64(2), qint64(5), velmo::workbook::XlsxLimits().textPiece})
            EXPECT_EQ(Tokens(document, chunk, {"r", "t", "id"}, piece), QString::fromUtf8(GetParam().tokens))
                << "chunk " << chunk << ", text piece " << piece << ": " << GetParam().document;
}

// The expectations show that prefixes are dropped from names, entities and character references
// are decoded, CR LF and lone CR in text become LF, tabs and line ends in attribute values become
// spaces, CDATA stays literal, and comments, processing instructions, the declaration and a BOM
// give no tokens.
INSTANTIATE_TEST_SUITE_P(Documents, XmlScannerGoodTest, ::testing::Values(
    GoodCase{"<a><b/></a>", "<a><b></b></a>"},
    GoodCase{"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a>x</a>\n", "<a>'x'</a>"},
    GoodCase{"\xEF\xBB\xBF<a/>", "<a></a>"},
    GoodCase{"<x:c r=\"B2\" t='s'/>", "<c r=B2 t=s></c>"},
    GoodCase{"<c r = \"a>b\"\n t=\"&lt;&amp;&#65;&#x42;\"></c>", "<c r=a>b t=<&AB></c>"},
    GoodCase{"<c r=\"a\tb\r\nc\"/>", "<c r=a b c></c>"},  // attribute white space
    GoodCase{"<s:w xmlns:s=\"u\" s:id=\"rId1\"/>", "<w id=rId1></w>"},
    GoodCase{"<t>a&amp;b &quot;c&apos; &#x65e5;&#26412;</t>", "<t>'a&b \"c' 日本'</t>"},
    GoodCase{"<t>l1\r\nl2\rl3</t>", "<t>'l1\nl2\nl3'</t>"},
    GoodCase{"<t><![CDATA[<b>&amp;]]></t>", "<t>'<b>&amp;'</t>"},
    GoodCase{"<!-- a > comment --><?pi x?><a><!--in--><b>1</b><?pi?></a><!--after-->", "<a><b>'1'</b></a>"},
    GoodCase{"<t xml:space=\"preserve\">  </t>", "<t>'  '</t>"},
    GoodCase{"<a>日本語 текст</a>", "<a>'日本語 текст'</a>"}));

struct BadCase {
    const char *document;
    const char *problem;
};

void PrintTo(const BadCase &c, std::ostream *out)
{
    *out << c.document;
}

class XmlScannerBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(XmlScannerBadTest, RefusesBrokenDocuments)
{
    // Every document has to fail under each chunk size, and its problem text has to contain the
    // given words.
    for (qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(1 << 20)}) {
        const QString tokens = Tokens(QByteArray(GetParam().document), chunk);
        EXPECT_TRUE(tokens.startsWith(u'!')) << GetParam().document << " gave " << tokens.toStdString();
        EXPECT_TRUE(tokens.contains(QString::fromUtf8(GetParam().problem))) << tokens.toStdString();
    }
}

// Besides syntax errors, a document type declaration, a second root, text outside the root and an
// unknown encoding are all refused.
INSTANTIATE_TEST_SUITE_P(Documents, XmlScannerBadTest, ::testing::Values(
    BadCase{"", "no root element"},
    BadCase{"<a><b></b>", "ends before <a> is closed"},
    BadCase{"<a></b>", "does not close"},
    BadCase{"<a><b></a></b>", "does not close"},
    BadCase{"<a>&bogus;</a>", "entity reference"},
    BadCase{"<a>&amp</a>", "entity reference"},
    BadCase{"<a>&#0;</a>", "entity reference"},
    BadCase{"<a x=1/>", "not quoted"},
    BadCase{"<a x='<'/>", "in an attribute value"},
    BadCase{"<a x='1'y='2'/>", "attribute is not valid"},
    BadCase{"<a x/>", "no value"},
    BadCase{"<a/ >", "not closed properly"},
    BadCase{"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "document type declaration"},
    BadCase{"<a/><b/>", "second root"},
    BadCase{"text<a/>", "outside the root"},
    BadCase{"<a/>text", "outside the root"},
    BadCase{"<a>]]></a>", "]]>"},
    BadCase{"<1a/>", "element name"},
    BadCase{"<a><!-- never closed</a>", "ends inside markup"},
    BadCase{"<a x=\"never closed/>", "ends inside markup"},
    BadCase{"<?xml version=\"1.0\" encoding=\"klingon\"?><a/>", "not supported"}));

TEST(XmlScanner, LongTextArrivesInPiecesThatJoinUp)
{
    // Longer than one piece, with multibyte characters, references and line
    // ends placed so that some fall on the cuts.
    QByteArray text;
    QString expected;
    // Each repeat is 12 bytes (2 letters, 3 bytes for 日, 5 for &amp;, 2 for CR LF) and gives 5
    // characters, so 30000 repeats run far past one text piece.
    for (int i = 0; i < 30000; ++i) {
        text += "ab日&amp;\r\n";
        expected += QStringLiteral("ab日&\n");
    }
    // 4093 is not a multiple of 12, so chunk edges fall in every position inside the repeat.
    for (qsizetype chunk : {qsizetype(1000), qsizetype(4093), qsizetype(1 << 20)})
        EXPECT_EQ(Tokens("<t>" + text + "</t>", chunk), QStringLiteral("<t>'%1'</t>").arg(expected)) << chunk;
    // Pieces of a few bytes, as the fuzzers use them: every cut rule in play
    // (200 repeats of 12 bytes, 5 characters).
    for (qint64 piece : {qint64(1), qint64(3), qint64(11)})
        EXPECT_EQ(Tokens("<t>" + text.left(200 * 12) + "</t>", 7, {}, piece),
                  QStringLiteral("<t>'%1'</t>").arg(expected.left(200 * 5))) << piece;
}

TEST(XmlScanner, LongTextOfBrokenUtf8StillMovesOn)
{
    // No character boundary anywhere: the piece is cut where it must be
    // (this once handed out empty pieces for ever).
    const QByteArray junk(100000, '\x80');
    const QString tokens = Tokens("<t>" + junk + "</t>", 4096);
    // Only the shape of the output is checked, so the test passes as long as the text ends and the
    // closing tag follows.
    EXPECT_TRUE(tokens.startsWith(QStringLiteral("<t>'"))) << tokens.left(20).toStdString();
    EXPECT_TRUE(tokens.endsWith(QStringLiteral("'</t>")));
}

TEST(XmlScanner, OtherEncodingsAreConverted)
{
    // Builds a UTF-16LE document by hand: the FF FE byte order mark, then for each unit its low
    // byte followed by its high byte.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("<a r=\"é\">日本</a>")) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(Tokens(utf16, 3, {"r"}), QStringLiteral("<a r=é>'日本'</a>"));
    // The declared ISO-8859-1 turns the single byte E9 into é.
    EXPECT_EQ(Tokens("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", 4), QStringLiteral("<a>'é'</a>"));
}

} // namespace
