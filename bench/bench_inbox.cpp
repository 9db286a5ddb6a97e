// The inbox sweep: 1,000 messages stored on a simulated modem's SIM (a pty,
// echo on, as real modems), listed, decoded, kept in a fresh inbox store
// (one committed transaction, synchronous=FULL) and deleted one AT+CMGD at a
// time. Reported per sweep and as messages per second.

#include "SimIncoming.h"
#include "SimModemServer.h"
#include "SimProfile.h"
#include "devices/InboxSweep.h"
#include "platform/PosixSerial.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

constexpr int kStored = 1000;

void BM_InboxSweep1000Stored(benchmark::State &state)
{
    sim::SimProfile profile = sim::SimProfile::Default();
    profile.simCapacity = kStored;
    QString error;
    auto server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
    if (!server) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    platform::CComPortMap map;
    map.Map(400, server->DevicePath());
    const platform::CPosixSerialOpener opener(map);
    const modem::Pacing pacing = modem::Pacing::Fast();
    qint64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kStored; ++i) {
            sim::SimIncomingMessage message;
            message.sender = QStringLiteral("+44770%1").arg(900000 + i);
            message.text = QStringLiteral("Reply %1: yes, Tuesday at ten suits me fine.").arg(i);
            server->Preload(message);
        }
        QTemporaryDir dir;
        auto inbox = records::CInboxStore::Open(dir.filePath(QStringLiteral("Inbox.db")), &error);
        devices::SweepTargets targets;
        targets.inbox = inbox.get();
        state.ResumeTiming();
        const devices::SweepOutcome outcome = devices::SweepPort(opener, pacing, 400, targets);
        state.PauseTiming();
        if (!outcome.ok || outcome.kept != kStored || outcome.deleted != kStored) {
            state.SkipWithError(("the sweep did not keep and delete every message: "
                                 + devices::SweepSummary(QStringLiteral("COM400"), outcome))
                                    .toStdString()
                                    .c_str());
            return;
        }
        kept += outcome.kept;
        state.ResumeTiming();
    }
    state.counters["messages_per_s"] = benchmark::Counter(double(kept), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InboxSweep1000Stored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
