// PDU encoding: a single full GSM message, and every part of the longest text the
// composer takes (1600 characters), in GSM and in UCS2.

#include "modem/PduEncoder.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace velmo::modem;

namespace {

const QString kNumber = QStringLiteral("+447700900123");
const QString kCentre = QStringLiteral("+447785016005");

// Builds a text of any length by cycling through the pool, so a length of 160 takes characters 0
// to 159 of the pool repeated.
QString GsmText(int length)
{
    static const QString pool = QStringLiteral("The quick brown fox jumps over the lazy dog (0-9) ok! 1234567890. ");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += pool[i % pool.size()];
    return text;
}

QString Ucs2Text(int length)
{
    // The pool mixes Cyrillic and Japanese characters, so the text cannot go out in the GSM
    // alphabet and is encoded as UCS2.
    static const QString pool = QString::fromUtf8("Привет, мир! 日本語のテキスト ");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += pool[i % pool.size()];
    return text;
}

// Each iteration encodes parts 1 to `total` of one message in order with one fresh
// CConcatEncoderState. The part index starts at 1, and every part of a message shares that
// iteration's reference.
void EncodeParts(benchmark::State &state, const QString &text, bool unicode, int total)
{
    quint32 reference = 0;
    for (auto _ : state) {
        CConcatEncoderState parts;
        // Moving to a new reference each iteration makes every pass a new concatenated message
        // rather than a repeat of the last one.
        ++reference;
        for (int index = 1; index <= total; ++index) {
            PduResult part = EncodeSubmitPduPart(text, kNumber, kCentre, unicode, false, total, index, reference, parts);
            benchmark::DoNotOptimize(part);
        }
    }
    state.counters["parts"] = total;
}

void BM_SingleGsm160(benchmark::State &state)
{
    const QString text = GsmText(160);
    for (auto _ : state) {
        PduResult pdu = EncodeSubmitPdu(text, kNumber, kCentre, false, false);
        benchmark::DoNotOptimize(pdu);
    }
}
BENCHMARK(BM_SingleGsm160);

void BM_PartsGsm1600(benchmark::State &state)
{
    const QString text = GsmText(1600);
    // The part count comes from ConcatPartsNeeded for this very text, so the loop in EncodeParts
    // covers every part and none beyond.
    EncodeParts(state, text, false, ConcatPartsNeeded(text, false));
}
BENCHMARK(BM_PartsGsm1600);

void BM_PartsUcs21600(benchmark::State &state)
{
    const QString text = Ucs2Text(1600);
    EncodeParts(state, text, true, ConcatPartsNeeded(text, true));
}
BENCHMARK(BM_PartsUcs21600);

} // namespace
