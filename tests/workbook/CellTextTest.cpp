// Cell values to texts, the .xlsx number rule, escapes and A1 references.

#include "workbook/CellReference.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookWriter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmo::workbook;

namespace {

// Pairs a double with the exact text NumberCellText must return for it.
struct NumberCase {
    double value;
    const char *text;
};

// Found by gtest through argument-dependent lookup, so a failing case is named by its expected
// text instead of a dump of the struct's bytes.
void PrintTo(const NumberCase &c, std::ostream *out)
{
    *out << c.text;
}

class NumberCellTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberCellTextTest, GivesDigitsOrTheSpreadsheetText)
{
    // Every expected text is ASCII, so reading it as Latin-1 gives the same QString as UTF-8
    // would.
    EXPECT_EQ(NumberCellText(GetParam().value), QString::fromLatin1(GetParam().text));
}

// 1e15 has sixteen digits and still comes out whole. 9007199254740991 is 2^53 - 1, the last whole
// number every one of whose neighbours a double holds. The literal 9007199254740993 rounds to
// 9007199254740992, so printing every digit would show a number nobody typed; the 15-digit
// spreadsheet text is used instead. Other cases: 0.1 + 0.2 is 0.30000000000000004 as a double but
// rounds to "0.3" at 15 digits, -0.0 loses its sign, and small exponents get two digits ("1E-05").
INSTANTIATE_TEST_SUITE_P(Values, NumberCellTextTest, ::testing::Values(
    // Whole numbers: every digit, no exponent, no ".0".
    NumberCase{441234567890123.0, "441234567890123"},
    NumberCase{4.47700900123E11, "447700900123"},
    NumberCase{999999999999999.0, "999999999999999"},
    NumberCase{1e15, "1000000000000000"},
    NumberCase{1234567890123456.0, "1234567890123456"},
    NumberCase{9007199254740991.0, "9007199254740991"},
    // From 2^53 on no digits are invented: the spreadsheet's text, which the
    // number rule refuses.
    NumberCase{9007199254740993.0, "9.00719925474099E+15"},
    NumberCase{12345678901234567890.0, "1.23456789012346E+19"},
    NumberCase{1e20, "1E+20"},
    NumberCase{-1e17, "-1E+17"},
    NumberCase{98765.0, "98765"},
    NumberCase{-12.0, "-12"},
    NumberCase{0.0, "0"},
    NumberCase{-0.0, "0"},
    // Fractions: 15 significant digits, as a spreadsheet shows them.
    NumberCase{0.1, "0.1"},
    NumberCase{0.1 + 0.2, "0.3"},
    NumberCase{3.14, "3.14"},
    NumberCase{-12.5, "-12.5"},
    NumberCase{1.0 / 3.0, "0.333333333333333"},
    NumberCase{123456.789, "123456.789"},
    NumberCase{447700900123.5, "447700900123.5"},
    NumberCase{1e-5, "1E-05"},
    NumberCase{1e21, "1E+21"},
    NumberCase{std::numeric_limits<double>::infinity(), "#NUM!"},
    NumberCase{std::numeric_limits<double>::quiet_NaN(), "#NUM!"}));

// A cell text and whether IsNumericCellValue should let it be stored as a number.
struct NumericValueCase {
    const char *value;
    bool numeric;
};

void PrintTo(const NumericValueCase &c, std::ostream *out)
{
    *out << '"' << c.value << '"';
}

class IsNumericCellValueTest : public ::testing::TestWithParam<NumericValueCase> {};

// The accepted cases are one to fifteen plain ASCII digits with no leading zero. A sign, a point,
// an exponent, a space, other digit scripts, the empty text and a lone "0" are all kept as text.
TEST_P(IsNumericCellValueTest, KeepsAsTextWhatANumberWouldLose)
{
    // Read as UTF-8 because some cases are not Latin-1.
    EXPECT_EQ(IsNumericCellValue(QString::fromUtf8(GetParam().value)), GetParam().numeric) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, IsNumericCellValueTest, ::testing::Values(
    NumericValueCase{"98765", true},
    NumericValueCase{"1", true},
    NumericValueCase{"447700900123", true},
    NumericValueCase{"123456789012345", true},     // 15 digits: exact in a double
    NumericValueCase{"1234567890123456", false},   // 16 digits
    NumericValueCase{"00441234", false},           // leading zero
    NumericValueCase{"0", false},
    NumericValueCase{"+447700900123", false},
    NumericValueCase{"-5", false},
    NumericValueCase{"44-77", false},
    NumericValueCase{"12.5", false},
    NumericValueCase{"1e5", false},
    NumericValueCase{" 123", false},
    NumericValueCase{"١٢٣", false},               // digits, but not plain ones
    NumericValueCase{"１２３", false},
    NumericValueCase{"", false},
    NumericValueCase{"Mobile", false}));

// An escape is "_x", exactly four hex digits of either case, and "_"; it decodes to that UTF-16
// unit. "_x005F_" decodes to an underscore, so "_x005F_x0041_" yields the literal "_x0041_" rather
// than a decoded character.
TEST(OoxmlEscapes, DecodeCharactersAndLiteralUnderscore)
{
    EXPECT_EQ(DecodeOoxmlEscapes(u"a_x000D_b"), QStringLiteral("a\rb"));
    EXPECT_EQ(DecodeOoxmlEscapes(u"_x005F_x0041_"), QStringLiteral("_x0041_"));
    EXPECT_EQ(DecodeOoxmlEscapes(u"_x00e9_"), QStringLiteral("é"));
    // Not escapes: too short, not hex, no closing underscore.
    EXPECT_EQ(DecodeOoxmlEscapes(u"_x41_ _xZZZZ_ _x0041"), QStringLiteral("_x41_ _xZZZZ_ _x0041"));
}

// Texts that already look like escapes, or hold NULs, must come back unchanged after
// EscapeForOoxml then DecodeOoxmlEscapes.
TEST(OoxmlEscapes, LookalikesAndNulSurviveARoundTrip)
{
    for (const QString &text : {QStringLiteral("_x0041_"), QStringLiteral("a_x005F_b"), QStringLiteral("__x0000__"),
                                QStringLiteral("plain"), QStringLiteral("_x12_"), QStringLiteral("\0a\0")}) {
        const QString escaped = EscapeForOoxml(text);
        // The escaped form may hold no NUL at all, so NULs must be written as escapes.
        EXPECT_FALSE(escaped.contains(QChar(0)));
        EXPECT_EQ(DecodeOoxmlEscapes(escaped), text);
    }
}

// A reference, whether ParseCellReference should accept it, and the zero-based row and column it
// should give.
struct ReferenceCase {
    const char *reference;
    bool ok;
    int row;
    int column;
};

void PrintTo(const ReferenceCase &c, std::ostream *out)
{
    *out << '"' << c.reference << '"';
}

class CellReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(CellReferenceTest, Parses)
{
    CellPosition position;
    const ReferenceCase &c = GetParam();
    // ASSERT so the position is never checked after a parse whose result differed from the
    // expected one.
    ASSERT_EQ(ParseCellReference(QString::fromLatin1(c.reference), &position), c.ok) << c.reference;
    // Failing cases carry 0, 0 only as filler; the position is not looked at for them.
    if (c.ok) {
        EXPECT_EQ(position.row, c.row) << c.reference;
        EXPECT_EQ(position.column, c.column) << c.reference;
    }
}

// Worked example: "AB12" has letters A=1, B=2, so 1*26 + 2 = 28, zero-based column 27; row 12
// becomes 11. Letters of either case parse. A bare column "C" gives row -1. XFD1048576 is the last
// cell accepted; one column or one row beyond, row 0, digits before letters, letters after digits,
// the empty text and a twenty-letter column are all refused.
INSTANTIATE_TEST_SUITE_P(Values, CellReferenceTest, ::testing::Values(
    ReferenceCase{"A1", true, 0, 0},
    ReferenceCase{"AB12", true, 11, 27},
    ReferenceCase{"ab12", true, 11, 27},
    ReferenceCase{"Z1", true, 0, 25},
    ReferenceCase{"AA1", true, 0, 26},
    ReferenceCase{"XFD1048576", true, 1048575, 16383},
    ReferenceCase{"C", true, -1, 2},
    ReferenceCase{"XFE1", false, 0, 0},
    ReferenceCase{"A1048577", false, 0, 0},
    ReferenceCase{"A0", false, 0, 0},
    ReferenceCase{"1A", false, 0, 0},
    ReferenceCase{"A1B", false, 0, 0},
    ReferenceCase{"", false, 0, 0},
    ReferenceCase{"AAAAAAAAAAAAAAAAAAAA1", false, 0, 0}));

} // namespace
