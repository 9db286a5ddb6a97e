// The recipient list at import sizes: checking and inserting many numbers with
// both tests on, copying a message into every row, deleting half the rows.

#include "messages/RecipientList.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace velmo;
using namespace velmo::messages;

namespace {

// The largest list size measured, and the length of each candidate list, so a benchmark's row
// count must not exceed it.
constexpr int kMaxRows = 1000000;
// Exclusion numbers start +4916 and candidates +4917, so no candidate is ever excluded.
constexpr int kExclusionNumbers = 100000;

// Distinct mobile numbers; `formatted` writes them as people type them.
QStringList MakeNumbers(int count, const QString &prefix, bool formatted)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString digits = QString::number(10000000 + i);
        // For i = 0 the digits are "10000000". The typed form is "+4917 (100) 00-000" and the
        // plain form is "+491710000000".
        out.append(formatted ? prefix + QStringLiteral(" (") + digits.left(3) + QStringLiteral(") ") + digits.mid(3, 2) +
                                   QLatin1Char('-') + digits.mid(5)
                             : prefix + digits);
    }
    return out;
}

const QStringList &Candidates(bool formatted)
{
    // Both lists are built once, on first use, and shared by every benchmark. Each benchmark
    // fetches them before its timed loop, so building them is never timed.
    static const QStringList plain = MakeNumbers(kMaxRows, QStringLiteral("+4917"), false);
    static const QStringList typed = MakeNumbers(kMaxRows, QStringLiteral("+4917"), true);
    return formatted ? typed : plain;
}

// None of them is a candidate, so every candidate is looked up and inserted.
const QStringList &Exclusions()
{
    static const QStringList numbers = MakeNumbers(kExclusionNumbers, QStringLiteral("+4916"), false);
    return numbers;
}

const QList<RecipientRow> &Rows()
{
    // `++i` runs before the test, so rows 9, 19, 29 and so on, the tenth, twentieth and thirtieth,
    // get an empty message.
    static const QList<RecipientRow> rows = [] {
        const QString message = QStringLiteral("Your appointment is on Monday at 10:00.");
        QList<RecipientRow> out;
        out.reserve(kMaxRows);
        int i = 0;
        for (const QString &number : Candidates(false))
            out.append({number, ++i % 10 ? message : QString()}); // some rows still blank
        return out;
    }();
    return rows;
}

// Duplicate skipping and exclusion are switched on in `options` before the list is built from it,
// so both checks run on every number.
std::unique_ptr<CRecipientList> CheckingList(settings::CMainOptions &options)
{
    options.SkipDuplicates = true;
    options.UseExclusion = true;
    auto list = std::make_unique<CRecipientList>(options);
    list->SetExclusionNumbers(Exclusions());
    return list;
}

// Manual entry's path for every number: check, then a row at the top.
void CheckAndAdd(benchmark::State &state, bool formatted)
{
    const int count = int(state.range(0));
    const QStringList &numbers = Candidates(formatted);
    const QString message = QStringLiteral("Your appointment is on Monday at 10:00.");
    settings::CMainOptions options;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = CheckingList(options);
        state.ResumeTiming();
        // `count` must not exceed kMaxRows, since `numbers` holds exactly that many.
        for (int i = 0; i < count; ++i) {
            const NumberCheck check = list->CheckNewNumber(numbers.at(i));
            if (check.ok())
                list->AddRow(check.number, message);
        }
        state.PauseTiming();
        // The candidates are distinct and none is excluded, so every check should pass and the row
        // count should equal `count`.
        if (list->RowCount() != count)
            state.SkipWithError("numbers were refused");
        list.reset();
        state.ResumeTiming();
    }
    // The row count given here lets the library fit the O(N) curve asked for at registration.
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CheckAndAdd(benchmark::State &state)
{
    CheckAndAdd(state, false);
}
BENCHMARK(BM_CheckAndAdd)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_CheckAndAddTyped(benchmark::State &state)
{
    CheckAndAdd(state, true);
}
BENCHMARK(BM_CheckAndAddTyped)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// An importer's path: check every number, insert the accepted ones in blocks.
void BM_CheckAndInsertBlocks(benchmark::State &state)
{
    const int count = int(state.range(0));
    constexpr int kBlock = 20000;
    const QStringList &numbers = Candidates(false);
    const QString message = QStringLiteral("Your appointment is on Monday at 10:00.");
    settings::CMainOptions options;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = CheckingList(options);
        state.ResumeTiming();
        QList<RecipientRow> block;
        int position = 0;
        for (int i = 0; i < count; ++i) {
            const NumberCheck check = list->CheckNewNumber(numbers.at(i));
            if (check.ok())
                block.append({check.number, message});
            // A block is flushed when it is full or at the last number. For 100,000 numbers that
            // is five inserts, at positions 0, 20,000, 40,000, 60,000 and 80,000. `position` keeps
            // the blocks in the order they were read.
            if (block.size() == kBlock || i + 1 == count) {
                list->InsertRows(position, block);
                position += int(block.size());
                block.clear();
            }
        }
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CheckAndInsertBlocks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ApplyMessageToAll(benchmark::State &state)
{
    settings::CMainOptions options;
    CRecipientList list(options);
    list.AppendRows(Rows());
    // The second text carries a non-ASCII character, so the two texts differ in more than their
    // wording.
    const QString texts[2] = {QStringLiteral("Reminder: the office is closed on Friday."),
                              QStringLiteral("Erinnerung: Freitag geschlossen. Grüße")};
    int turn = 0;
    for (auto _ : state) {
        // `turn ^= 1` gives 1, 0, 1, 0 and so on, so each call sets the other text from the
        // previous call, starting with texts[1].
        const int changed = list.ApplyMessage(texts[turn ^= 1], ApplyScope::All);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kMaxRows);
}
BENCHMARK(BM_ApplyMessageToAll)->Unit(benchmark::kMillisecond);

// Half of a million rows selected: every other row (scattered), or one block.
void DeleteHalf(benchmark::State &state, bool scattered)
{
    std::vector<int> selected;
    selected.reserve(kMaxRows / 2);
    for (int i = 0; i < kMaxRows / 2; ++i)
        selected.push_back(scattered ? 2 * i : kMaxRows / 4 + i);
    settings::CMainOptions options;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<CRecipientList>(options);
        list->AppendRows(Rows());
        // DeleteRows takes the vector by value and it is moved in, so a fresh copy is made each
        // iteration while timing is paused.
        std::vector<int> rows = selected;
        state.ResumeTiming();
        list->DeleteRows(std::move(rows));
        state.PauseTiming();
        // Either selection removes exactly half of the rows, so 500,000 must remain.
        if (list->RowCount() != kMaxRows / 2)
            state.SkipWithError("wrong number of rows left");
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMaxRows / 2);
}

void BM_DeleteEveryOtherRow(benchmark::State &state)
{
    DeleteHalf(state, true);
}
BENCHMARK(BM_DeleteEveryOtherRow)->Unit(benchmark::kMillisecond);

void BM_DeleteHalfAsOneBlock(benchmark::State &state)
{
    DeleteHalf(state, false);
}
BENCHMARK(BM_DeleteHalfAsOneBlock)->Unit(benchmark::kMillisecond);

} // namespace
