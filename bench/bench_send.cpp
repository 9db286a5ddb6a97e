// Messages per second through the real senders and serial layer to a
// simulated modem on a pty that behaves like a real one: echo on (its
// default), and, in the rude variants, unsolicited lines about every 50 ms.

#include "SimModemServer.h"
#include "SimProfile.h"
#include "modem/OutgoingSms.h"
#include "platform/PosixSerial.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

// Selects SendPduSms or SendTextSms inside the timed loop.
enum class Mode { Pdu, Text };

void SendSinglePart(benchmark::State &state, const modem::Pacing &pacing, Mode mode, const sim::SimProfile &profile)
{
    QString error;
    // Each run starts its own simulated modem and maps it to port 400.
    auto server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
    if (!server) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    platform::CComPortMap map;
    map.Map(400, server->DevicePath());
    const platform::CPosixSerialOpener opener(map);
    modem::CSMSSerialPort port(&opener, pacing);
    // The pacing's quiet time is passed as the first argument to Open.
    port.Open(unsigned(pacing.quietTimeMs), 400);
    modem::CConcatReference reference;
    modem::CSendEnvironment environment;
    // The environment only points at reference, so reference must outlive every send in the loop.
    environment.concatReference = &reference;
    modem::OutgoingSms sms;
    sms.Number = QStringLiteral("+447700900123");
    sms.Text = QStringLiteral("Your order is ready for collection.");
    // Each iteration sends one message. Whether it was accepted is judged afterwards from the
    // simulator's submissions, not from the sender.
    for (auto _ : state) {
        if (mode == Mode::Pdu)
            modem::SendPduSms(port, sms, environment);
        else
            modem::SendTextSms(port, sms, environment);
    }
    // Each iteration must have left exactly one submission. Any other count marks the run as
    // skipped, although its timing was already recorded.
    if (server->Submissions().size() != qsizetype(state.iterations()))
        state.SkipWithError("not every message was accepted");
    // kIsRate divides the iteration count by the elapsed time, which is wall time under
    // UseRealTime, e.g. 500 messages in 2 s gives 250 per second.
    state.counters["messages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A urcEveryMs of 0 is the quiet profile. The rude variants pass 50.
sim::SimProfile Echoing(int urcEveryMs = 0)
{
    sim::SimProfile profile = sim::SimProfile::Default(); // echo on
    profile.urcEveryMs = urcEveryMs;
    return profile;
}

void BM_SendPduSms_Fast(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Fast(), Mode::Pdu, Echoing());
}
BENCHMARK(BM_SendPduSms_Fast)->UseRealTime()->MinTime(2.0);

void BM_SendPduSms_Fast_Urc50(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Fast(), Mode::Pdu, Echoing(50));
}
BENCHMARK(BM_SendPduSms_Fast_Urc50)->UseRealTime()->MinTime(2.0);

void BM_SendTextSms_Fast(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Fast(), Mode::Text, Echoing());
}
BENCHMARK(BM_SendTextSms_Fast)->UseRealTime()->MinTime(2.0);

void BM_SendTextSms_Fast_Urc50(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Fast(), Mode::Text, Echoing(50));
}
BENCHMARK(BM_SendTextSms_Fast_Urc50)->UseRealTime()->MinTime(2.0);

void BM_SendPduSms_Default(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Default(), Mode::Pdu, Echoing());
}
// Default pacing runs exactly two iterations instead of a minimum time.
BENCHMARK(BM_SendPduSms_Default)->UseRealTime()->Iterations(2);

} // namespace
