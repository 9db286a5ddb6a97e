// The shared table: its columns, the first-occurrence index, one-step takes
// and coalesced change batches.

#include "sending/RowRules.h"
#include "sending/StatusList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmo;
using namespace velmo::sending;

namespace {

// Builds one recipient row per number, with the text "text for " plus that number, so a test can
// tell each row's message from its number.
QList<messages::RecipientRow> Rows(const QStringList &numbers)
{
    QList<messages::RecipientRow> rows;
    for (const QString &number : numbers)
        rows.append({number, QStringLiteral("text for ") + number});
    return rows;
}

TEST(StatusList, HeadersAndWaitingRows)
{
    EXPECT_EQ(StatusListHeaders(), (QStringList{"Number", "Message", "Use Port", "Use Status", "Current Status",
                                                "Status", "Retry", "Sent_item"}));
    StatusList list;
    list.Fill(Rows({"+441", "+442"}));
    ASSERT_EQ(list.RowCount(), 2);
    const StatusRow row = list.Row(1);
    EXPECT_EQ(row.Number, "+442");
    EXPECT_EQ(row.Message, "text for +442");
    EXPECT_EQ(row.Stage, RowStage::Waiting);
    // Expected cells in header order: a waiting row has empty port, status and sent-item cells,
    // "Wait to dispatch..." in both status columns, and a retry count of 0.
    const QStringList cells = {"+442", "text for +442", "", "Wait to dispatch...", "Wait to dispatch...", "", "0", ""};
    for (int column = 0; column < kStatusColumnCount; ++column)
        EXPECT_EQ(list.Cell(1, column), cells[column]) << column;
}

TEST(StatusList, FirstOccurrenceIsCaseInsensitiveWholeTrimmedText)
{
    StatusList list;
    // "ABC" and " +441 " repeat earlier numbers once case is folded and spaces are trimmed, so
    // lookups resolve to the first row; "+4411" is a different number and keeps index 4.
    list.Fill(Rows({"abc", "+441", "ABC", " +441 ", "+4411"}));
    EXPECT_EQ(list.FirstOccurrence("abc"), 0);
    EXPECT_EQ(list.FirstOccurrence("Abc"), 0);
    EXPECT_EQ(list.FirstOccurrence("+441"), 1);
    EXPECT_EQ(list.FirstOccurrence("+4411"), 4);
    // "+44" is only a prefix of stored numbers, and matching is on the whole text, so nothing is
    // found.
    EXPECT_EQ(list.FirstOccurrence("+44"), -1);
}

// Returns false when the row already holds this status, so a repeated write marks no row as
// changed; the batching test below depends on that.
void SetStatus(StatusList &list, int row, const QString &status)
{
    list.Update(row, [&](StatusRow &r) {
        if (r.Status == status)
            return false;
        r.Status = status;
        return true;
    });
}

TEST(StatusList, ChangesComeInOneBatchWithOneNotification)
{
    StatusList list;
    list.Fill(Rows({"1", "2", "3", "4"}));
    int calls = 0;
    list.SetChangeListener([&] { ++calls; });
    // Drains the batch the Fill left pending, so the counts and lists below hold only these
    // updates.
    list.TakeChangedRows(); // the fill
    for (int i = 0; i < 10; ++i) {
        SetStatus(list, 3, QString::number(i));
        SetStatus(list, 1, QString::number(i));
    }
    // Twenty writes to two rows before anyone takes the batch raise the listener only once.
    EXPECT_EQ(calls, 1);
    // Each row comes back once and in ascending order, though row 3 was written first and each row
    // ten times.
    EXPECT_EQ(list.TakeChangedRows(), (QList<int>{1, 3}));
    SetStatus(list, 2, "x");
    // Taking the batch re-arms the listener, so the next change notifies again.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(list.TakeChangedRows(), (QList<int>{2}));
    // A change that changes nothing is no change.
    SetStatus(list, 2, "x");
    EXPECT_TRUE(list.TakeChangedRows().isEmpty());
}

TEST(StatusList, WaitForChangeWakesOnAWrite)
{
    StatusList list;
    list.Fill(Rows({"1"}));
    const quint64 seen = list.Version();
    // No write has happened since the version was read, so a 1 ms wait runs out and returns false.
    EXPECT_FALSE(list.WaitForChange(seen, 1));
    std::thread writer([&] { SetStatus(list, 0, "done"); });
    // The writer's update moves the version past `seen`, which ends the wait long before 10 s.
    EXPECT_TRUE(list.WaitForChange(seen, 10000));
    writer.join();
}

// Eight threads race for every row with the claim test and the take in one
// step: each row is taken exactly once.
TEST(StatusList, ConcurrentTakesTakeEveryRowOnce)
{
    constexpr int kRows = 5000, kThreads = 8;
    QStringList numbers;
    for (int i = 0; i < kRows; ++i)
        numbers << QString::number(i);
    StatusList list;
    list.Fill(Rows(numbers));
    // One atomic counter per row, since all eight threads may bump the same row's count at once.
    std::vector<std::atomic<int>> takes(kRows);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int port = 10 + t;
            const QString label = QStringLiteral("COM%1 - modem").arg(port);
            for (int row = 0; row < kRows; ++row) {
                list.Update(row, [&](StatusRow &r) {
                    // ClaimRow is checked inside the same Update call that marks the row Sending,
                    // so a later thread sees it taken; testing and writing in separate calls could
                    // let two threads take one row.
                    if (!ClaimRow(r, label, port))
                        return false;
                    r.Port = port;
                    r.Stage = RowStage::Sending;
                    takes[std::size_t(row)].fetch_add(1);
                    return true;
                });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int row = 0; row < kRows; ++row)
        ASSERT_EQ(takes[std::size_t(row)].load(), 1) << "row " << row;
}

// Long scans let the lock go between chunks of rows: every row is still seen
// once and in order, also across chunk borders, while writers run beside them.
TEST(StatusList, LongScansSeeEveryRowOnceWhileOthersWrite)
{
    constexpr int kRows = 10000; // more than two chunks
    QStringList numbers;
    for (int i = 0; i < kRows; ++i)
        numbers << QString::number(i);
    StatusList list;
    list.Fill(Rows(numbers));
    const auto marked = [](const StatusRow &r) { return r.Retries == 9; };
    // Marks both ends and the rows around 4096 and 8192, so a scan that skipped or repeated a row
    // at a chunk border would show here.
    for (const int row : {0, 4095, 4096, 8192, kRows - 1})
        list.Update(row, [](StatusRow &r) {
            r.Retries = 9;
            return true;
        });
    QList<int> found;
    // Each search restarts one past the previous hit, visiting every marked row in order.
    for (int row = list.FindFrom(0, marked); row >= 0; row = list.FindFrom(row + 1, marked))
        found << row;
    EXPECT_EQ(found, (QList<int>{0, 4095, 4096, 8192, kRows - 1}));
    EXPECT_EQ(list.FindFrom(kRows, marked), -1);
    // A negative start is treated as 0, so the search finds row 0.
    EXPECT_EQ(list.FindFrom(-5, marked), 0);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); i = (i + 1) % kRows)
            list.Update(i, [](StatusRow &r) {
                // The writer changes only Stage, so it never touches the Retries values the scans
                // look at.
                r.Stage = RowStage::Sending;
                return true;
            });
    });
    int visited = 0, last = -1;
    bool ordered = true;
    // Stays true only if indexes arrive as 0, 1, 2, ... with no gap or repeat.
    list.ReadAll([&](int index, const StatusRow &) {
        ordered = ordered && index == last + 1;
        last = index;
        ++visited;
        return true;
    });
    // Counts rows whose callback returned true; every callback does, so kRows is expected.
    const int changed = list.UpdateAll([](int, StatusRow &r) {
        r.Retries = 1;
        return true;
    });
    done.store(true);
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(visited, kRows);
    EXPECT_EQ(changed, kRows);
    // UpdateAll set every Retries to 1, so none of the five marks remain.
    EXPECT_EQ(list.FindFrom(0, marked), -1);
}

} // namespace
