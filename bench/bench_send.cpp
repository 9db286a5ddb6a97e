// Messages per second through the real PDU sender and serial layer to a
// simulated modem on a pty.

#include "SimModemServer.h"
#include "SimProfile.h"
#include "modem/OutgoingSms.h"
#include "platform/PosixSerial.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

void SendSinglePart(benchmark::State &state, const modem::Pacing &pacing)
{
    QString error;
    auto server = sim::CSimModemServer::StartOnPty(sim::SimProfile::Default(), QString(), &error);
    if (!server) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    platform::CComPortMap map;
    map.Map(400, server->DevicePath());
    const platform::CPosixSerialOpener opener(map);
    modem::CSMSSerialPort port(&opener, pacing);
    port.Open(unsigned(pacing.quietTimeMs), 400);
    modem::CConcatReference reference;
    modem::CSendEnvironment environment;
    environment.concatReference = &reference;
    modem::OutgoingSms sms;
    sms.Number = QStringLiteral("+447700900123");
    sms.Text = QStringLiteral("Your order is ready for collection.");
    for (auto _ : state)
        modem::SendPduSms(port, sms, environment);
    state.counters["messages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SendPduSms_Fast(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Fast());
}
BENCHMARK(BM_SendPduSms_Fast)->UseRealTime()->MinTime(2.0);

void BM_SendPduSms_Default(benchmark::State &state)
{
    SendSinglePart(state, modem::Pacing::Default());
}
BENCHMARK(BM_SendPduSms_Default)->UseRealTime()->Iterations(2);

} // namespace
