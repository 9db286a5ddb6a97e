/*
 * Supplies two constant arrays of cases: one for received messages and one for status reports.
 * Each case pairs a hex PDU with the fields a decoder must produce from it. Tests loop over the
 * arrays, use the case name as a trace, decode the hex and compare field by field, so a new row
 * must fill every field consistently. Because the arrays are inline constants in a header, several
 * test files can include them and still share one definition.
 */
#pragma once
// Received messages and status reports as modems list them (service-centre
// field first), with what each says. The PDU decoders are held to this table
// here and, in tests/parts, an independent decoder is held to it too.

#include "modem/IncomingPdu.h"

#include <QString>

namespace velmo::test {

// One received message. The name labels the case in failure output, the hex is the whole PDU, and
// every later field is what decoding must yield.
struct IncomingDeliverCase {
    const char *name;
    const char *hex;
    QString sender;
    modem::IncomingCoding coding;
    QString text; // EightBit: the data as hex
    // Below zero, no concatenation header is expected. At zero or above, the decoded header must
    // equal this reference together with total, sequence and sixteenBit, so 0 is a usable
    // reference.
    int reference; // -1: a single message
    // The part count and the 1-based position of this part. They are only read when reference is
    // zero or more, and stay 0 for single messages.
    int total;
    int sequence;
    // Set in the rows whose reference does not fit one octet (0x1234, 0xABCD) and clear for 0x42.
    bool sixteenBit;
    // Compared both as an instant and by its offset from UTC. The offset written here must
    // therefore be the one the PDU carries, such as -05:30, not the same instant in another zone.
    const char *sentAt; // ISO 8601 with its offset
};

// The expected fields span all three codings, a character outside the basic plane, a sender made
// of letters, senders with and without a plus, negative offsets and both reference widths.
inline const IncomingDeliverCase kDeliverCases[] = {
    {"gsm7_extension", "0791447700090000040C9144770009103200006221310103508013C8329BFD066D50F7B79C4DDEA4409B720D",
     QStringLiteral("+447700900123"), modem::IncomingCoding::Gsm7, QStringLiteral("Hello {world} \u20AC5"), -1, 0, 0,
     false, "2026-12-13T10:30:05+02:00"},
    {"ucs2_emoji_national_negative_zone",
     "0791447700090000040B817007900021F300086210203040500A0E004800690020D83DDE00002000FC",
     QStringLiteral("07700900123"), modem::IncomingCoding::Ucs2, QStringLiteral("Hi \U0001F600 \u00FC"), -1, 0, 0, false,
     "2026-01-02T03:04:05-05:00"},
    {"eight_bit", "0791447700090000040D91945111325476F8000462213101035080040102ABFF", QStringLiteral("+4915112345678"),
     modem::IncomingCoding::EightBit, QStringLiteral("0102ABFF"), -1, 0, 0, false, "2026-12-13T10:30:05+02:00"},
    {"gsm7_part_8bit_reference", "0791447700090000440C914477000910320000622131010350800F050003420302E061391D44BFBF01",
     QStringLiteral("+447700900123"), modem::IncomingCoding::Gsm7, QStringLiteral("part two"), 0x42, 3, 2, false,
     "2026-12-13T10:30:05+02:00"},
    {"ucs2_part_16bit_reference",
     "0791447700090000440C914477000910320008622131010350801306080412340201005400650069006C00200031",
     QStringLiteral("+447700900123"), modem::IncomingCoding::Ucs2, QStringLiteral("Teil 1"), 0x1234, 2, 1, true,
     "2026-12-13T10:30:05+02:00"},
    {"gsm7_part_16bit_reference_extension",
     "0791447700090000440C9144770009103200007220823295952A19060804ABCD02011B5EEC25DBF8409BDE7BBDA1803665",
     QStringLiteral("+447700900123"), modem::IncomingCoding::Gsm7, QStringLiteral("[1/2] ~ok^ \u20AC"), 0xABCD, 2, 1,
     true, "2027-02-28T23:59:59-05:30"},
    {"alphanumeric_sender", "0791447700090000040ED049B7F92D0CBBD70000622131010350800BC2303BEC1E9741ECF71D",
     QStringLiteral("InfoBank"), modem::IncomingCoding::Gsm7, QStringLiteral("Balance low"), -1, 0, 0, false,
     "2026-12-13T10:30:05+02:00"},
    {"no_service_centre", "00040B912120550541F30000622131010350800BDA7719340FE7E720741A",
     QStringLiteral("+12025550143"), modem::IncomingCoding::Gsm7, QStringLiteral("Zoe says hi"), -1, 0, 0, false,
     "2026-12-13T10:30:05+02:00"},
};

// One status report. Reference is the message reference it answers, status is the raw status
// value, and state is what DeliveryStateOf makes of that value.
struct IncomingReportCase {
    const char *name;
    const char *hex;
    int reference;
    QString recipient;
    int status;
    modem::DeliveryState state;
    const char *sentAt;
    const char *dischargedAt;
};

// The three rows reach each DeliveryState once, and the references 0 and 255 are the two ends of
// the one-octet range.
inline const IncomingReportCase kReportCases[] = {
    {"delivered", "0791447700090000062A0C91447700091032622131010350806221310113008000", 42,
     QStringLiteral("+447700900123"), 0x00, modem::DeliveryState::Delivered, "2026-12-13T10:30:05+02:00",
     "2026-12-13T10:31:00+02:00"},
    {"pending_national_last_reference", "079144770009000006FF0B817007900021F3622131010350806221313295954830", 255,
     QStringLiteral("07700900123"), 0x30, modem::DeliveryState::Pending, "2026-12-13T10:30:05+02:00",
     "2026-12-13T23:59:59-01:00"},
    {"failed_first_reference", "079144770009000006000C91447700091032622131010350806221310113008046", 0,
     QStringLiteral("+447700900123"), 0x46, modem::DeliveryState::Failed, "2026-12-13T10:30:05+02:00",
     "2026-12-13T10:31:00+02:00"},
};

} // namespace velmo::test
