// SMS-SUBMIT encoding. Outputs are taken apart by a small decoder written here
// from the PDU layout, so the checks do not lean on the encoder's own helpers.

#include "modem/PduEncoder.h"

#include <gtest/gtest.h>

#include <QString>

#include <set>
#include <thread>
#include <vector>

using namespace velmo::modem;

namespace {

// Converts to std::string so that expectations can compare against plain C string literals.
std::string S(const QString &text)
{
    return text.toStdString();
}

// Reads each pair of hex digits as one octet. A trailing odd digit is dropped, and a pair that is
// not hex becomes 0.
std::vector<quint8> OctetsOf(QStringView hex)
{
    std::vector<quint8> octets;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        octets.push_back(quint8(hex.mid(i, 2).toUInt(nullptr, 16)));
    return octets;
}

// Septets out of a packed bit stream, least significant bit first.
std::vector<quint8> Unpack(QStringView hex, size_t count)
{
    const std::vector<quint8> octets = OctetsOf(hex);
    std::vector<quint8> septets;
    for (size_t n = 0; n < count; ++n) {
        unsigned value = 0;
        for (int bit = 0; bit < 7; ++bit) {
            // Septet n occupies bits 7n to 7n+6 of the stream, so it can span two octets. Septet
            // 1, for example, starts at bit 7 of octet 0 and ends at bit 5 of octet 1.
            const size_t at = n * 7 + size_t(bit);
            // Bits past the last octet read as zero, so asking for more septets than the data
            // holds gives trailing zero septets rather than a read out of range.
            if (at / 8 < octets.size() && (octets[at / 8] >> (at % 8)) & 1)
                value |= 1u << bit;
        }
        septets.push_back(quint8(value));
    }
    return septets;
}

// Gives the expected septets for characters whose septet equals their code, as holds for the
// letters and digits that Alphanumeric uses.
std::vector<quint8> Ascii(const QString &text)
{
    std::vector<quint8> codes;
    for (QChar c : text)
        codes.push_back(quint8(c.unicode()));
    return codes;
}

// Each four digits become one UTF-16 unit. Surrogate halves therefore come back separately, and a
// pair split across parts rejoins when the slices are concatenated. A trailing group of fewer than
// four digits is dropped.
QString FromUcs2Hex(QStringView hex)
{
    QString text;
    for (qsizetype i = 0; i + 3 < hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    return text;
}

// The fields of one SMS-SUBMIT as Decode finds them; -1 marks a field that was never read.
struct DecodedPdu {
    QString centre;      // the whole service-centre field
    int firstOctet = -1;
    int messageReference = -1;
    QString destination; // the whole destination field
    int protocol = -1;
    int coding = -1;
    int validity = -1;
    int userDataLength = -1;
    QString header;      // user data header with its length octet, when flagged
    QString userData;    // after the header
    // The octets from the first octet to the end: the count the encoder must report as tpduLength.
    int tpduOctets = 0;
};

// Walks the layout at fixed offsets and checks nothing. It assumes a one-octet validity field and
// reads a user data header only when bit 0x40 of the first octet is set. Everything after that is
// taken as user data.
DecodedPdu Decode(const QString &hex)
{
    DecodedPdu pdu;
    auto octet = [&](qsizetype at) { return int(hex.mid(at, 2).toUInt(nullptr, 16)); };
    qsizetype at = 0;
    const int centreOctets = octet(at);
    // The centre length counts the octets after itself, so an empty centre is just 00 and a
    // seven-octet one spans 16 digits.
    pdu.centre = hex.mid(at, 2 + centreOctets * 2);
    at += pdu.centre.size();
    // Counted before any further field is skipped, so it covers everything after the centre.
    pdu.tpduOctets = int((hex.size() - at) / 2);
    pdu.firstOctet = octet(at);
    pdu.messageReference = octet(at + 2);
    at += 4;
    const int digits = octet(at);
    // The destination length counts digits, not octets. 10 digits take 5 octets, which with the
    // length and type octets gives 4 + 10 = 14 hex digits. 11 digits round up to 6 octets, giving
    // 4 + 12 = 16.
    pdu.destination = hex.mid(at, 4 + (digits + 1) / 2 * 2);
    at += pdu.destination.size();
    pdu.protocol = octet(at);
    pdu.coding = octet(at + 2);
    pdu.validity = octet(at + 4);
    pdu.userDataLength = octet(at + 6);
    // Skips the protocol, coding, validity and user data length fields, two digits each.
    at += 8;
    if (pdu.firstOctet & 0x40) {
        // The header keeps its own length octet, which counts the octets after it.
        pdu.header = hex.mid(at, 2 + octet(at) * 2);
        at += pdu.header.size();
    }
    pdu.userData = hex.mid(at);
    return pdu;
}

QString Repeat(const QString &unit, int count)
{
    return unit.repeated(count);
}

// Distinct neighbouring characters, so a slice that starts one septet off shows.
QString Alphanumeric(int length)
{
    // 62 characters. Longer texts wrap around with i modulo 62, so neighbouring characters always
    // differ.
    static const QString pool = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString text;
    for (int i = 0; i < length; ++i)
        text += pool[i % pool.size()];
    return text;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, D83D DE00

// Encodes parts 1 to total in order through one shared state, as a sender would. It checks each
// part's reported tpduLength against the octets actually present. An empty part is still decoded
// and returned, so the result always has total entries.
std::vector<DecodedPdu> EncodeAllParts(const QString &text, bool unicode, int total, quint32 reference = 1)
{
    std::vector<DecodedPdu> parts;
    CConcatEncoderState state;
    for (int index = 1; index <= total; ++index) {
        const PduResult part = EncodeSubmitPduPart(text, "+447700900123", "", unicode, false, total, index,
                                                   reference, state);
        EXPECT_FALSE(part.hex.isEmpty()) << "part " << index;
        DecodedPdu decoded = Decode(part.hex);
        EXPECT_EQ(decoded.tpduOctets, part.tpduLength) << "part " << index;
        parts.push_back(decoded);
    }
    return parts;
}

// --- addresses ---------------------------------------------------------------

struct AddressCase {
    const char *number;
    bool serviceCentre;
    const char *expected;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

// IsValidAddress must hold exactly when the encoded field is longer than 00. The empty number
// therefore encodes to 00 yet is not a valid address.
TEST_P(AddressTest, Encodes)
{
    const AddressCase &c = GetParam();
    EXPECT_EQ(S(EncodeAddress(QString::fromUtf8(c.number), c.serviceCentre)), c.expected);
    EXPECT_EQ(IsValidAddress(QString::fromUtf8(c.number)), std::string(c.expected).size() > 2);
}

// A destination length counts digits, while a centre length counts octets including the type. 11
// digits give 0B for a destination and 07 for a centre (six digit octets plus one); 5 digits give
// 05 and 04.
INSTANTIATE_TEST_SUITE_P(Fields, AddressTest, ::testing::Values(
    AddressCase{"+91981234567", false, "0B911989214365F7"},
    AddressCase{"+91981234567", true, "07911989214365F7"},
    AddressCase{"12345", false, "05812143F5"},
    AddressCase{"12345", true, "04812143F5"},          // national centre: type 129
    AddressCase{"+447700900123", false, "0C91447700091032"}, // even count: no padding
    AddressCase{"+447700900123", true, "0791447700091032"},
    AddressCase{"9876543210", false, "0A818967452301"},
    AddressCase{"", true, "00"},
    AddressCase{"", false, "00"},
    AddressCase{"+12345678901234567890", false, "149121436587092143658709"}, // the longest there is
    AddressCase{"12345678901234567890", true, "0B8121436587092143658709"},
    // Not an address: letters would go out as nibbles, more than 20 digits do
    // not fit the field, and a quote or Ctrl-Z would end a text-mode command.
    AddressCase{"12A4", false, ""},
    AddressCase{"+123456789012345678901", false, ""},
    AddressCase{"+", false, ""},
    AddressCase{"++12", false, ""},
    AddressCase{"12+3", false, ""},
    AddressCase{"1-2", false, ""},
    AddressCase{" 12", true, ""},
    AddressCase{"12\"", false, ""},
    AddressCase{"12\x1a", false, ""}));

// --- the GSM alphabet ----------------------------------------------------------

struct SeptetCase {
    const char *character; // UTF-8
    int septet;
};

class TableSeptetTest : public ::testing::TestWithParam<SeptetCase> {};

// Each listed character must map to exactly one septet and must not force Unicode.
TEST_P(TableSeptetTest, HasItsOwnSeptet)
{
    const QString character = QString::fromUtf8(GetParam().character);
    ASSERT_EQ(character.size(), 1);
    EXPECT_EQ(ToGsmSeptets(character), std::vector<quint8>{quint8(GetParam().septet)});
    EXPECT_FALSE(NeedsUnicode(character)) << GetParam().character;
}

INSTANTIATE_TEST_SUITE_P(Table, TableSeptetTest, ::testing::Values(
    SeptetCase{"@", 0}, SeptetCase{"£", 1}, SeptetCase{"$", 2}, SeptetCase{"¥", 3},
    SeptetCase{"è", 4}, SeptetCase{"é", 5}, SeptetCase{"ù", 6}, SeptetCase{"ì", 7},
    SeptetCase{"ò", 8}, SeptetCase{"Ç", 9}, SeptetCase{"Ø", 11}, SeptetCase{"ø", 12},
    SeptetCase{"Å", 14}, SeptetCase{"å", 15}, SeptetCase{"_", 17}, SeptetCase{"Æ", 28},
    SeptetCase{"æ", 29}, SeptetCase{"ß", 30}, SeptetCase{"É", 31}, SeptetCase{"¤", 36},
    SeptetCase{"¡", 64}, SeptetCase{"Ä", 91}, SeptetCase{"Ö", 92}, SeptetCase{"Ñ", 93},
    SeptetCase{"Ü", 94}, SeptetCase{"§", 95}, SeptetCase{"¿", 96}, SeptetCase{"ä", 123},
    SeptetCase{"ö", 124}, SeptetCase{"ñ", 125}, SeptetCase{"ü", 126}, SeptetCase{"à", 127},
    // The Greek capitals of the default alphabet.
    SeptetCase{"Δ", 16}, SeptetCase{"Φ", 18}, SeptetCase{"Γ", 19}, SeptetCase{"Λ", 20},
    SeptetCase{"Ω", 21}, SeptetCase{"Π", 22}, SeptetCase{"Ψ", 23}, SeptetCase{"Σ", 24},
    SeptetCase{"Θ", 25}, SeptetCase{"Ξ", 26}));

// ASCII characters whose septet is their code.
INSTANTIATE_TEST_SUITE_P(SameAsAscii, TableSeptetTest, ::testing::Values(
    SeptetCase{"A", 65}, SeptetCase{"z", 122}, SeptetCase{"0", 48}, SeptetCase{" ", 32},
    SeptetCase{"\n", 10}, SeptetCase{"\r", 13}, SeptetCase{"#", 35}));

class EscapedSeptetTest : public ::testing::TestWithParam<SeptetCase> {};

// An extension character is escape 27 followed by its code, and in a PDU it counts as two septets.
// An a followed by the character therefore gives a user data length of 3.
TEST_P(EscapedSeptetTest, TakesTheEscapeAndCountsTwo)
{
    const QString character = QString::fromUtf8(GetParam().character);
    EXPECT_EQ(ToGsmSeptets(character), (std::vector<quint8>{27, quint8(GetParam().septet)}));
    EXPECT_FALSE(NeedsUnicode(character));

    const DecodedPdu pdu = Decode(EncodeSubmitPdu("a" + character, "12345", "", false, false).hex);
    EXPECT_EQ(pdu.userDataLength, 3);
    EXPECT_EQ(Unpack(pdu.userData, 3), (std::vector<quint8>{97, 27, quint8(GetParam().septet)}));
}

INSTANTIATE_TEST_SUITE_P(Extension, EscapedSeptetTest, ::testing::Values(
    SeptetCase{"^", 20}, SeptetCase{"{", 40}, SeptetCase{"}", 41}, SeptetCase{"\\", 47},
    SeptetCase{"[", 60}, SeptetCase{"~", 61}, SeptetCase{"]", 62}, SeptetCase{"|", 64},
    SeptetCase{"€", 101}, SeptetCase{"\f", 10}));

// The encoder emits 96, which the table above gives to ¿, so a backtick only arrives intact when
// it is sent as Unicode.
TEST(GsmSeptets, BacktickIsSentAsItsCodeButNeedsUnicode)
{
    EXPECT_EQ(ToGsmSeptets("`"), std::vector<quint8>{96});
    EXPECT_TRUE(NeedsUnicode("`"));
}

// é has a septet of its own, so the user data length is 1, not 2.
TEST(GsmSeptets, AccentedLetterCountsOne)
{
    const DecodedPdu pdu = Decode(EncodeSubmitPdu(QString::fromUtf8("é"), "12345", "", false, false).hex);
    EXPECT_EQ(pdu.userDataLength, 1);
}

// --- packing -------------------------------------------------------------------

TEST(PackSeptets, KnownStrings)
{
    // The flag reports whether the last octet holds a single data bit. hello is 35 bits, leaving 3
    // in its last octet, so the flag is cleared even though it started true.
    bool flag = true;
    EXPECT_EQ(S(PackSeptets(ToGsmSeptets("hello"), &flag)), "E8329BFD06");
    EXPECT_FALSE(flag);
    EXPECT_EQ(S(PackSeptets(ToGsmSeptets("hellohello"))), "E8329BFD4697D9EC37");
    EXPECT_EQ(S(PackSeptets({})), "");
}

TEST(PackSeptets, SevenAndEightCharacters)
{
    // 7 and 8 characters both fill 7 octets. 49 bits leave one data bit in the last octet, which
    // sets the flag, while 56 bits fill it exactly.
    bool flag = false;
    const QString seven = PackSeptets(ToGsmSeptets("abcdefg"), &flag);
    EXPECT_EQ(seven.size(), 14);
    EXPECT_TRUE(flag);

    const QString eight = PackSeptets(ToGsmSeptets("abcdefgh"), &flag);
    EXPECT_EQ(eight.size(), 14);
    EXPECT_FALSE(flag);
    EXPECT_EQ(Unpack(eight, 8), Ascii("abcdefgh"));
}

TEST(PackSeptets, EveryLengthUnpacksAndFlagsOnlyOneBitTails)
{
    for (int length = 0; length <= 40; ++length) {
        const QString text = Alphanumeric(length);
        bool flag = false;
        const QString hex = PackSeptets(ToGsmSeptets(text), &flag);
        // The octet count is 7n/8 rounded up: 40 characters are 280 bits, 35 octets, 70 hex
        // digits.
        EXPECT_EQ(hex.size(), (length * 7 + 7) / 8 * 2) << length;
        // The hex must be upper case.
        EXPECT_EQ(hex, hex.toUpper()) << length;
        EXPECT_EQ(Unpack(hex, size_t(length)), Ascii(text)) << length;
        // The flag follows 7n mod 8 == 1, which is true for n = 7, 15 and 23.
        EXPECT_EQ(flag, length * 7 % 8 == 1) << length;
    }
}

TEST(PackSeptets, UsesOnlySevenBitsOfEachValue)
{
    // Bit 7 of an input value is dropped, so 0xFF packs the same as 0x7F.
    EXPECT_EQ(PackSeptets({0xFF}), PackSeptets({0x7F}));
}

// --- UCS2 ----------------------------------------------------------------------

TEST(Ucs2, FourDigitsPerUnitHighByteFirst)
{
    // A surrogate pair is written as its two units, and an empty string gives empty hex.
    EXPECT_EQ(S(ToUcs2Hex(QString::fromUtf8("Aé"))), "004100E9");
    EXPECT_EQ(S(ToUcs2Hex(kEmoji)), "D83DDE00");
    EXPECT_EQ(S(ToUcs2Hex(QString::fromUtf8("日"))), "65E5");
    EXPECT_EQ(S(ToUcs2Hex(u"")), "");
}

TEST(Ucs2, SingleMessageCountsTwoOctetsPerUnit)
{
    // For UCS-2 the user data length counts octets: two units give 4, and one emoji, also two
    // units, gives 4 too.
    DecodedPdu pdu = Decode(EncodeSubmitPdu(QString::fromUtf8("Aé"), "12345", "", true, false).hex);
    EXPECT_EQ(S(pdu.userData), "004100E9");
    EXPECT_EQ(pdu.userDataLength, 4);

    pdu = Decode(EncodeSubmitPdu(kEmoji, "12345", "", true, false).hex);
    EXPECT_EQ(pdu.userDataLength, 4);
}

// --- single messages -------------------------------------------------------------

TEST(SubmitPdu, HelloToANationalNumber)
{
    // The PDU is 19 octets in all; minus the one-octet empty centre field that gives the 18 of
    // tpduLength.
    const PduResult pdu = EncodeSubmitPdu("hello", "9876543210", "", false, false);
    EXPECT_EQ(S(pdu.hex), "0011000A81896745230100008F05E8329BFD06");
    EXPECT_EQ(pdu.tpduLength, 18);
}

// A single message has first octet 0x11, reference 0, protocol 0, relative validity 0x8F and no
// header.
TEST(SubmitPdu, FixedHeaderFields)
{
    const DecodedPdu pdu = Decode(EncodeSubmitPdu("hi", "+447700900123", "", false, false).hex);
    EXPECT_EQ(pdu.firstOctet, 0x11);
    EXPECT_EQ(pdu.messageReference, 0);
    EXPECT_EQ(pdu.protocol, 0);
    EXPECT_EQ(pdu.validity, 0x8F);
    EXPECT_TRUE(pdu.header.isEmpty());
}

struct CodingCase {
    bool unicode;
    bool flash;
    int coding;
};

class CodingSchemeTest : public ::testing::TestWithParam<CodingCase> {};

// Unicode adds 0x08 and flash adds 0x10 to the coding octet, alone or together, on both the
// single-message and the part path.
TEST_P(CodingSchemeTest, FollowsUnicodeAndFlash)
{
    const CodingCase &c = GetParam();
    EXPECT_EQ(Decode(EncodeSubmitPdu("hi", "12345", "", c.unicode, c.flash).hex).coding, c.coding);
    CConcatEncoderState state;
    const PduResult part = EncodeSubmitPduPart("hi", "12345", "", c.unicode, c.flash, 1, 1, 7, state);
    EXPECT_EQ(Decode(part.hex).coding, c.coding);
}

INSTANTIATE_TEST_SUITE_P(Schemes, CodingSchemeTest, ::testing::Values(
    CodingCase{false, false, 0x00}, CodingCase{true, false, 0x08},
    CodingCase{false, true, 0x10}, CodingCase{true, true, 0x18}));

// A centre replaces the leading 00 and leaves everything after it unchanged, and tpduLength
// excludes it either way. With a plus the type is 91; without one it is 81.
TEST(SubmitPdu, ServiceCentreLeadsAndIsNotCounted)
{
    const PduResult bare = EncodeSubmitPdu("hello", "9876543210", "", false, false);
    for (const char *centre : {"+91981234567", "91981234567"}) {
        const PduResult pdu = EncodeSubmitPdu("hello", "9876543210", centre, false, false);
        const QString field = EncodeAddress(centre, true);
        EXPECT_TRUE(pdu.hex.startsWith(field)) << centre;
        EXPECT_EQ(pdu.hex.mid(field.size()), bare.hex.mid(2)) << centre;
        EXPECT_EQ(pdu.tpduLength, bare.tpduLength) << centre;
    }
    EXPECT_TRUE(EncodeSubmitPdu("hello", "1", "+91981234567", false, false).hex.startsWith("0791"));
    EXPECT_TRUE(EncodeSubmitPdu("hello", "1", "91981234567", false, false).hex.startsWith("0781"));
}

// 160 septets pack into 140 octets. A 12-digit number gives 154 octets in all, and one more digit
// adds an octet to the destination field, giving 155.
TEST(SubmitPdu, FullGsmTextFitsOnlyUpToTwelveDigits)
{
    const QString text = Alphanumeric(160);
    const PduResult twelve = EncodeSubmitPdu(text, "+447700900123", "", false, false);
    EXPECT_EQ(twelve.tpduLength, 154);
    EXPECT_EQ(Decode(twelve.hex).userDataLength, 160);
    EXPECT_EQ(Unpack(Decode(twelve.hex).userData, 160), Ascii(text));
    EXPECT_EQ(EncodeSubmitPdu(text, "+4477009001234", "", false, false).tpduLength, 155);
}

TEST(SubmitPdu, EmptyTextStillMakesAMessage)
{
    // Empty text still gives a complete PDU with a user data length of 0, 11 octets after the
    // centre.
    const PduResult pdu = EncodeSubmitPdu("", "12345", "", false, false);
    EXPECT_EQ(S(pdu.hex), "00110005812143F500008F00");
    EXPECT_EQ(pdu.tpduLength, 11);
}

// --- concatenated GSM ------------------------------------------------------------

TEST(GsmParts, ThreeHundredCharactersInTwoParts)
{
    const QString text = Alphanumeric(300);
    const std::vector<DecodedPdu> parts = EncodeAllParts(text, false, 2, 0x1234);
    ASSERT_EQ(parts.size(), 2u);

    // 0x51 is the single-message 0x11 with the header flag 0x40 added.
    EXPECT_EQ(parts[0].firstOctet, 0x51);
    EXPECT_EQ(S(parts[0].header), "06080412340201");
    EXPECT_EQ(parts[0].userDataLength, 160);
    EXPECT_EQ(parts[0].userData.size(), 266);
    EXPECT_EQ(Unpack(parts[0].userData, 152), Ascii(text.left(152)));

    EXPECT_EQ(S(parts[1].header), "06080412340202");
    EXPECT_EQ(parts[1].userDataLength, 8 + 148);
    EXPECT_EQ(Unpack(parts[1].userData, 148), Ascii(text.mid(152)));
}

// 151 septets end in an octet holding one data bit: counting octets * 8 / 7
// would announce a trailing "@" that is not in the text.
TEST(GsmParts, OneDataBitTailIsNotCountedAsASeptet)
{
    const QString text = Alphanumeric(152 + 151);
    const std::vector<DecodedPdu> parts = EncodeAllParts(text, false, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].userDataLength, 160);
    EXPECT_EQ(parts[1].userData.size(), 266);
    // 8 + 151 septets are 1113 bits, or 140 octets whose last holds a single bit. Computing 140 ×
    // 8 / 7 would claim 160 septets.
    EXPECT_EQ(parts[1].userDataLength, 8 + 151);
    EXPECT_EQ(Unpack(parts[1].userData, 151), Ascii(text.mid(152)));
}

// A part past the end of the text would carry only its header: charged, and
// some phones wait for the text it never brings. The encoder gives nothing.
TEST(ConcatParts, APartPastTheTextGivesNothing)
{
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "UCS2" : "GSM");
        // 151 GSM characters fit in part 1's 152, so part 2 comes back empty. 130 UCS-2 units
        // split 66 + 64, so only part 3 is empty. ConcatPartsNeeded agrees, giving 1 and 2 rather
        // than the 3 passed in.
        const QString text = Alphanumeric(unicode ? 130 : 151);
        CConcatEncoderState state;
        const PduResult first = EncodeSubmitPduPart(text, "1", "", unicode, false, 3, 1, 1, state);
        ASSERT_FALSE(first.hex.isEmpty());
        EXPECT_EQ(Decode(first.hex).userDataLength, unicode ? 66 * 2 + 7 : 8 + 151);
        const bool secondHasText = unicode;
        EXPECT_EQ(EncodeSubmitPduPart(text, "1", "", unicode, false, 3, 2, 1, state).hex.isEmpty(), !secondHasText);
        if (secondHasText) {
            EXPECT_TRUE(EncodeSubmitPduPart(text, "1", "", unicode, false, 3, 3, 1, state).hex.isEmpty());
        }
        EXPECT_EQ(ConcatPartsNeeded(text, unicode), unicode ? 2 : 1);
    }
}

TEST(GsmParts, EscapesAreSlicedBySeptetNotCharacter)
{
    // 150 characters, 300 septets: "[" is two septets each.
    const QString text = Repeat("[", 150);
    // Part 1 takes 152 septets (76 whole escape pairs) and part 2 the remaining 148. The joined
    // septets must equal those of the whole text.
    const std::vector<DecodedPdu> parts = EncodeAllParts(text, false, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].userDataLength, 160);
    EXPECT_EQ(parts[1].userDataLength, 8 + 148);
    std::vector<quint8> joined = Unpack(parts[0].userData, 152);
    const std::vector<quint8> rest = Unpack(parts[1].userData, 148);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, ToGsmSeptets(text));
}

TEST(GsmParts, FullTextToALongNumberLeavesEightSeptetsForPartTwo)
{
    const std::vector<DecodedPdu> parts = EncodeAllParts(Alphanumeric(160), false, 2);
    ASSERT_EQ(parts.size(), 2u);
    // 160 characters leave 160 - 152 = 8 septets for part 2.
    EXPECT_EQ(parts[1].userDataLength, 8 + 8);
}

// --- concatenated UCS2 -----------------------------------------------------------

struct Ucs2PartsCase {
    int length;
    int total;
    std::vector<int> units;
};

class Ucs2PartsTest : public ::testing::TestWithParam<Ucs2PartsCase> {};

// Each UCS-2 part holds at most 66 units. Its user data is units × 2 octets plus the 7-octet
// header, so 70 units split 66 + 4, with lengths 139 and 15.
TEST_P(Ucs2PartsTest, SixtySixUnitsPerPart)
{
    const Ucs2PartsCase &c = GetParam();
    const QString text = Alphanumeric(c.length);
    const std::vector<DecodedPdu> parts = EncodeAllParts(text, true, c.total);
    ASSERT_EQ(parts.size(), c.units.size());
    QString joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].userData.size(), c.units[i] * 4) << "part " << i + 1;
        EXPECT_EQ(parts[i].userDataLength, c.units[i] * 2 + 7) << "part " << i + 1;
        joined += FromUcs2Hex(parts[i].userData);
    }
    EXPECT_EQ(joined, text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Ucs2PartsTest, ::testing::Values(
    Ucs2PartsCase{70, 2, {66, 4}},
    Ucs2PartsCase{71, 2, {66, 5}},
    Ucs2PartsCase{130, 2, {66, 64}},
    Ucs2PartsCase{132, 2, {66, 66}},
    Ucs2PartsCase{133, 3, {66, 66, 1}}));

TEST(Ucs2Parts, PairAtTheCutMovesToTheNextPart)
{
    // The pair would take units 66 and 67, so part 1 stops at 65 and part 2 carries only the
    // two-unit emoji, with length 4 + 7.
    const QString text = Repeat("a", 65) + kEmoji;
    const std::vector<DecodedPdu> parts = EncodeAllParts(text, true, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].userDataLength, 65 * 2 + 7);
    EXPECT_EQ(FromUcs2Hex(parts[0].userData), Repeat("a", 65));
    EXPECT_EQ(S(parts[1].userData), "D83DDE00");
    EXPECT_EQ(parts[1].userDataLength, 4 + 7);
}

struct SurrogateCase {
    const char *name;
    QString text;
    std::vector<int> units;
};

class SurrogateSliceTest : public ::testing::TestWithParam<SurrogateCase> {};

TEST_P(SurrogateSliceTest, NoPartSplitsAPairAndTheTextComesBack)
{
    const SurrogateCase &c = GetParam();
    // Counted with ConcatPartsNeeded, so the encoder is asked for exactly the parts a sender would
    // request.
    const int total = ConcatPartsNeeded(c.text, true); // as the sender counts
    const std::vector<DecodedPdu> parts = EncodeAllParts(c.text, true, total);
    ASSERT_EQ(parts.size(), c.units.size());
    QString joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString slice = FromUcs2Hex(parts[i].userData);
        EXPECT_EQ(slice.size(), c.units[i]) << "part " << i + 1;
        EXPECT_EQ(parts[i].userDataLength, slice.size() * 2 + 7) << "part " << i + 1;
        joined += slice;
        const qsizetype cut = joined.size();
        // A cut splits a pair when the unit before it is a high half and the unit after it is a
        // low half.
        const bool splitsAPair = cut > 0 && cut < c.text.size() && c.text[cut - 1].isHighSurrogate()
                                 && c.text[cut].isLowSurrogate();
        EXPECT_FALSE(splitsAPair) << "part " << i + 1;
    }
    EXPECT_EQ(joined, c.text);
}

// EmojiRun is 400 units; slices of 66 leave 400 - 396 = 4. In OffsetEmojiRun, the leading a plus
// 32 pairs make 65, five parts of 66 follow, and 401 - 395 = 6 units remain.
INSTANTIATE_TEST_SUITE_P(Texts, SurrogateSliceTest, ::testing::Values(
    // The low half is the 66th unit: nothing is split, the part stays whole.
    SurrogateCase{"PairEndsTheSlice", Repeat("a", 64) + kEmoji + "b", {66, 1}},
    // A lone high half at the very end has nothing to keep it with.
    SurrogateCase{"LoneHighAtTheCut", Repeat("a", 65) + kEmoji.left(1) + "b", {66, 1}},
    SurrogateCase{"LoneHighLast", Repeat("a", 65) + kEmoji.left(1), {66}},
    // After the short first part the slices follow on from where it ended.
    SurrogateCase{"OffsetEmojiRun", "a" + Repeat(kEmoji, 200), {65, 66, 66, 66, 66, 66, 6}},
    // Pairs every five units: once a slice starts on a high half, so does every
    // later one, and each of those parts carries 65.
    SurrogateCase{"EveryFifthUnit", Repeat("abc" + kEmoji, 80), {66, 66, 66, 65, 65, 65, 7}},
    SurrogateCase{"EmojiRun", Repeat(kEmoji, 200), {66, 66, 66, 66, 66, 66, 4}}),
    [](const ::testing::TestParamInfo<SurrogateCase> &info) { return std::string(info.param.name); });

// --- how many parts -------------------------------------------------------------

struct NeededCase {
    const char *name;
    QString text;
    bool unicode;
    int parts;
};

class PartsNeededTest : public ::testing::TestWithParam<NeededCase> {};

// Every part as full as its header allows, and none without text: the count
// and the slices the encoder makes agree.
TEST_P(PartsNeededTest, EachPartIsFullAndNoneIsEmpty)
{
    const NeededCase &c = GetParam();
    ASSERT_EQ(ConcatPartsNeeded(c.text, c.unicode), c.parts);
    if (c.parts == 0 || c.parts > kMaxConcatParts)
        return;
    CConcatEncoderState state;
    for (int index = 1; index <= c.parts; ++index) {
        const PduResult part = EncodeSubmitPduPart(c.text, "1", "", c.unicode, false, c.parts, index, 1, state);
        ASSERT_FALSE(part.hex.isEmpty()) << "part " << index;
        EXPECT_FALSE(Decode(part.hex).userData.isEmpty()) << "part " << index;
    }
    EXPECT_TRUE(EncodeSubmitPduPart(c.text, "1", "", c.unicode, false, c.parts + 1, c.parts + 1, 1, state).hex.isEmpty());
}

// An escape that would take septets 152 and 153 moves to the next part whole. Part 2 then needs 2
// + 151 = 153 > 152, hence 3 parts, while 150 + 2 fill part 1 exactly. The surrogate pair cases
// work the same way with 66 units. 255 × 152 septets fill 255 parts, and one more septet gives
// 256, above the limit.
INSTANTIATE_TEST_SUITE_P(Texts, PartsNeededTest, ::testing::Values(
    NeededCase{"Empty", "", false, 0},
    NeededCase{"Gsm152", Repeat("a", 152), false, 1},
    NeededCase{"Gsm153", Repeat("a", 153), false, 2},
    NeededCase{"Gsm301", Repeat("a", 301), false, 2}, // not 152 + 149 + an empty third
    NeededCase{"Gsm304", Repeat("a", 304), false, 2},
    NeededCase{"Gsm305", Repeat("a", 305), false, 3},
    // An escape pair is never split: at the border it moves to the next part.
    NeededCase{"EscapeOverTheBorder", Repeat("a", 151) + QStringLiteral("€") + Repeat("b", 151), false, 3},
    NeededCase{"EscapeInsideTheBorder", Repeat("a", 150) + QStringLiteral("€") + Repeat("b", 150), false, 2},
    NeededCase{"Ucs2_66", Repeat("a", 66), true, 1},
    NeededCase{"Ucs2_130", Repeat("a", 130), true, 2}, // not 64 + 64 + a header alone
    NeededCase{"Ucs2_132", Repeat("a", 132), true, 2},
    NeededCase{"Ucs2_133", Repeat("a", 133), true, 3},
    // A surrogate pair is never split either.
    NeededCase{"PairOverTheBorder", Repeat("a", 65) + kEmoji + Repeat("b", 65), true, 3},
    NeededCase{"PairInsideTheBorder", Repeat("a", 64) + kEmoji + Repeat("b", 66), true, 2},
    NeededCase{"Gsm255Parts", Repeat("a", 255 * 152), false, 255},
    NeededCase{"Gsm256Parts", Repeat("a", 255 * 152 + 1), false, 256}),
    [](const ::testing::TestParamInfo<NeededCase> &info) { return std::string(info.param.name); });

// --- addresses the encoder refuses -------------------------------------------------

TEST(SubmitPdu, NothingToSendForAnAddressThatIsNotANumber)
{
    // Each number here is refused as a destination on both encoding paths, and as a centre unless
    // it is empty; *number != 0 tests for the empty string.
    for (const char *number : {"", "+", "12A4", "+123456789012345678901", "07700\"900", "0770\x1a" "0900"}) {
        SCOPED_TRACE(number);
        CConcatEncoderState state;
        EXPECT_TRUE(EncodeSubmitPdu("hi", number, "", false, false).hex.isEmpty());
        EXPECT_TRUE(EncodeSubmitPduPart("hi", number, "", false, false, 1, 1, 1, state).hex.isEmpty());
        // As a service centre, only the empty one (the SIM's own) is taken.
        EXPECT_EQ(EncodeSubmitPdu("hi", "12345", number, false, false).hex.isEmpty(), *number != 0);
    }
}

// --- part bookkeeping -------------------------------------------------------------

TEST(ConcatParts, HeaderCarriesLow16BitsOfTheReferenceAndCounts)
{
    CConcatEncoderState state;
    // Reference 0x1ABCD keeps only ABCD, and the total 12 and index 1 appear as 0C and 01.
    const PduResult part = EncodeSubmitPduPart("hi", "12345", "", false, false, 12, 1, 0x1ABCD, state);
    const DecodedPdu pdu = Decode(part.hex);
    EXPECT_EQ(S(pdu.header), "060804ABCD0C01");
    EXPECT_EQ(pdu.firstOctet, 0x51);
    EXPECT_EQ(pdu.validity, 0x8F);
}

TEST(ConcatParts, ServiceCentreLeadsAndIsNotCounted)
{
    CConcatEncoderState bareState, centreState;
    const PduResult bare = EncodeSubmitPduPart("hi", "12345", "", false, false, 1, 1, 5, bareState);
    const PduResult withCentre =
        EncodeSubmitPduPart("hi", "12345", "+91981234567", false, false, 1, 1, 5, centreState);
    EXPECT_EQ(S(withCentre.hex), "07911989214365F7" + S(bare.hex.mid(2)));
    EXPECT_EQ(withCentre.tpduLength, bare.tpduLength);
    // With the centre field 00, tpduLength is the hex length minus two digits, halved.
    EXPECT_EQ(bare.tpduLength, int(bare.hex.size() - 2) / 2);
}

// A part 1 resets the state left by an unfinished earlier message: a 5-part UCS-2 run stopped
// after part 2 does not block a new GSM message.
TEST(ConcatParts, PartOneStartsAFreshMessage)
{
    CConcatEncoderState state;
    EncodeSubmitPduPart(Repeat("x", 300), "1", "", true, false, 5, 1, 1, state);
    EncodeSubmitPduPart(Repeat("x", 300), "1", "", true, false, 5, 2, 1, state);

    const PduResult first = EncodeSubmitPduPart("hello", "1", "", false, false, 1, 1, 2, state);
    // Because the header pads to a septet boundary, the text packs exactly as hello does alone. A
    // one-part message still gets the header, so the length is 8 + 5.
    EXPECT_EQ(S(Decode(first.hex).userData), "E8329BFD06");
    EXPECT_EQ(Decode(first.hex).userDataLength, 8 + 5);
}

struct MisuseCase {
    const char *name;
    int total;
    std::vector<int> indexes; // the last one is expected empty
};

class PartMisuseTest : public ::testing::TestWithParam<MisuseCase> {};

// Every index before the last must encode, and the last must give empty hex and a tpduLength of 0.
TEST_P(PartMisuseTest, GivesNothingToSend)
{
    const MisuseCase &c = GetParam();
    CConcatEncoderState state;
    const QString text = Alphanumeric(400);
    for (size_t i = 0; i + 1 < c.indexes.size(); ++i)
        ASSERT_FALSE(EncodeSubmitPduPart(text, "1", "", false, false, c.total, c.indexes[i], 1, state).hex.isEmpty());
    const PduResult last = EncodeSubmitPduPart(text, "1", "", false, false, c.total, c.indexes.back(), 1, state);
    EXPECT_TRUE(last.hex.isEmpty());
    EXPECT_EQ(last.tpduLength, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, PartMisuseTest, ::testing::Values(
    MisuseCase{"IndexZero", 3, {0}},
    // The header counts parts in one octet: the 256th would be numbered 00.
    MisuseCase{"MoreThan255Parts", 256, {1}},
    MisuseCase{"PastTheTotal", 3, {1, 2, 3, 4}},
    MisuseCase{"NoParts", 0, {1}},
    MisuseCase{"WithoutPartOne", 3, {2}},
    MisuseCase{"SkippedPart", 3, {1, 3}},
    MisuseCase{"RepeatedPart", 3, {1, 2, 2}}),
    [](const ::testing::TestParamInfo<MisuseCase> &info) { return std::string(info.param.name); });

TEST(ConcatParts, CodingChangedMidMessageGivesNothing)
{
    CConcatEncoderState state;
    ASSERT_FALSE(EncodeSubmitPduPart(Alphanumeric(200), "1", "", true, false, 4, 1, 1, state).hex.isEmpty());
    // Part 2 asks for GSM after part 1 was UCS-2 under the same state.
    EXPECT_TRUE(EncodeSubmitPduPart(Alphanumeric(200), "1", "", false, false, 4, 2, 1, state).hex.isEmpty());
}

// --- reference counter ---------------------------------------------------------------

TEST(ConcatReference, StepsOncePerCallAcrossThreads)
{
    CConcatReference reference;
    // Current starts at 0 and Next returns the value after stepping, so two calls give 1 and then
    // 2.
    EXPECT_EQ(reference.Current(), 0u);
    EXPECT_EQ(reference.Next(), 1u);
    EXPECT_EQ(reference.Next(), 2u);
    EXPECT_EQ(reference.Current(), 2u);

    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<quint32>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                seen[size_t(t)].push_back(reference.Next());
        });
    for (std::thread &thread : threads)
        thread.join();
    std::set<quint32> all;
    for (const auto &values : seen)
        all.insert(values.begin(), values.end());
    // 8000 calls from four threads must give 8000 distinct values and leave Current at 2 + 8000.
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(reference.Current(), quint32(2 + kThreads * kEach));
}

// --- text utilities ------------------------------------------------------------------

struct TextCase {
    const char *input; // UTF-8
    const char *expected;
};

class LineBreakTest : public ::testing::TestWithParam<TextCase> {};

// Only a CR followed by an LF collapses. A lone CR stays, LF then CR stays, and in \r\r\n only the
// last pair joins.
TEST_P(LineBreakTest, PairsBecomeSingleLineFeeds)
{
    EXPECT_EQ(S(NormalizeLineBreaks(QString::fromUtf8(GetParam().input))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineBreakTest, ::testing::Values(
    TextCase{"", ""},
    TextCase{"a\r\nb", "a\nb"},
    TextCase{"a\r\n\r\nb\r\n", "a\n\nb\n"},
    TextCase{"a\rb", "a\rb"},
    TextCase{"a\n\rb", "a\n\rb"},
    TextCase{"\r\r\n", "\r\n"},
    TextCase{"no breaks", "no breaks"}));

struct UnicodeCase {
    const char *text; // UTF-8
    bool needs;
};

class NeedsUnicodeTest : public ::testing::TestWithParam<UnicodeCase> {};

// Tab and DEL need Unicode even though they are below 128, and Greek capital alpha and lowercase ç
// have no septet. The Greek capitals of the alphabet and € from its extension do not need Unicode.
TEST_P(NeedsUnicodeTest, Decides)
{
    EXPECT_EQ(NeedsUnicode(QString::fromUtf8(GetParam().text)), GetParam().needs) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, NeedsUnicodeTest, ::testing::Values(
    UnicodeCase{"", false},
    UnicodeCase{"`", true},
    UnicodeCase{"ΓΔΘΛΞΠΣΦΨΩ", false},
    UnicodeCase{"€", false},
    UnicodeCase{"日", true},
    UnicodeCase{"Hello, world! [x] {y} ~ ^ | \\", false},
    UnicodeCase{"line\nfeed\fform\rreturn", false},
    UnicodeCase{"tab\there", true},
    UnicodeCase{"\x7f", true},
    UnicodeCase{"Α", true},  // Greek capital alpha looks like A but has no entry
    UnicodeCase{"ç", true},  // only the capital has an entry
    UnicodeCase{"ÄÖÜäöüß", false},
    UnicodeCase{"price 5 \xF0\x9F\x98\x80", true}));

} // namespace
