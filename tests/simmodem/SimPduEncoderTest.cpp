// The simulated modem's own SMS-DELIVER and SMS-STATUS-REPORT encoders, and
// how it cuts a received message into parts. The PDUs are also checked by
// node-pdu (tests/simmodem/pdus); here the octets are compared with PDUs
// written out by hand from the format.

#include "SimGsmAlphabet.h"
#include "SimIncoming.h"
#include "SimPduEncoder.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using velmo::sim::EncodeDeliverPdu;
using velmo::sim::EncodeStatusReportPdu;
using velmo::sim::EncodeTimestamp;
using velmo::sim::ParseIncomingLine;
using velmo::sim::SimAlphabet;
using velmo::sim::SimDeliverPart;
using velmo::sim::SimIncomingMessage;
using velmo::sim::SimStatusReport;
using velmo::sim::SimTimestamp;
using velmo::sim::SplitIncoming;

namespace {

// Builds a UTC QDateTime, so the cases do not depend on the machine's time zone.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// A timestamp together with its expected PDU form, 7 octets in upper-case hex, and its text-mode
// form.
struct TimestampCase {
    const char *name;
    SimTimestamp at;
    const char *hex;
    const char *text;
};

void PrintTo(const TimestampCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimTimestampEncoding : public testing::TestWithParam<TimestampCase> {};

// Local time of the centre in swapped digits, then quarter hours with the
// sign in bit 3 of the last octet.
TEST_P(SimTimestampEncoding, GivesTheCentresLocalTimeAndZone)
{
    // toHex gives lower case, so the result is raised to upper case before it is compared.
    EXPECT_EQ(EncodeTimestamp(GetParam().at).toHex().toUpper(), QByteArray(GetParam().hex));
    EXPECT_EQ(velmo::sim::TextModeTimestamp(GetParam().at), QString::fromLatin1(GetParam().text));
}

// Each SimTimestamp holds the UTC time and a zone in minutes. The zone shifts the time shown and
// is written in quarter hours: 20:43:03 UTC at +60 becomes 21:43:03 with +04, and 02:00:59 UTC at
// -330 becomes 20:30:59 on the day before with -22. At +345 the shift crosses the year: 20:15 on
// 31 December becomes 02:00 on 1 January, with +23.
INSTANTIATE_TEST_SUITE_P(
    Zones, SimTimestampEncoding,
    testing::Values(
        TimestampCase{"PlusOneHour", {Utc(2026, 12, 13, 20, 43, 3), 60}, "62213112343040", "26/12/13,21:43:03+04"},
        TimestampCase{"Utc", {Utc(2026, 12, 13, 20, 43, 3), 0}, "62213102343000", "26/12/13,20:43:03+00"},
        TimestampCase{"MinusFiveThirty", {Utc(2026, 12, 13, 2, 0, 59), -330}, "6221210203952A", "26/12/12,20:30:59-22"},
        TimestampCase{"PlusFiveFortyFiveOverMidnight", {Utc(2026, 12, 31, 20, 15, 0), 345}, "72101020000032",
                      "27/01/01,02:00:00+23"}));

// An SMS-DELIVER part, its expected PDU in upper-case hex including the service-centre field, and
// the TPDU length the encoder reports alongside it.
struct DeliverCase {
    const char *name;
    SimDeliverPart part;
    const char *hex;
    int tpduLength;
};

void PrintTo(const DeliverCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

// Every part made here shares the same centre and sending time, at a zone of 120 minutes. The
// cases therefore differ only in sender, text and alphabet.
SimDeliverPart Part(const char *sender, const QString &text, SimAlphabet alphabet = SimAlphabet::Gsm7)
{
    SimDeliverPart part;
    part.serviceCentre = QStringLiteral("+27381000015");
    part.sender = QString::fromUtf8(sender);
    part.sentAt = {Utc(1999, 3, 29, 13, 16, 59), 120};
    part.alphabet = alphabet;
    part.text = text;
    return part;
}

// Takes the part by value and returns it with the concatenation fields set; `sixteen` chooses the
// 16-bit reference.
SimDeliverPart Concat(SimDeliverPart part, int reference, bool sixteen, int total, int sequence)
{
    part.concatReference = reference;
    part.concat16Bit = sixteen;
    part.concatTotal = total;
    part.concatSequence = sequence;
    return part;
}

// Sets the 8-bit payload and the message class, and leaves the text as Part set it.
SimDeliverPart EightBit(SimDeliverPart part, const QByteArray &data, int messageClass)
{
    part.data = data;
    part.messageClass = messageClass;
    return part;
}

class SimDeliverEncoding : public testing::TestWithParam<DeliverCase> {};

TEST_P(SimDeliverEncoding, WritesTheOctetsOfTheFormat)
{
    // The length starts at -1, so a call that never sets it fails the check.
    int length = -1;
    EXPECT_EQ(EncodeDeliverPdu(GetParam().part, &length), QByteArray(GetParam().hex));
    EXPECT_EQ(length, GetParam().tpduLength);
}

// The TPDU length leaves out the service-centre field. In the Gsm7 case, 72 hex digits are 36
// octets, and taking away the 8-octet centre gives 28. In NoServiceCentre, 18 octets less the
// single empty-centre octet give 17.
INSTANTIATE_TEST_SUITE_P(
    Parts, SimDeliverEncoding,
    testing::Values(
        // The classic "hellohello" delivery, with an international sender.
        DeliverCase{"Gsm7", Part("+27838890001", "hellohello"),
                    "07917283010010F5040B917238880900F10000993092516195800AE8329BFD4697D9EC37", 28},
        // An extension character takes ESC and its septet: "€" is 1B 65.
        DeliverCase{"Gsm7Extension", Part("0123", QStringLiteral("\u20AC")),
                    "07917283010010F50404811032000099309251619580029B32", 17},
        // A national number; no service centre.
        DeliverCase{"NoServiceCentre", [] { auto p = Part("12345", "A"); p.serviceCentre.clear(); return p; }(),
                    "000405812143F50000993092516195800141", 17},
        // An alphanumeric sender: 7-bit packed, its length in semi-octets.
        DeliverCase{"AlphanumericSender", Part("Velmo", "A"),
                    "07917283010010F50409D0D632BBFD060000993092516195800141", 19},
        // UCS2, the emoji as a surrogate pair.
        DeliverCase{"Ucs2Emoji", Part("+1", QStringLiteral("\u00E9\U0001F600"), SimAlphabet::Ucs2),
                    "07917283010010F5040191F1000899309251619580" "06" "00E9D83DDE00", 20},
        // 8-bit data with a message class.
        DeliverCase{"EightBitClass1", EightBit(Part("+1", {}, SimAlphabet::EightBit), QByteArray("\x00\xFF\x10", 3), 1),
                    "07917283010010F5040191F1001599309251619580" "03" "00FF10", 17},
        // 8-bit reference: header 05 00 03 ref total seq, then one fill bit to the septet boundary.
        DeliverCase{"Gsm7Concat8", Concat(Part("+1", "Hi"), 0x2A, false, 2, 1),
                    "07917283010010F5440191F1000099309251619580" "09" "0500032A0201" "9069", 22},
        // 16-bit reference: header 06 08 04 ref ref total seq; no fill bit needed.
        DeliverCase{"Ucs2Concat16", Concat(Part("+1", "A", SimAlphabet::Ucs2), 0x1234, true, 3, 3),
                    "07917283010010F5440191F1000899309251619580" "09" "060804123403030041", 23}));

TEST(SimStatusReportEncoding, WritesReferenceRecipientTimesAndStatus)
{
    SimStatusReport report;
    report.serviceCentre = QStringLiteral("+447785016005");
    report.reference = 0x2A;
    report.recipient = QStringLiteral("+447700900123");
    report.submittedAt = {Utc(2026, 12, 13, 20, 43, 3), 60};
    report.dischargedAt = {Utc(2026, 12, 13, 20, 43, 8), 60};
    // The status goes into the last octet unchanged, which is the 41 at the end of the expected
    // PDU.
    report.status = 0x41;
    int length = -1;
    EXPECT_EQ(EncodeStatusReportPdu(report, &length),
              QByteArray("0791447758100650" "06" "2A" "0C91447700091032" "62213112343040" "62213112348040" "41"));
    // After the 8-octet centre field the report has 1 + 1 + 8 + 7 + 7 + 1 = 25 octets: first
    // octet, reference, recipient, two timestamps, and status.
    EXPECT_EQ(length, 25);
}

// The parts a received message arrives in.
struct SplitCase {
    const char *name;
    QString line;
    std::vector<int> weights;   // per part as it arrives: septets, UTF-16 units or octets
    std::vector<int> sequences; // concatenation sequence numbers as they arrive; empty: one part
    // Checked only on parts that carry a concatenation reference; in the single-part cases it
    // stays 0.
    int total = 0;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

// Each part is measured in the unit it is cut by: septets for GSM 7-bit, where extensions count
// two, UTF-16 units for UCS2, and octets for 8-bit data. The final return is reached only for a
// value outside the three alphabets.
int WeightOf(const SimDeliverPart &part)
{
    switch (part.alphabet) {
    case SimAlphabet::Gsm7:
        return velmo::sim::GsmSeptetLength(part.text);
    case SimAlphabet::Ucs2:
        return int(part.text.size());
    case SimAlphabet::EightBit:
        return int(part.data.size());
    }
    return -1;
}

class SimIncomingSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(SimIncomingSplit, CutsWhereAPartIsFull)
{
    SimIncomingMessage message;
    QString error;
    ASSERT_TRUE(ParseIncomingLine(GetParam().line, message, &error)) << error.toStdString();
    std::vector<SimDeliverPart> parts;
    ASSERT_TRUE(SplitIncoming(message, 7, {}, {}, parts, &error)) << error.toStdString();
    std::vector<int> weights;
    std::vector<int> sequences;
    QString joined;
    // Records each part's weight and, for concatenated parts, its sequence number, in the order
    // the parts come out.
    for (const SimDeliverPart &part : parts) {
        weights.push_back(WeightOf(part));
        if (part.concatReference >= 0) {
            sequences.push_back(part.concatSequence);
            EXPECT_EQ(part.concatTotal, GetParam().total);
        }
        // Never a lone half of a surrogate pair at a cut.
        if (!part.text.isEmpty()) {
            EXPECT_FALSE(part.text.back().isHighSurrogate());
            EXPECT_FALSE(part.text.front().isLowSurrogate());
        }
    }
    EXPECT_EQ(weights, GetParam().weights);
    EXPECT_EQ(sequences, GetParam().sequences);
}

QString Repeat(const QString &piece, int times)
{
    return piece.repeated(times);
}

// One part holds 160 septets, 70 UTF-16 units or 140 octets. Once cut, each part loses room to the
// header: a 6-octet header with an 8-bit reference leaves 153, 67 or 134, and a 7-octet one with a
// 16-bit reference leaves 152 or 133. So 161 septets split into 153 + 8, and "AB" × 141 (141
// octets) into 134 + 7. A forced 10 characters over 3 parts split 4, 3, 3. order lists which
// sequence numbers go out and in what order: a number left out is not sent, but the total stays 3.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SimIncomingSplit,
    testing::Values(
        SplitCase{"Gsm7OnePart", "+1|" + Repeat("a", 160), {160}, {}},
        SplitCase{"Gsm7TwoParts", "+1|" + Repeat("a", 161), {153, 8}, {1, 2}, 2},
        SplitCase{"Gsm7TwoParts16", "+1|" + Repeat("a", 161) + "|ref16", {152, 9}, {1, 2}, 2},
        // The euro's escape is not cut from its septet.
        SplitCase{"EscapeNotCut", "+1|" + Repeat("a", 152) + QStringLiteral("\u20AC") + Repeat("b", 10), {152, 12},
                  {1, 2}, 2},
        SplitCase{"Ucs2OnePart", "+1|" + Repeat(QStringLiteral("\u044F"), 70), {70}, {}},
        SplitCase{"Ucs2TwoParts", "+1|" + Repeat(QStringLiteral("\u044F"), 71), {67, 4}, {1, 2}, 2},
        // The emoji would straddle units 67 and 68: it goes to the second part.
        SplitCase{"SurrogatesNotCut", "+1|" + Repeat(QStringLiteral("\u044F"), 66) + QStringLiteral("\U0001F600")
                                          + Repeat(QStringLiteral("\u044F"), 10),
                  {66, 12}, {1, 2}, 2},
        SplitCase{"EightBitTwoParts", "+1|" + Repeat("AB", 141) + "|8bit", {134, 7}, {1, 2}, 2},
        SplitCase{"EightBitTwoParts16", "+1|" + Repeat("AB", 141) + "|8bit ref16", {133, 8}, {1, 2}, 2},
        SplitCase{"ForcedParts", "+1|abcdefghij|parts=3", {4, 3, 3}, {1, 2, 3}, 3},
        SplitCase{"Reversed", "+1|abcdefghi|parts=3 order=reverse", {3, 3, 3}, {3, 2, 1}, 3},
        SplitCase{"OutOfOrder", "+1|abcdefghi|parts=3 order=2,3,1", {3, 3, 3}, {2, 3, 1}, 3},
        SplitCase{"PartLeftOut", "+1|abcdefghi|parts=3 order=3,1", {3, 3}, {3, 1}, 3}));

// A message line and whether ParseIncomingLine has to accept it.
struct LineCase {
    const char *name;
    QString line;
    bool ok;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimIncomingLine : public testing::TestWithParam<LineCase> {};

TEST_P(SimIncomingLine, IsReadOrRefused)
{
    SimIncomingMessage message;
    QString error;
    EXPECT_EQ(ParseIncomingLine(GetParam().line, message, &error), GetParam().ok) << error.toStdString();
    // A refused line must come with a reason.
    if (!GetParam().ok) {
        EXPECT_FALSE(error.isEmpty());
    }
}

// A line holds the sender, the text and then flags separated by spaces, with | between the fields
// and \| for a literal bar; a fourth field is refused. ref=256 is refused without ref16, as it
// does not fit an 8-bit reference. 8bit text must be hex with an even number of digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, SimIncomingLine,
    testing::Values(LineCase{"Plain", "+447700900123|Hello", true},
                    LineCase{"AllFlags", "Velmo|Hi|ucs2 class=0 ref=300 ref16 parts=2 order=2,1 gap=5 "
                                         "time=2026-12-13T21:00:00-05:30",
                             true},
                    LineCase{"EscapedPipe", "+1|a\\|b", true},
                    LineCase{"NoText", "+1", false},
                    LineCase{"NoSender", "|Hi", false},
                    LineCase{"SenderNameTooLong", "VelmoMobileUK|Hi", false},
                    LineCase{"SenderTooManyDigits", "+123456789012345678901|Hi", false},
                    LineCase{"SenderNameNotGsm", QStringLiteral("\u0416uk|Hi"), false},
                    LineCase{"TooManyFields", "+1|a|ucs2|x", false},
                    LineCase{"UnknownFlag", "+1|a|loud", false},
                    LineCase{"FlagWithoutValue", "+1|a|class", false},
                    LineCase{"BareFlagWithValue", "+1|a|ucs2=1", false},
                    LineCase{"BigRefNeeds16", "+1|a|ref=256", false},
                    LineCase{"OrderRepeats", "+1|a|order=1,1", false},
                    LineCase{"TimeWithoutZone", "+1|a|time=2026-12-13T21:00:00", false},
                    LineCase{"ZoneNotQuarter", "+1|a|time=2026-12-13T21:00:00+01:10", false},
                    LineCase{"EightBitNotHex", "+1|xyz|8bit", false},
                    LineCase{"EightBitOdd", "+1|ABC|8bit", false}));

TEST(SimIncomingLineFields, AreTakenAsWritten)
{
    SimIncomingMessage message;
    ASSERT_TRUE(ParseIncomingLine("Velmo|a\\nb\\|c\\\\|8bit", message) == false); // the text is not hex
    ASSERT_TRUE(ParseIncomingLine("Velmo|a\\nb\\|c\\\\|class=2 time=2026-12-13T21:00:00-05:30", message));
    EXPECT_EQ(message.sender, "Velmo");
    EXPECT_EQ(message.text, "a\nb|c\\");
    EXPECT_EQ(message.messageClass, 2);
    ASSERT_TRUE(message.sentAt.has_value());
    EXPECT_EQ(message.sentAt->zoneMinutes, -330);
    EXPECT_EQ(message.sentAt->utc, Utc(2026, 12, 14, 2, 30, 0));
}

TEST(SimIncomingSplitErrors, SaySo)
{
    std::vector<SimDeliverPart> parts;
    QString error;
    SimIncomingMessage message;
    message.sender = "+1";
    message.text = "abc";
    // Asking for more parts than the text has characters is refused: 4 parts for "abc".
    message.parts = 4;
    EXPECT_FALSE(SplitIncoming(message, 1, {}, {}, parts, &error));
    EXPECT_FALSE(error.isEmpty());
    message.parts = 3;
    // An order that names part 4 of 3 is refused.
    message.order = {4};
    EXPECT_FALSE(SplitIncoming(message, 1, {}, {}, parts, &error));
    // A text the GSM alphabet lacks goes as UCS2.
    message.order.clear();
    // Clearing order and setting parts to 0 leave the split to the splitter; a single character
    // needs only one part.
    message.parts = 0;
    message.text = QStringLiteral("\u0416");
    ASSERT_TRUE(SplitIncoming(message, 1, {}, {}, parts, &error));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].alphabet, SimAlphabet::Ucs2);
}

} // namespace
