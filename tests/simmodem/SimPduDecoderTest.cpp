// Reading SMS-SUBMIT PDUs: hand-made PDUs (the standard's "hellohello"
// among them) through every field the modem records, and malformed ones.

#include "SimGsmAlphabet.h"
#include "SimPduDecoder.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

using velmo::sim::DecodeSubmitPdu;
using velmo::sim::SimSubmission;

namespace {

// One SMS-SUBMIT PDU in hex, with every field the decoder should read from it. The defaults
// describe a plain PDU: no service centre, dcs 0, validity 0xAA, neither flash nor UCS2, and
// reference -1, meaning the PDU has no concatenation header.
struct DecodeCase {
    const char *label;
    const char *hex;
    int length; // AT+CMGS=<length>
    const char *destination;
    const char *serviceCentre = "";
    int dcs = 0;
    int validity = 0xAA;
    bool flash = false;
    bool unicode = false;
    int reference = -1;
    int total = 0;
    int index = 0;
    const char *text = "";
};

// gtest prints a parameter through PrintTo, so a failing case is named by its label instead of by
// its raw bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.label, os);
}

class SimPduDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(SimPduDecode, ReadsEveryField)
{
    const DecodeCase &c = GetParam();
    SimSubmission s;
    QString why;
    // `why` carries the decoder's reason and is shown if decoding fails.
    ASSERT_TRUE(DecodeSubmitPdu(c.hex, c.length, s, &why)) << why.toStdString();
    EXPECT_EQ(s.mode, "pdu");
    EXPECT_EQ(s.destination, QString::fromUtf8(c.destination));
    EXPECT_EQ(s.serviceCentre, QString::fromUtf8(c.serviceCentre));
    EXPECT_EQ(s.dcs, c.dcs);
    EXPECT_EQ(s.validity, c.validity);
    EXPECT_EQ(s.flash, c.flash);
    EXPECT_EQ(s.unicode, c.unicode);
    EXPECT_EQ(s.concatReference, c.reference);
    EXPECT_EQ(s.concatTotal, c.total);
    EXPECT_EQ(s.concatIndex, c.index);
    EXPECT_EQ(s.text, QString::fromUtf8(c.text));
    // raw keeps the hex exactly as given, which is why the lower-case case compares in lower case.
    EXPECT_EQ(s.raw, c.hex);
    EXPECT_EQ(s.tpduLength, c.length);
}

// Each length counts the octets after the service-centre field. HelloHello's 48 hex digits are 24
// octets; taking away the one-octet empty centre field gives 23. In ServiceCentreAndAccents, 32
// octets less an 8-octet centre field give 24.
INSTANTIATE_TEST_SUITE_P(
    Pdus, SimPduDecode,
    testing::Values(
        // The standard's worked example.
        DecodeCase{.label = "HelloHello", .hex = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", .length = 23,
                   .destination = "+46708251358", .text = "hellohello"},
        DecodeCase{.label = "LowerCaseHex", .hex = "0011000b916407281553f80000aa0cc8f71d14969741f977fd07", .length = 25,
                   .destination = "+46708251358", .text = "How are you?"},
        DecodeCase{.label = "ServiceCentreAndAccents", .hex = "079144775810065011070C914477000910320000AA0BC83408000AD440E0EE0F",
                   .length = 24, .destination = "+447700900123", .serviceCentre = "+447785016005",
                   .text = "Hi @ £5 ¿Ñ?"},
        DecodeCase{.label = "Ucs2", .hex = "0011000B919761214365F70008A71A041F04400438043204350442002C0020005A006F00EB002020AC",
                   .length = 40, .destination = "+79161234567", .dcs = 8, .validity = 0xA7, .unicode = true,
                   .text = "Привет, Zoë €"},
        // 8-bit reference; the text starts after one fill bit.
        DecodeCase{.label = "Concat8BitRefPart1", .hex = "0051000C914477000910320000AA17050003CC0201A061391DF47697416F33887E7F8300",
                   .length = 35, .destination = "+447700900123", .reference = 0xCC, .total = 2, .index = 1,
                   .text = "Part one of two "},
        DecodeCase{.label = "Concat16BitRefUcs2", .hex = "0051000C914477000910320008AA110608041234030203A903BC03AD03B303B1",
                   .length = 31, .destination = "+447700900123", .dcs = 8, .unicode = true, .reference = 0x1234,
                   .total = 3, .index = 2, .text = "Ωμέγα"},
        // Other header elements are skipped.
        DecodeCase{.label = "OtherHeaderElement", .hex = "0051000C914477000910320000AA0C082401010003090303000F",
                   .length = 25, .destination = "+447700900123", .reference = 9, .total = 3, .index = 3,
                   .text = "x"},
        // Extension table through ESC; no validity period; a national number.
        DecodeCase{.label = "EscapesNoValidity", .hex = "0001000B817007900021F30000141BD486B7296F7C9BD406B8E96D289B17080F",
                   .length = 31, .destination = "07700900123", .validity = -1, .text = "{[€]}|~^\\ x"},
        DecodeCase{.label = "FlashGsm", .hex = "0011000C914477000910320010AA064676788E0E01", .length = 20,
                   .destination = "+447700900123", .dcs = 0x10, .flash = true, .text = "Flash!"},
        DecodeCase{.label = "FlashUcs2", .hex = "0011000C914477000910320018AA0400C420AC", .length = 18,
                   .destination = "+447700900123", .dcs = 0x18, .flash = true, .unicode = true, .text = "Ä€"},
        DecodeCase{.label = "ClassGroupF0", .hex = "0011000C9144770009103200F0AA064376783E8701", .length = 20,
                   .destination = "+447700900123", .dcs = 0xF0, .flash = true, .text = "Class0"},
        DecodeCase{.label = "EightBit", .hex = "0011000C914477000910320004AA04414243FF", .length = 18,
                   .destination = "+447700900123", .dcs = 4, .text = "ABC\u00FF"},
        // Absolute validity: seven octets, no relative value.
        DecodeCase{.label = "AbsoluteValidity", .hex = "0019000C914477000910320000213022114045210361F11C", .length = 23,
                   .destination = "+447700900123", .validity = -1, .text = "abs"}));

// A PDU the decoder must refuse, together with a fragment of the reason it has to give.
struct MalformedCase {
    const char *label;
    const char *hex;
    int length;
    const char *reason; // part of the reason given
};

void PrintTo(const MalformedCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.label, os);
}

class SimPduMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(SimPduMalformed, IsRefusedWithAReason)
{
    SimSubmission s;
    QString why;
    // Decoding must fail and `why` must contain the expected fragment; `s` is not checked
    // afterwards.
    EXPECT_FALSE(DecodeSubmitPdu(GetParam().hex, GetParam().length, s, &why));
    EXPECT_TRUE(why.contains(GetParam().reason)) << why.toStdString();
}

// The two length cases feed the valid 23-octet PDU with 22 and 24, and the reason has to name the
// length that was given. ServiceCentreCut holds only part of a centre field, so its length of 0 is
// never reached.
INSTANTIATE_TEST_SUITE_P(
    Pdus, SimPduMalformed,
    testing::Values(MalformedCase{"Empty", "", 0, "hex"},
                    MalformedCase{"OddHex", "0011000B916407281553F80000AA0AE8329BFD4697D9EC3", 23, "hex"},
                    MalformedCase{"NotHex", "0011000B916407281553F80000AA0AE8329BFD4697D9EC3G", 23, "hex"},
                    MalformedCase{"LengthTooShort", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 22, "length 22 given"},
                    MalformedCase{"LengthTooLong", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 24, "length 24 given"},
                    MalformedCase{"UdlTooLarge", "0011000B916407281553F80000AA0BE8329BFD4697D9EC37", 23, "user data length 11"},
                    MalformedCase{"UdlTooSmall", "0011000B916407281553F80000AA09E8329BFD4697D9EC37", 23, "user data length 9"},
                    MalformedCase{"Ucs2OddOctets", "0011000C914477000910320008AA0300C420", 17, "odd"},
                    MalformedCase{"NotSubmit", "0010000B916407281553F80000AA0AE8329BFD4697D9EC37", 23, "SMS-SUBMIT"},
                    MalformedCase{"FillerInsideNumber", "0011000B9164F7281553F80000AA0AE8329BFD4697D9EC37", 23, "bad digit"},
                    MalformedCase{"OddNumberWithoutFiller", "0011000B916407281553080000AA0AE8329BFD4697D9EC37", 23, "bad digit"},
                    MalformedCase{"CutInAddress", "0011000B91640728", 7, "destination address cut short"},
                    MalformedCase{"ServiceCentreCut", "0791447758", 0, "service centre"},
                    MalformedCase{"HeaderPastData", "0051000C914477000910320004AA03060003", 17, "header longer"},
                    MalformedCase{"HeaderElementPastHeader", "0051000C914477000910320004AA0403000500", 18, "element runs past"},
                    MalformedCase{"ConcatWrongLength", "0051000C914477000910320004AA050400020101", 19, "concatenation element"}));

TEST(SimGsmAlphabet, UnpacksFromAnyBitAndCountsExtensionsTwice)
{
    QByteArray septets;
    // "hellohello" shifted by one fill bit.
    const QByteArray shifted = QByteArray::fromHex("D06536FB8D2EB3D96F");
    // UnpackSeptets starts at the given bit offset. Nine octets are 72 bits; one is a fill bit,
    // which leaves room for 10 septets (70 bits) but not for 13 (91 bits).
    ASSERT_TRUE(velmo::sim::UnpackSeptets(shifted, 1, 10, septets));
    EXPECT_EQ(velmo::sim::GsmSeptetsToText(septets), "hellohello");
    EXPECT_FALSE(velmo::sim::UnpackSeptets(shifted, 1, 13, septets)) << "more septets than the octets hold";

    bool representable = false;
    // An extension character counts twice, for ESC and its code: "a€{" is 1 + 2 + 2 = 5 septets.
    EXPECT_EQ(velmo::sim::GsmSeptetLength(QString::fromUtf8("a€{"), &representable), 5);
    EXPECT_TRUE(representable);
    // A character outside the alphabet still counts as one, but it clears `representable`.
    EXPECT_EQ(velmo::sim::GsmSeptetLength(QString::fromUtf8("Жx"), &representable), 2);
    EXPECT_FALSE(representable);
    // An escape before a code the extension table lacks reads as the plain character.
    EXPECT_EQ(velmo::sim::GsmSeptetsToText(QByteArray("\x1B\x41", 2)), "A");
}

} // namespace
