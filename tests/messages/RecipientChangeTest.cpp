/*
 * Tests how CRecipientList changes its rows: adding at the top, inserting a block, editing in
 * place, deleting by index sets, clearing, and applying a message to all, selected or blank rows.
 * The fixture owns a CMainOptions the list is built from, and tests flip switches on it after
 * construction and expect the list to follow them. After each change the tests read the rows back
 * through RowCount and GetRow. They check that the number lookup, the blank-row flag, the last
 * applied message and the RowCountChanged signal stay in step with the rows. Parameter tables
 * cover insert positions and delete selections with repeats, any order and out-of-range indexes.
 */
#include "messages/RecipientList.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

using namespace velmo;
using namespace velmo::messages;

namespace {

class RecipientChange : public ::testing::Test {
protected:
    // Reads every row's number from top to bottom, so a test can compare the whole order in one
    // expectation.
    QStringList Numbers() const
    {
        QStringList out;
        for (int i = 0; i < m_list.RowCount(); ++i)
            out << m_list.GetRow(i).Number;
        return out;
    }

    // Same walk for messages; a row without a message shows up as an empty string, which is how
    // the blank rows are checked.
    QStringList Messages() const
    {
        QStringList out;
        for (int i = 0; i < m_list.RowCount(); ++i)
            out << m_list.GetRow(i).Message;
        return out;
    }

    // Rows "r0".."r<n-1>" (letters are fine in the list itself); every row in
    // `blank` has no message, the others "m<i>".
    void Fill(int count, const std::set<int> &blank = {})
    {
        // All rows go through one AppendRows call, and the tests expect them after any existing
        // rows in index order: Fill(3) gives "r0", "r1", "r2".
        QList<RecipientRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({QStringLiteral("r%1").arg(i), blank.count(i) ? QString() : QStringLiteral("m%1").arg(i)});
        m_list.AppendRows(rows);
    }

    // Turns each recorded emission into its first argument, the row count the signal carried,
    // keeping emission order.
    static QList<int> Counts(const QSignalSpy &spy)
    {
        QList<int> out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).toInt();
        return out;
    }

    // Declared before m_list because members are built in declaration order and m_list is
    // constructed from m_options.
    settings::CMainOptions m_options;
    CRecipientList m_list{m_options};
};

// Each AddRow puts its row at index 0, so three adds read back in reverse order; each add emits
// the new count once (1, 2, 3), and the empty message of "2" sets the blank-row flag.
TEST_F(RecipientChange, AddedRowGoesToTheTop)
{
    QSignalSpy counts(&m_list, &CRecipientList::RowCountChanged);
    m_list.AddRow(QStringLiteral("1"), QStringLiteral("a"));
    m_list.AddRow(QStringLiteral("2"), QString());
    m_list.AddRow(QStringLiteral("3"), QStringLiteral("c"));

    EXPECT_EQ(Numbers(), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(Messages(), (QStringList{"c", "", "a"}));
    EXPECT_EQ(Counts(counts), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(m_list.HasBlankRows());
}

// The name field becomes the test name and the printed value; position is handed to InsertRows
// unchanged, and expected is the full number order afterwards.
struct SInsertCase {
    const char *name;
    int position;
    QStringList expected;
};

void PrintTo(const SInsertCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

// Inherits the fixture so parameter cases reuse m_list and the Numbers helper.
class RecipientInsert : public RecipientChange, public ::testing::WithParamInterface<SInsertCase> {};

TEST_P(RecipientInsert, BlockKeepsItsOrder)
{
    m_list.AppendRows({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // The spy starts after the setup append, so only the insert is counted: a three-row block must
    // give exactly one emission, carrying 6.
    QSignalSpy counts(&m_list, &CRecipientList::RowCountChanged);
    m_list.InsertRows(GetParam().position, {{"x", ""}, {"y", "5"}, {"z", ""}});

    EXPECT_EQ(Numbers(), GetParam().expected);
    EXPECT_EQ(Counts(counts), (QList<int>{6}));
    // The lookup must know the rows of the block too, and "x" and "z" carry empty messages, so the
    // blank flag must be set by the insert.
    EXPECT_TRUE(m_list.ContainsNumber("y"));
    EXPECT_TRUE(m_list.HasBlankRows());
}

// With three rows present, 3 inserts at the end, 99 is clamped to an append and -4 to the top; the
// lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Positions, RecipientInsert,
                         ::testing::Values(SInsertCase{"Top", 0, {"x", "y", "z", "a", "b", "c"}},
                                           SInsertCase{"Middle", 1, {"a", "x", "y", "z", "b", "c"}},
                                           SInsertCase{"End", 3, {"a", "b", "c", "x", "y", "z"}},
                                           SInsertCase{"PastEndAppends", 99, {"a", "b", "c", "x", "y", "z"}},
                                           SInsertCase{"NegativeIsTop", -4, {"x", "y", "z", "a", "b", "c"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty block must not emit even an unchanged count.
TEST_F(RecipientChange, EmptyBlockChangesNothing)
{
    QSignalSpy counts(&m_list, &CRecipientList::RowCountChanged);
    m_list.InsertRows(0, {});
    EXPECT_EQ(counts.count(), 0);
}

// Row 2 starts blank; editing row 1 with an empty message makes it blank too, so filling row 2
// leaves the flag set until row 1 gets a message. The lookup drops "r1" and finds "new" when asked
// for "NEW", so it ignores case.
TEST_F(RecipientChange, EditKeepsPositionAndLookupsInStep)
{
    Fill(3, {2});
    m_options.SkipDuplicates = true;

    m_list.EditRow(1, QStringLiteral("new"), QString());
    EXPECT_EQ(Numbers(), (QStringList{"r0", "new", "r2"}));
    EXPECT_FALSE(m_list.ContainsNumber("r1"));
    EXPECT_TRUE(m_list.ContainsNumber("NEW"));

    m_list.EditRow(2, QStringLiteral("r2"), QStringLiteral("filled"));
    EXPECT_TRUE(m_list.HasBlankRows()); // row 1 became blank
    m_list.EditRow(1, QStringLiteral("new"), QStringLiteral("filled"));
    EXPECT_FALSE(m_list.HasBlankRows());
}

// Both rows hold "7": deleting one must leave the number in the lookup, and only editing away the
// second removes it, so the lookup counts holders per number.
TEST_F(RecipientChange, DuplicateRowsAreCountedNotJustMarked)
{
    m_list.AppendRows({{"7", ""}, {"7", ""}});
    m_list.DeleteRows({0});
    EXPECT_TRUE(m_list.ContainsNumber("7"));
    m_list.EditRow(0, "8", "");
    EXPECT_FALSE(m_list.ContainsNumber("7"));
}

// With duplicate checking on, a number is refused while a row holds it, and both DeleteRows and
// ClearAll must take it out of what the check sees.
TEST_F(RecipientChange, DeletedNumberCanBeAddedAgain)
{
    m_options.SkipDuplicates = true;
    m_list.AddRow(QStringLiteral("0123"), QStringLiteral("hi"));
    ASSERT_FALSE(m_list.CheckNewNumber(QStringLiteral("0123")).ok());

    m_list.DeleteRows({0});
    EXPECT_TRUE(m_list.CheckNewNumber(QStringLiteral("0123")).ok());

    m_list.AddRow(QStringLiteral("0123"), QStringLiteral("hi"));
    m_list.ClearAll();
    EXPECT_TRUE(m_list.CheckNewNumber(QStringLiteral("0123")).ok());
}

struct SDeleteCase {
    const char *name;
    int rows;
    std::set<int> blank;
    // name is the test name, rows the Fill count, blank the rows Fill leaves without a message.
    std::vector<int> remove; // as handed in: any order, repeats, out of range
};

void PrintTo(const SDeleteCase &c, std::ostream *out)
{
    *out << '"' << c.name << '"';
}

// Returns rows-2, rows-4 and so on down to 0 or 1, in descending order; for 100 rows that is 98,
// 96, ..., 0, fifty indexes.
std::vector<int> EveryOtherFromEnd(int rows)
{
    std::vector<int> out;
    for (int i = rows - 2; i >= 0; i -= 2)
        out.push_back(i);
    return out;
}

// Few blocks are removed block by block; many scattered rows by one compaction.
const SDeleteCase kDeleteCases[] = {
    {"Nothing", 5, {1}, {}},
    {"OnlyOutOfRange", 5, {1}, {-1, 5, 99}},
    {"FirstRow", 5, {1}, {0}},
    {"FirstAndLast", 5, {0, 4}, {4, 0}},
    {"BlockWithRepeats", 10, {3, 8}, {5, 3, 4, 4, 3}},
    {"AllBlanksGo", 10, {2, 7}, {7, 2}},
    {"EveryOtherOfMany", 100, {1, 2}, EveryOtherFromEnd(100)},
    {"ScatteredUnsorted", 60, {59}, {58, 1, 30, 7, 13, 44, 20, 3, 9, 11, 40, 50, 52, 54, 56, 25, 27, 33, 36, 38, 59}},
    {"Everything", 4, {0}, {3, 2, 1, 0}},
};

class RecipientDelete : public RecipientChange, public ::testing::WithParamInterface<SDeleteCase> {};

TEST_P(RecipientDelete, SurvivorsKeepOrderAndLookupsFollow)
{
    const SDeleteCase &c = GetParam();
    // The last applied message is set after filling, so the test can check that deleting keeps it
    // unless no row is left.
    Fill(c.rows, c.blank);
    m_list.SetLastAppliedMessage(QStringLiteral("composer"));
    // The set drops repeats; out-of-range values in it never equal a row index, so they cannot
    // affect the expected survivors.
    const std::set<int> gone(c.remove.begin(), c.remove.end());

    QStringList expected;
    bool blankLeft = false;
    // Survivors and the blank flag are worked out independently of the list: every index not
    // removed stays in order, and blankLeft becomes true once any survivor was filled without a
    // message.
    for (int i = 0; i < c.rows; ++i) {
        if (gone.count(i))
            continue;
        expected << QStringLiteral("r%1").arg(i);
        blankLeft = blankLeft || c.blank.count(i);
    }

    // The spy starts after Fill, so it sees only the delete.
    QSignalSpy counts(&m_list, &CRecipientList::RowCountChanged);
    m_list.DeleteRows(c.remove);

    EXPECT_EQ(Numbers(), expected);
    for (int i = 0; i < c.rows; ++i)
        EXPECT_EQ(m_list.ContainsNumber(QStringLiteral("R%1").arg(i)), !gone.count(i)) << "row " << i;
    EXPECT_EQ(m_list.HasBlankRows(), blankLeft);
    // "Nothing" and "OnlyOutOfRange" remove no row and must emit nothing; every other case emits
    // once with the survivor count, e.g. 50 for "EveryOtherOfMany".
    const bool changed = expected.size() != c.rows;
    EXPECT_EQ(Counts(counts), changed ? QList<int>{int(expected.size())} : QList<int>{});
    // Only "Everything" empties the list, and only then must the last applied message be cleared.
    EXPECT_EQ(m_list.LastAppliedMessage(), expected.isEmpty() ? QString() : QStringLiteral("composer"));
}

INSTANTIATE_TEST_SUITE_P(Selections, RecipientDelete, ::testing::ValuesIn(kDeleteCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One clear must reset rows, blank flag, lookup and last applied text, and emit a single count of
// 0.
TEST_F(RecipientChange, ClearAllEmptiesEverything)
{
    Fill(4, {1});
    m_list.SetLastAppliedMessage(QStringLiteral("composer"));
    QSignalSpy counts(&m_list, &CRecipientList::RowCountChanged);
    m_list.ClearAll();

    EXPECT_EQ(m_list.RowCount(), 0);
    EXPECT_FALSE(m_list.HasBlankRows());
    EXPECT_FALSE(m_list.ContainsNumber("r0"));
    EXPECT_TRUE(m_list.LastAppliedMessage().isEmpty());
    EXPECT_EQ(Counts(counts), (QList<int>{0}));
}

// All scope overwrites filled rows too, returns the number of rows changed and records the text as
// last applied.
TEST_F(RecipientChange, ApplyToAllRows)
{
    Fill(4, {0, 2});
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("hi"), ApplyScope::All), 4);
    EXPECT_EQ(Messages(), (QStringList{"hi", "hi", "hi", "hi"}));
    EXPECT_FALSE(m_list.HasBlankRows());
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("hi"));
}

TEST_F(RecipientChange, ApplyToSelectedRowsOnly)
{
    Fill(4, {0, 2});
    // Indexes {2, 1, 2, 9, -1}: the repeated 2 counts once and 9 and -1 are out of range, so two
    // rows change and row 0 stays blank.
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("hi"), ApplyScope::Selected, {2, 1, 2, 9, -1}), 2);
    EXPECT_EQ(Messages(), (QStringList{"", "hi", "hi", "m3"}));
    EXPECT_TRUE(m_list.HasBlankRows());
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("hi"));

    // An empty selection changes no row and must leave the recorded text untouched.
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("other"), ApplyScope::Selected, {}), 0);
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("hi"));
}

TEST_F(RecipientChange, ApplyToBlankRowsOnly)
{
    Fill(4, {0, 2});
    // Blank scope touches only rows 0 and 2, which Fill left empty, and returns 2.
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("hi"), ApplyScope::Blank), 2);
    EXPECT_EQ(Messages(), (QStringList{"hi", "m1", "hi", "m3"}));
    EXPECT_FALSE(m_list.HasBlankRows());

    // No blank row left: nothing changes, not even the last-applied text.
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("again"), ApplyScope::Blank), 0);
    EXPECT_EQ(Messages(), (QStringList{"hi", "m1", "hi", "m3"}));
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("hi"));
}

// With no rows the call returns 0 and must not record its text as last applied.
TEST_F(RecipientChange, ApplyToEmptyListDoesNothing)
{
    EXPECT_EQ(m_list.ApplyMessage(QStringLiteral("hi"), ApplyScope::All), 0);
    EXPECT_TRUE(m_list.LastAppliedMessage().isEmpty());
}

// SetMessages updates the blank flag both ways, clearing and filling messages in any index order,
// but never touches the last applied text.
TEST_F(RecipientChange, SetMessagesKeepsBlankCountAndLastApplied)
{
    Fill(3);
    m_list.SetLastAppliedMessage(QStringLiteral("composer"));
    m_list.SetMessages({0, 2}, QString());
    EXPECT_EQ(Messages(), (QStringList{"", "m1", ""}));
    EXPECT_TRUE(m_list.HasBlankRows());
    m_list.SetMessages({2, 0}, QStringLiteral("x"));
    EXPECT_FALSE(m_list.HasBlankRows());
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("composer"));
}

// The last applied text survives while any row remains and is cleared by the delete that empties
// the list.
TEST_F(RecipientChange, LastAppliedStaysWhileRowsRemain)
{
    Fill(2);
    m_list.SetLastAppliedMessage(QStringLiteral("composer"));
    m_list.DeleteRows({0});
    EXPECT_EQ(m_list.LastAppliedMessage(), QStringLiteral("composer"));
    m_list.DeleteRows({0});
    EXPECT_TRUE(m_list.LastAppliedMessage().isEmpty());
}

} // namespace
