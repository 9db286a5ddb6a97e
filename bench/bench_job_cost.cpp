// The message parts of a million-row job, counted while it sends: one text
// for every row (the usual case) and a personalised text per row (each
// costed afresh), plus the composer's label for its longest text.

#include "messages/RecipientList.h"
#include "modem/MessageCost.h"
#include "sending/JobCost.h"

#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

constexpr int kRows = 1000000;

QList<messages::RecipientRow> Rows(bool personalised)
{
    QList<messages::RecipientRow> rows;
    rows.reserve(kRows);
    const QString shared = QStringLiteral("Your order is ready for collection at the shop on Mill Lane. ").repeated(2);
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0')),
                     personalised ? QStringLiteral("Dear customer %1, ").arg(i) + shared : shared});
    return rows;
}

void BM_TotalParts1M(benchmark::State &state)
{
    const QList<messages::RecipientRow> rows = Rows(state.range(0) != 0);
    qint64 parts = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(parts = sending::TotalParts(rows, false, false));
    state.counters["parts"] = double(parts);
}
BENCHMARK(BM_TotalParts1M)->ArgName("personalised")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComposerCost1600(benchmark::State &state)
{
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(36).left(1600);
    for (auto _ : state)
        benchmark::DoNotOptimize(modem::CostOfMessage(text, QString::fromLatin1(modem::kTypicalNumber), false, false));
}
BENCHMARK(BM_ComposerCost1600)->Unit(benchmark::kMicrosecond);

} // namespace
