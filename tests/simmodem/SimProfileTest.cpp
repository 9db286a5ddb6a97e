// Reading a simulated modem's profile from "key=value,..." text, and the
// profile reaching the modem's answers.

#include "SimModem.h"
#include "SimProfile.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <functional>

using velmo::sim::CSimModem;
using velmo::sim::SimProfile;

namespace {

// The predicate checks only the fields its text sets or should derive, leaving the rest of the
// profile unexamined.
struct ParseCase {
    const char *text;
    std::function<bool(const SimProfile &)> check; // null: Parse must fail
};

// Failures are labelled by the input text itself, so a refused or wrongly parsed string is named
// in the output.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.text, os);
}

class SimProfileParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SimProfileParse, AcceptsOrRefuses)
{
    // The model is preset to a marker so both branches can tell whether Parse touched it: an empty
    // text must keep it, and so must a refused one.
    SimProfile profile;
    profile.model = "before";
    QString error;
    // Parse fills the given profile in place and reports why it refused through the error pointer.
    const bool ok = SimProfile::Parse(GetParam().text, profile, &error);
    if (GetParam().check) {
        // Printing the error turns an unexpected refusal into a readable failure.
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(GetParam().check(profile));
    } else {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(profile.model, "before") << "a refused profile must leave the old one alone";
    }
}

// The refusals cover index 0, an entry without a number, a non-numeric index, an unknown key, a
// key with no value, a bad boolean, rssi 32 (99 is accepted), cmee 3, an unknown format, a message
// format the formats forbid, both modes off, a charset list lacking the current GSM, a list of
// empty names, and a battery level of 101. In that last case the valid model=ok comes first and
// must still leave the model untouched, so Parse applies nothing unless the whole text passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimProfileParse,
    testing::Values(
        ParseCase{"", [](const SimProfile &p) { return p.model == "before" && p.echo; }},
        ParseCase{"model=E173,formats=pdu,echo=0,cmee=1,charsets=GSM;UCS2",
                  [](const SimProfile &p) {
                      // formats=pdu turns text mode off, and the charset stays GSM because GSM is
                      // among the offered sets.
                      return p.model == "E173" && p.pduMode && !p.textMode && !p.echo && p.cmee == 1
                          && p.charsets == QStringList{"GSM", "UCS2"} && p.charset == "GSM";
                  }},
        ParseCase{" Manufacturer = ACME , imei=1,,rssi=99,ber=7 ,",
                  [](const SimProfile &p) {
                      // Keys match regardless of case, and spaces around keys and values are
                      // trimmed. The empty item between commas and the trailing comma are skipped.
                      return p.manufacturer == "ACME" && p.imei == "1" && p.rssi == 99 && p.ber == 7;
                  }},
        // A text-only modem starts in text mode unless told otherwise.
        ParseCase{"formats=text", [](const SimProfile &p) { return !p.pduMode && p.messageFormat == 1; }},
        ParseCase{"pduMode=off,textMode=on", [](const SimProfile &p) { return p.messageFormat == 1; }},
        ParseCase{"charsets=IRA;UCS2,charset=ucs2", [](const SimProfile &p) { return p.charset == "UCS2"; }},
        ParseCase{"serviceCentre=+4412,serviceCentreType=145,operatorName=Net,operatorCode=00101,"
                  "batteryStatus=1,batteryLevel=5,messageFormat=1,revision=2,imsi=9",
                  [](const SimProfile &p) {
                      // Revision, imsi and serviceCentreType only need to be accepted; the fields
                      // checked here are the ones later answers are built from.
                      return p.serviceCentre == "+4412" && p.operatorName == "Net" && p.operatorCode == "00101"
                          && p.batteryStatus == 1 && p.batteryLevel == 5 && p.messageFormat == 1;
                  }},
        ParseCase{"phonebook=sm:1:+447700900001:Alice;ME:7:0123,phonebookStorages=SM;ME;ON,phonebookUcs2Names=1",
                  [](const SimProfile &p) {
                      // Entries are storage:index:number[:name] separated by ';', and the storage
                      // name is upper-cased, so sm becomes SM. A number starting with + gets type
                      // 145 and one without gets 129, and a missing name stays empty.
                      return p.phonebooks.size() == 2 && p.phonebooks["SM"].size() == 1
                          && p.phonebooks["SM"][1].name == "Alice" && p.phonebooks["SM"][1].type == 145
                          && p.phonebooks["ME"][7].number == "0123" && p.phonebooks["ME"][7].type == 129
                          && p.phonebooks["ME"][7].name.isEmpty()
                          && p.phonebookStorages == QStringList{"SM", "ME", "ON"} && p.phonebookUcs2Names;
                  }},
        // No storages: no phonebook, nothing selected.
        ParseCase{"phonebookStorages=,phonebook=",
                  [](const SimProfile &p) {
                      // Empty values clear the storage list, the current storage and the entries,
                      // which is the same state the phonebook tests' NoPhonebook profile builds by
                      // hand.
                      return p.phonebookStorages.isEmpty() && p.phonebookStorage.isEmpty() && p.phonebooks.isEmpty();
                  }},
        ParseCase{"phonebookStorages=ME", [](const SimProfile &p) { return p.phonebookStorage == "ME"; }},
        ParseCase{"phonebook=SM:0:123", nullptr},
        ParseCase{"phonebook=SM:1", nullptr},
        ParseCase{"phonebook=SM:x:123:Al", nullptr},
        ParseCase{"colour=red", nullptr},
        ParseCase{"model", nullptr},
        ParseCase{"echo=maybe", nullptr},
        ParseCase{"rssi=32", nullptr},
        ParseCase{"cmee=3", nullptr},
        ParseCase{"formats=fax", nullptr},
        ParseCase{"formats=text,messageFormat=0", nullptr},
        ParseCase{"pduMode=0,textMode=0", nullptr},
        ParseCase{"charsets=UCS2", nullptr}, // the current charset GSM is not offered
        ParseCase{"charsets=;", nullptr},
        ParseCase{"model=ok,batteryLevel=101", nullptr}));

// AT+CMGF=? offers only 0 because formats=pdu, +CSCS=? lists the two parsed sets, and +CSQ reports
// rssi 5 with the default ber of 99. AT+CMGF=1 is then refused in the numbered form because
// cmee=1.
TEST(SimProfileInModem, ParsedProfileShapesTheAnswers)
{
    SimProfile profile;
    QString error;
    ASSERT_TRUE(SimProfile::Parse("model=E173,formats=pdu,echo=0,cmee=1,charsets=GSM;UCS2,rssi=5", profile, &error));
    CSimModem modem(profile);
    QByteArray out;
    // One Feed carries two command lines: the four commands joined by ';' share a single OK at the
    // end, and the second line gets its own answer.
    for (const CSimModem::Output &o : modem.Feed("AT+CGMM;+CMGF=?;+CSCS=?;+CSQ\rAT+CMGF=1\r"))
        out += o.bytes;
    EXPECT_EQ(out, "\r\nE173\r\n\r\n+CMGF: (0)\r\n\r\n+CSCS: (\"GSM\",\"UCS2\")\r\n\r\n+CSQ: 5,99\r\n\r\nOK\r\n"
                   "\r\n+CME ERROR: 4\r\n");
}

} // namespace
