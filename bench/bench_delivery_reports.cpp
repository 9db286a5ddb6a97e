// Delivery reports matched against a job: a million reports, one for each
// row of a million-row job sent on two devices (references wrapping at 256
// on each), applied in one ApplyStatusReports call to the embedded store as
// the program opens it (synchronous=FULL). Half the reports name the
// recipient in its national form.

#include "BenchSupport.h"
#include "sending/DeliveryReports.h"
#include "sending/SqliteJobStore.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

using namespace velmo;
using namespace velmo::sending;

namespace {

void MatchReportsAgainstJob(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = bench::Scratch().filePath(QStringLiteral("Reports%1.db").arg(rows));
    QFile::remove(path);
    QString error;
    auto store = CSqliteJobStore::Open(path, &error);
    if (!store) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QList<messages::RecipientRow> list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i)
        list.append({QStringLiteral("+44770%1").arg(1000000 + i), QStringLiteral("Hello")});
    JobHeader header;
    header.created = QDateTime::currentDateTime();
    const qint64 job = *store->CreateJob(header, list, &error);
    std::vector<RowChange> changes;
    changes.reserve(std::size_t(rows) * 2);
    for (int i = 0; i < rows; ++i) {
        RowChange handOver;
        handOver.kind = RowChange::Kind::HandOver;
        handOver.index = i;
        handOver.state = JobRowState::HandedOver;
        handOver.device = 400 + i % 2;
        changes.push_back(handOver);
        RowChange settle;
        settle.kind = RowChange::Kind::Settle;
        settle.index = i;
        settle.state = JobRowState::Sent;
        settle.parts = 1;
        settle.references = QString::number((i / 2) % 256);
        settle.awaitReports = true;
        changes.push_back(settle);
    }
    if (!store->Apply(job, changes, std::nullopt, std::nullopt, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    changes = {};
    // Reports per device, as each device would hand them over.
    std::vector<modem::StatusReport> reports[2];
    for (int i = 0; i < rows; ++i) {
        modem::StatusReport report;
        report.reference = (i / 2) % 256;
        report.recipient = i % 4 < 2 ? QStringLiteral("+44770%1").arg(1000000 + i) : QStringLiteral("0770%1").arg(1000000 + i);
        report.status = 0;
        reports[i % 2].push_back(std::move(report));
    }
    int matched = 0;
    for (auto _ : state) {
        for (int device = 0; device < 2; ++device)
            matched += ApplyStatusReports(*store, unsigned(400 + device), reports[device], &error);
    }
    if (matched != rows)
        state.SkipWithError(QStringLiteral("%1 of %2 reports matched: %3").arg(matched).arg(rows).arg(error).toStdString().c_str());
    state.counters["reports"] = rows;
    state.counters["reports/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Each report finds its part once: one iteration.
BENCHMARK(MatchReportsAgainstJob)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
