// The simulated modem's phonebooks: choosing a storage and reading entries,
// in the GSM and UCS2 character sets, and modems that have none.

#include "SimModem.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using velmo::sim::CSimModem;
using velmo::sim::SimProfile;

namespace {

// Echo is turned off so each collected answer holds only the modem's reply; every case below
// starts from this profile.
SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

// Names come back as UCS2 hex while the character set stays GSM, which the Ucs2NamesProfile case
// checks with AT+CSCS? before it reads place 1.
SimProfile Ucs2Names()
{
    SimProfile p = Quiet();
    p.phonebookUcs2Names = true;
    return p;
}

// Both the offered storages and the current storage are emptied, so nothing is selected and the
// NoPhonebook case expects every +CPBS and +CPBR command to fail.
SimProfile NoPhonebook()
{
    SimProfile p = Quiet();
    p.phonebookStorages.clear();
    p.phonebookStorage.clear();
    return p;
}

// A modem that miscounts: more places used than it has.
SimProfile AbsurdCount()
{
    // 2147483647 is the largest 32-bit int. +CPBS? must report it as given, while +CPBR still
    // checks indexes against the 250 places, so place 3 reads as empty and 251 is refused.
    SimProfile p = Quiet();
    p.phonebookReportedUsed = 2147483647;
    return p;
}

// This replaces the whole answer line to AT+CPBS=?, and the last case expects it back verbatim,
// with bare names and no parentheses.
SimProfile OddStorageList()
{
    SimProfile p = Quiet();
    p.phonebookStoragesAnswer = "+CPBS: SM,ME";
    return p;
}

// Each case is one session: its steps run in order against a single modem, so the selected storage
// and the +CMEE setting carry over from one step to the next.
struct PhonebookCase {
    const char *name;
    SimProfile profile;
    // Each step is a command without its CR and the exact bytes expected back.
    std::vector<std::pair<const char *, const char *>> steps;
};

// gtest finds this by argument-dependent lookup and labels each instantiated test with the case
// name instead of dumping the struct.
void PrintTo(const PhonebookCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimPhonebook : public testing::TestWithParam<PhonebookCase> {};

TEST_P(SimPhonebook, AnswersLikeAModem)
{
    CSimModem modem(GetParam().profile);
    for (const auto &[command, answer] : GetParam().steps) {
        QByteArray out;
        // A command line ends at CR, so one is appended. The modem may split its output into
        // several chunks, and joining them means only the bytes are compared.
        for (const CSimModem::Output &o : modem.Feed(QByteArray(command) + "\r"))
            out += o.bytes;
        EXPECT_EQ(out, QByteArray(answer)) << "after " << command;
    }
}

// In DefaultBooks the SIM book counts 3 used of 250, but place 3 is empty, so a read of 1 to 250
// lists places 1, 2 and 4 only; storage names match regardless of case. In Errors, a bad storage,
// index 0 or 251, or a reversed range gives plain ERROR until AT+CMEE=1 turns on numbered codes. A
// refused selection keeps SM as the current storage. In Ucs2Charset the storage name is sent as
// hex in the UCS2 set.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SimPhonebook,
    testing::Values(
        PhonebookCase{"DefaultBooks", Quiet(),
                      {{"AT+CPBS=?", "\r\n+CPBS: (\"SM\",\"ME\")\r\n\r\nOK\r\n"},
                       {"AT+CPBS?", "\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n"},
                       {"AT+CPBR=?", "\r\n+CPBR: (1-250),40,18\r\n\r\nOK\r\n"},
                       {"AT+CPBR=1", "\r\n+CPBR: 1,\"+447700900001\",145,\"Alice\"\r\n\r\nOK\r\n"},
                       {"AT+CPBR=2", "\r\n+CPBR: 2,\"07700900002\",129,\"Bob\"\r\n\r\nOK\r\n"},
                       // An empty place: no entry, just OK.
                       {"AT+CPBR=3", "\r\nOK\r\n"},
                       {"AT+CPBR=1,250",
                        "\r\n+CPBR: 1,\"+447700900001\",145,\"Alice\"\r\n"
                        "+CPBR: 2,\"07700900002\",129,\"Bob\"\r\n"
                        "+CPBR: 4,\"+447700900003\",145,\"Carol Jones\"\r\n\r\nOK\r\n"},
                       {"AT+CPBS=\"me\"", "\r\nOK\r\n"},
                       {"AT+CPBS?", "\r\n+CPBS: \"ME\",2,250\r\n\r\nOK\r\n"},
                       {"AT+CPBR=1", "\r\n+CPBR: 1,\"+447700900004\",145,\"Dave\"\r\n\r\nOK\r\n"},
                       // ATZ goes back to the first storage.
                       {"ATZ;+CPBS?", "\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n"}}},
        PhonebookCase{"Errors", Quiet(),
                      {{"AT+CPBS=\"XX\"", "\r\nERROR\r\n"},
                       {"AT+CPBR=0", "\r\nERROR\r\n"},
                       {"AT+CMEE=1", "\r\nOK\r\n"},
                       {"AT+CPBS=\"XX\"", "\r\n+CME ERROR: 3\r\n"},
                       {"AT+CPBS?", "\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n"},
                       {"AT+CPBR=0", "\r\n+CME ERROR: 21\r\n"},
                       {"AT+CPBR=251", "\r\n+CME ERROR: 21\r\n"},
                       {"AT+CPBR=4,2", "\r\n+CME ERROR: 21\r\n"},
                       {"AT+CPBR", "\r\n+CME ERROR: 4\r\n"}}},
        PhonebookCase{"Ucs2Charset", Quiet(),
                      {{"AT+CSCS=\"UCS2\"", "\r\nOK\r\n"},
                       {"AT+CPBS=\"004D0045\"", "\r\nOK\r\n"},
                       {"AT+CPBR=2", "\r\n+CPBR: 2,\"+33612345678\",145,\"005A006F00EB\"\r\n\r\nOK\r\n"}}},
        PhonebookCase{"Ucs2NamesProfile", Ucs2Names(),
                      {{"AT+CSCS?", "\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
                       {"AT+CPBR=1", "\r\n+CPBR: 1,\"+447700900001\",145,\"0041006C006900630065\"\r\n\r\nOK\r\n"}}},
        PhonebookCase{"NoPhonebook", NoPhonebook(),
                      {{"AT+CPBS=?", "\r\nERROR\r\n"},
                       {"AT+CMEE=1", "\r\nOK\r\n"},
                       {"AT+CPBS?", "\r\n+CME ERROR: 4\r\n"},
                       {"AT+CPBS=\"SM\"", "\r\n+CME ERROR: 3\r\n"},
                       {"AT+CPBR=1", "\r\n+CME ERROR: 4\r\n"}}},
        PhonebookCase{"AbsurdCount", AbsurdCount(),
                      {{"AT+CPBS?", "\r\n+CPBS: \"SM\",2147483647,250\r\n\r\nOK\r\n"},
                       {"AT+CPBR=3", "\r\nOK\r\n"},
                       {"AT+CPBR=251", "\r\nERROR\r\n"}}}, // past the 250 places it has
        PhonebookCase{"StorageListWithoutParentheses", OddStorageList(),
                      {{"AT+CPBS=?", "\r\n+CPBS: SM,ME\r\n\r\nOK\r\n"}}}));

} // namespace
