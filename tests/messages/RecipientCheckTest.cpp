/*
 * Tests the number checks of CRecipientList: CheckNewNumber for a number typed for a new row,
 * CheckEditedNumber for a row being changed, and the case-insensitive row and exclusion lookups
 * behind them. Per the tables, a check normalises the text and then tests it in a fixed order:
 * invalid, then duplicate (only when SkipDuplicates is on), then excluded (only when UseExclusion
 * is on). It returns a NumberCheck whose number is the normalised text on success and empty on
 * failure, with Error() giving one of three shared texts. The fixture keeps the options the list
 * was built from, so switches can be flipped between calls.
 */
#include "messages/RecipientList.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::messages;

namespace {

// Built once from the library's constants so table cases can point at them and compare with
// Error() as QStrings.
const QString kInvalid = QString::fromLatin1(kInvalidNumberText);
const QString kDuplicate = QString::fromLatin1(kDuplicateNumberText);
const QString kExcluded = QString::fromLatin1(kExcludedNumberText);

class RecipientCheck : public ::testing::Test {
protected:
    // Sets both switches on the options the list was built from; the tests call it after adding
    // rows, just before checking.
    void Switches(bool skipDuplicates, bool useExclusion)
    {
        m_options.SkipDuplicates = skipDuplicates;
        m_options.UseExclusion = useExclusion;
    }

    settings::CMainOptions m_options;
    CRecipientList m_list{m_options};
};

// A null error means the check must succeed; otherwise it points at one of the three texts above.
struct SCheckCase {
    const char *name;
    bool skipDuplicates;
    bool useExclusion;
    const char *text;
    const char *number; // expected on success
    const QString *error;
};

void PrintTo(const SCheckCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

// Every case starts with row "+4420" and exclusions "+4420" and "555". "5 5 5 5" becomes "5555"
// and "+442" is a prefix of "+4420", yet both pass, so matches are on the whole normalised text.
// "44+20" fails since "+" may only come first, and " ( ) " normalises to empty, which is invalid
// even with both switches off.
const SCheckCase kCheckCases[] = {
    {"SwitchesOffAcceptDuplicateAndExcluded", false, false, "+44 20", "+4420", nullptr},
    {"DuplicateFoundAfterNormalising", true, false, "+44 (20)", "", &kDuplicate},
    {"ExcludedWithoutDuplicateTest", false, true, "+44-20", "", &kExcluded},
    {"DuplicateReportedBeforeExclusion", true, true, "+4420", "", &kDuplicate},
    {"ExcludedOnlyNumber", true, true, "555", "", &kExcluded},
    {"ExclusionIsWholeText", true, true, "5 5 5 5", "5555", nullptr},
    {"DuplicateIsWholeText", true, true, "+442", "+442", nullptr},
    {"InvalidBeforeEverything", true, true, "44+20", "", &kInvalid},
    {"EmptyIsInvalid", true, true, "", "", &kInvalid},
    {"OnlySeparatorsIsInvalid", false, false, " ( ) ", "", &kInvalid},
};

class RecipientCheckTable : public RecipientCheck, public ::testing::WithParamInterface<SCheckCase> {};

TEST_P(RecipientCheckTable, NewNumber)
{
    const SCheckCase &c = GetParam();
    // The row and exclusions exist before the switches are set, so the check reads the switches at
    // call time.
    m_list.AddRow(QStringLiteral("+4420"), QStringLiteral("hello"));
    m_list.SetExclusionNumbers({QStringLiteral("+4420"), QStringLiteral("555")});
    Switches(c.skipDuplicates, c.useExclusion);

    const NumberCheck check = m_list.CheckNewNumber(QString::fromUtf8(c.text));
    EXPECT_EQ(check.number, QString::fromUtf8(c.number));
    EXPECT_EQ(check.Error(), c.error ? *c.error : QString());
    EXPECT_EQ(check.ok(), c.error == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Switches, RecipientCheckTable, ::testing::ValuesIn(kCheckCases),
                         [](const auto &info) { return std::string(info.param.name); });

// With the default options a repeated number is accepted; only after SkipDuplicates is turned on
// is the same number refused.
TEST_F(RecipientCheck, SameNumberAgainOnlyWhenDuplicatesAllowed)
{
    m_list.AddRow(QStringLiteral("0123"), QStringLiteral("first"));
    EXPECT_TRUE(m_list.CheckNewNumber(QStringLiteral("0123")).ok());
    m_list.AddRow(QStringLiteral("0123"), QStringLiteral("second"));

    Switches(true, false);
    EXPECT_EQ(m_list.CheckNewNumber(QStringLiteral("0123")).Error(), kDuplicate);
}

TEST_F(RecipientCheck, LettersCompareWithoutRegardToCase)
{
    // Rows from the phonebook are not checked and may hold letters.
    m_list.AppendRows({{QStringLiteral("ABC"), QString()}, {QStringLiteral("Żaneta"), QString()}});
    // Exclusion matching also ignores case, including for letters outside ASCII such as "ÄRGER"
    // against "ärger".
    m_list.SetExclusionNumbers({QStringLiteral("XyZ"), QStringLiteral("ÄRGER")});

    EXPECT_TRUE(m_list.ContainsNumber(QStringLiteral("abc")));
    EXPECT_TRUE(m_list.ContainsNumber(QStringLiteral("żANETA")));
    // "AB" is a prefix of "ABC" and must not match.
    EXPECT_FALSE(m_list.ContainsNumber(QStringLiteral("AB")));
    EXPECT_TRUE(m_list.IsExcluded(QStringLiteral("xyz")));
    EXPECT_TRUE(m_list.IsExcluded(QStringLiteral("ärger")));
    EXPECT_FALSE(m_list.IsExcluded(QStringLiteral("XY")));
}

TEST_F(RecipientCheck, ExclusionNumbersAreReplacedNotMerged)
{
    // Three entries with "111" twice count as two, so repeats are dropped; the second call then
    // leaves only "333".
    m_list.SetExclusionNumbers({QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("111")});
    EXPECT_EQ(m_list.ExclusionCount(), 2);
    m_list.SetExclusionNumbers({QStringLiteral("333")});
    EXPECT_EQ(m_list.ExclusionCount(), 1);
    EXPECT_FALSE(m_list.IsExcluded(QStringLiteral("111")));
    EXPECT_TRUE(m_list.IsExcluded(QStringLiteral("333")));
}

// row is the row being edited; text is what was typed; number is the expected normalised result,
// empty on failure.
struct SEditCase {
    const char *name;
    int row;
    const char *text;
    const char *number;
    const QString *error;
};

void PrintTo(const SEditCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

// Rows (top first): "111", "222", "111"; exclusion "999" and "111"; both switches on.
const SEditCase kEditCases[] = {
    {"UnchangedNumberDespiteDuplicateAndExclusion", 0, "111", "111", nullptr},
    {"OwnNumberRetypedWithSeparators", 1, "2-2 2", "222", nullptr},
    {"NumberOfAnotherRow", 1, "111", "", &kDuplicate},
    {"OwnNumberHeldByAnotherRowToo", 0, "(111)", "", &kDuplicate},
    {"ExcludedNewNumber", 1, "999", "", &kExcluded},
    {"InvalidNewNumber", 1, "22a", "", &kInvalid},
    {"NewFreeNumber", 1, "+333", "+333", nullptr},
    {"RowOutOfRange", 3, "333", "", &kInvalid},
};

class RecipientEditTable : public RecipientCheck, public ::testing::WithParamInterface<SEditCase> {};

TEST_P(RecipientEditTable, EditedNumber)
{
    const SEditCase &c = GetParam();
    m_list.AppendRows({{QStringLiteral("111"), {}}, {QStringLiteral("222"), {}}, {QStringLiteral("111"), {}}});
    m_list.SetExclusionNumbers({QStringLiteral("999"), QStringLiteral("111")});
    Switches(true, true);

    // A row's own number does not count against it: row 1 retyping "2-2 2" passes. Text equal to
    // row 0's "111" passes despite row 2 and the exclusion. Once retyped as "(111)", row 2's copy
    // makes it a duplicate. A row index past the end gives the invalid-number error.
    const NumberCheck check = m_list.CheckEditedNumber(c.row, QString::fromUtf8(c.text));
    EXPECT_EQ(check.number, QString::fromUtf8(c.number));
    EXPECT_EQ(check.Error(), c.error ? *c.error : QString());
}

INSTANTIATE_TEST_SUITE_P(Rows, RecipientEditTable, ::testing::ValuesIn(kEditCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecipientCheck, EditedRowMayTakeANumberOnlyItHeld)
{
    m_list.AppendRows({{QStringLiteral("111"), {}}, {QStringLiteral("222"), {}}});
    Switches(true, false);
    m_list.EditRow(0, QStringLiteral("333"), QString());
    // "111" is free again; "333" now belongs to row 0 only.
    EXPECT_TRUE(m_list.CheckEditedNumber(1, QStringLiteral("111")).ok());
    EXPECT_EQ(m_list.CheckEditedNumber(1, QStringLiteral("333")).Error(), kDuplicate);
    EXPECT_TRUE(m_list.CheckEditedNumber(0, QStringLiteral("33-3")).ok());
}

} // namespace
