/*
 * Checks CRecipientList as a Qt item model: every change must emit a signal sequence
 * QAbstractItemModelTester accepts, and each kind of change must use the expected signals. An
 * inserted block gives one rowsInserted; a delete of a few blocks gives one rowsRemoved per block,
 * last block first; many scattered rows or a clear give one modelReset; an apply gives one
 * dataChanged spanning the changed rows. From SetUp to TearDown, Qt messages go to
 * g_modelWarnings, and any warning fails the test.
 */
#include "messages/RecipientList.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::messages;

namespace {

// The model tester reports through warnings; collect them so a broken
// signal sequence fails the test instead of scrolling past.
QStringList g_modelWarnings;

// Debug and info messages are dropped; warnings and worse are kept with their logging category, or
// an empty one when none is set.
void CollectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_modelWarnings << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), text);
}

class RecipientModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_modelWarnings.clear();
        // The previous handler is kept so TearDown can put it back; otherwise later tests would
        // keep writing into the global list.
        m_previousHandler = qInstallMessageHandler(CollectWarnings);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        // Checked in TearDown so warnings from signals emitted anywhere in the test body count.
        EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join(QLatin1Char('\n')).toStdString();
    }

    // Numbers are "100", "101", ... so row i holds 100 + i; rows whose index is a multiple of 3
    // (0, 3, 6...) get no message, giving the blank scope something to change.
    void Fill(int count)
    {
        QList<RecipientRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({QStringLiteral("%1").arg(100 + i), i % 3 ? QStringLiteral("m%1").arg(i) : QString()});
        m_list.AppendRows(rows);
    }

    QtMessageHandler m_previousHandler = nullptr;
    settings::CMainOptions m_options;
    CRecipientList m_list{m_options};
};

TEST_F(RecipientModel, EveryChangeKeepsTheModelContract)
{
    // Attached before any change so it sees every signal; in Warning mode its failures arrive as
    // messages, which CollectWarnings records.
    QAbstractItemModelTester tester(&m_list, QAbstractItemModelTester::FailureReportingMode::Warning);
    m_list.AddRow(QStringLiteral("1"), QStringLiteral("a"));
    Fill(40);
    m_list.InsertRows(5, {{"x", ""}, {"y", "z"}});
    m_list.EditRow(3, QStringLiteral("edited"), QStringLiteral("text"));
    m_list.DeleteRows({4, 5, 6, 20});
    // Every second index of the rows left after the first delete, to drive the scattered-delete
    // path under the tester.
    std::vector<int> scattered;
    for (int i = 0; i < m_list.RowCount(); i += 2)
        scattered.push_back(i);
    m_list.DeleteRows(scattered);
    m_list.ApplyMessage(QStringLiteral("sel"), ApplyScope::Selected, {1, 3});
    m_list.ApplyMessage(QStringLiteral("blank"), ApplyScope::Blank);
    m_list.ApplyMessage(QStringLiteral("all"), ApplyScope::All);
    m_list.SetMessages({0}, QString());
    m_list.ClearAll();
    m_list.AddRow(QStringLiteral("2"), QString());
    // rowCount is the model override the tester and views use, as opposed to the list's own
    // RowCount.
    EXPECT_EQ(m_list.rowCount(), 1);
}

TEST_F(RecipientModel, InsertIsOneSignalForTheBlock)
{
    Fill(3);
    QSignalSpy inserted(&m_list, &QAbstractItemModel::rowsInserted);
    m_list.InsertRows(1, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
    // A four-row block at index 1 must arrive as one rowsInserted with first 1 and last 4
    // (arguments are parent, first, last).
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 4);
}

TEST_F(RecipientModel, FewBlocksAreRemovedInPlaceAndIndexesFollow)
{
    Fill(10);
    const QPersistentModelIndex survivor(m_list.index(7, 1)); // number "107"
    QSignalSpy removed(&m_list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&m_list, &QAbstractItemModel::modelReset);

    // Indexes 8, 1, 2, 5 form three blocks; removing from the bottom up keeps the lower indexes
    // valid for the blocks still to go.
    m_list.DeleteRows({8, 1, 2, 5});

    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 3); // last block first: 8, 5, 1-2
    EXPECT_EQ(removed.at(0).at(1).toInt(), 8);
    EXPECT_EQ(removed.at(1).at(1).toInt(), 5);
    EXPECT_EQ(removed.at(2).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(2).at(2).toInt(), 2);
    ASSERT_TRUE(survivor.isValid());
    // Rows 1, 2 and 5 above row 7 are removed, so the persistent index moves from 7 to 4 and still
    // shows "107".
    EXPECT_EQ(survivor.row(), 4);
    EXPECT_EQ(m_list.index(survivor.row(), 0).data().toString(), QStringLiteral("107"));
}

TEST_F(RecipientModel, ManyScatteredRowsAreOneReset)
{
    Fill(100);
    QSignalSpy removed(&m_list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&m_list, &QAbstractItemModel::modelReset);
    std::vector<int> odd;
    for (int i = 1; i < 100; i += 2)
        odd.push_back(i);

    // Fifty odd rows are too scattered for block removals, so one reset replaces them.
    m_list.DeleteRows(odd);

    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(m_list.rowCount(), 50);
    // Only even rows remain, "100" to "198", so index 49 holds "198".
    EXPECT_EQ(m_list.index(49, 0).data().toString(), QStringLiteral("198"));
}

TEST_F(RecipientModel, ApplyMessageIsOneSignalForTheMessageColumn)
{
    Fill(30);
    QSignalSpy changed(&m_list, &QAbstractItemModel::dataChanged);

    m_list.ApplyMessage(QStringLiteral("hi"), ApplyScope::All);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), m_list.index(0, CRecipientList::kMessageColumn));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), m_list.index(29, CRecipientList::kMessageColumn));

    changed.clear();
    // The one dataChanged spans from the lowest to the highest selected row, 4 to 20, including
    // unselected rows between them.
    m_list.ApplyMessage(QStringLiteral("sel"), ApplyScope::Selected, {20, 4, 11});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), m_list.index(4, CRecipientList::kMessageColumn));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), m_list.index(20, CRecipientList::kMessageColumn));

    changed.clear();
    // After All every row has a message, so Blank changes nothing and must not emit.
    m_list.ApplyMessage(QStringLiteral("none"), ApplyScope::Blank);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RecipientModel, EditChangesBothColumnsOfItsRow)
{
    Fill(3);
    QSignalSpy changed(&m_list, &QAbstractItemModel::dataChanged);
    // An edit may change number and message, so one dataChanged covers both columns of its row.
    m_list.EditRow(1, QStringLiteral("9"), QStringLiteral("x"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), m_list.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), m_list.index(1, 1));
}

TEST_F(RecipientModel, ClearAllIsAReset)
{
    Fill(3);
    QSignalSpy reset(&m_list, &QAbstractItemModel::modelReset);
    m_list.ClearAll();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(m_list.rowCount(), 0);
}

TEST_F(RecipientModel, ShowsTwoReadOnlyColumns)
{
    // A 1600-character message checks that display and tooltip both return the full text.
    const QString longText(1600, QLatin1Char('w'));
    m_list.AddRow(QStringLiteral("+4420"), longText);

    EXPECT_EQ(m_list.columnCount(), 2);
    // A valid index has no children, so the model is a flat table.
    EXPECT_EQ(m_list.rowCount(m_list.index(0, 0)), 0);
    EXPECT_EQ(m_list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Number"));
    EXPECT_EQ(m_list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Message"));

    const QModelIndex number = m_list.index(0, CRecipientList::kNumberColumn);
    const QModelIndex message = m_list.index(0, CRecipientList::kMessageColumn);
    EXPECT_EQ(number.data(Qt::DisplayRole).toString(), QStringLiteral("+4420"));
    EXPECT_EQ(number.data(Qt::EditRole).toString(), QStringLiteral("+4420"));
    EXPECT_EQ(message.data(Qt::DisplayRole).toString(), longText);
    EXPECT_EQ(message.data(Qt::ToolTipRole).toString(), longText);
    // A row past the end yields an invalid QVariant rather than text.
    EXPECT_FALSE(m_list.index(1, 0).data().isValid());

    const Qt::ItemFlags flags = m_list.flags(message);
    EXPECT_TRUE(flags & Qt::ItemIsSelectable);
    EXPECT_TRUE(flags & Qt::ItemIsEnabled);
    EXPECT_FALSE(flags & Qt::ItemIsEditable);
}

} // namespace
