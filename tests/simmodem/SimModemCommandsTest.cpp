// The simulated modem's commands, fed straight into the interpreter with the
// echo off, so each case compares exactly what the program would read.

#include "SimModem.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using velmo::sim::CSimModem;
using velmo::sim::SimProfile;

namespace {

// Appends the carriage return that ends a command line, and joins every output of the interpreter,
// in order, into the string the program would read.
QByteArray Answer(CSimModem &modem, const QByteArray &line)
{
    QByteArray out;
    for (const CSimModem::Output &output : modem.Feed(line + "\r"))
        out += output.bytes;
    return out;
}

// Echo is turned off, so an answer starts with its own framing rather than the echoed command.
SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

struct SingleCase {
    // The command line, without its closing carriage return.
    const char *command;
    // The exact bytes expected back.
    const char *answer;
};

void PrintTo(const SingleCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.command, os);
}

class SimModemSingleCommand : public testing::TestWithParam<SingleCase> {};

TEST_P(SimModemSingleCommand, AnswersLikeAModem)
{
    // A fresh modem per case, so every command starts from the profile's values.
    CSimModem modem(Quiet());
    EXPECT_EQ(Answer(modem, GetParam().command), QByteArray(GetParam().answer));
}

// Commands match regardless of letter case, and spaces inside them are skipped, as "at+cgmi" and
// "AT + CSQ " show. A test form on a command with nothing to list answers a bare OK, and basic
// commands chain without separators, as in ATE0V1Q0. With AT+CMEE at 0 every failure is a plain
// ERROR. That covers an unknown command, a value out of range, a quoted value where a number is
// due, an unclosed quote, and a form the command lacks, such as AT+CGMI?.
INSTANTIATE_TEST_SUITE_P(
    Answers, SimModemSingleCommand,
    testing::Values(
        SingleCase{"AT", "\r\nOK\r\n"},
        SingleCase{"at", "\r\nOK\r\n"},
        SingleCase{"ATI", "\r\nManufacturer: Velmo\r\nModel: SimModem 1\r\nRevision: 1.0.0\r\n\r\nOK\r\n"},
        SingleCase{"AT+CGMI", "\r\nVelmo\r\n\r\nOK\r\n"},
        SingleCase{"at+cgmi", "\r\nVelmo\r\n\r\nOK\r\n"},
        SingleCase{"AT+GMI", "\r\nVelmo\r\n\r\nOK\r\n"},
        SingleCase{"AT+CGMM", "\r\nSimModem 1\r\n\r\nOK\r\n"},
        SingleCase{"AT+GMM", "\r\nSimModem 1\r\n\r\nOK\r\n"},
        SingleCase{"AT+CGMR", "\r\n1.0.0\r\n\r\nOK\r\n"},
        SingleCase{"AT+GMR", "\r\n1.0.0\r\n\r\nOK\r\n"},
        SingleCase{"AT+CGSN", "\r\n356938035643809\r\n\r\nOK\r\n"},
        SingleCase{"AT+GSN", "\r\n356938035643809\r\n\r\nOK\r\n"},
        SingleCase{"AT+CIMI", "\r\n234150123456789\r\n\r\nOK\r\n"},
        SingleCase{"AT+CGMI=?", "\r\nOK\r\n"},
        SingleCase{"AT+CMEE=?", "\r\n+CMEE: (0-2)\r\n\r\nOK\r\n"},
        SingleCase{"AT+CMEE?", "\r\n+CMEE: 0\r\n\r\nOK\r\n"},
        SingleCase{"AT+CMGF=?", "\r\n+CMGF: (0,1)\r\n\r\nOK\r\n"},
        SingleCase{"AT+CMGF?", "\r\n+CMGF: 0\r\n\r\nOK\r\n"},
        SingleCase{"AT+CSCS=?", "\r\n+CSCS: (\"GSM\",\"IRA\",\"UCS2\",\"HEX\")\r\n\r\nOK\r\n"},
        SingleCase{"AT+CSCS?", "\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
        SingleCase{"AT+CSCA?", "\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n"},
        SingleCase{"AT+COPS?", "\r\n+COPS: 0,0,\"Velmo Mobile\"\r\n\r\nOK\r\n"},
        SingleCase{"AT+CSQ", "\r\n+CSQ: 21,99\r\n\r\nOK\r\n"},
        SingleCase{"AT + CSQ ", "\r\n+CSQ: 21,99\r\n\r\nOK\r\n"},
        SingleCase{"AT+CBC", "\r\n+CBC: 0,80\r\n\r\nOK\r\n"},
        SingleCase{"AT+CSCA=?", "\r\nOK\r\n"},
        SingleCase{"ATE0V1Q0", "\r\nOK\r\n"},
        // Several commands on one line: each information response framed on its own.
        SingleCase{"AT+CGMI;+CGSN", "\r\nVelmo\r\n\r\n356938035643809\r\n\r\nOK\r\n"},
        // Errors with AT+CMEE=0: unknown command, bad or out-of-range values, missing forms.
        SingleCase{"AT+CFOO", "\r\nERROR\r\n"},
        SingleCase{"AT+CMEE=3", "\r\nERROR\r\n"},
        SingleCase{"AT+CMEE=\"1\"", "\r\nERROR\r\n"},
        SingleCase{"AT+CMGF=2", "\r\nERROR\r\n"},
        SingleCase{"AT+CSCS=\"KOI8-R\"", "\r\nERROR\r\n"},
        SingleCase{"AT+CSCS=\"GSM", "\r\nERROR\r\n"},
        SingleCase{"AT+CSCA=\"12AB\"", "\r\nERROR\r\n"},
        SingleCase{"AT+CSCA=\"+123\",300", "\r\nERROR\r\n"},
        SingleCase{"AT+COPS=3", "\r\nERROR\r\n"},
        SingleCase{"AT+COPS=3,7", "\r\nERROR\r\n"},
        SingleCase{"AT+CGMI?", "\r\nERROR\r\n"},
        SingleCase{"AT+CSQ=1", "\r\nERROR\r\n"},
        SingleCase{"ATE2", "\r\nERROR\r\n"},
        SingleCase{"ATV0", "\r\nERROR\r\n"},
        SingleCase{"AT#", "\r\nERROR\r\n"},
        // An error stops the line; what came before it has been answered.
        SingleCase{"AT+CGMI;+CFOO;+CGMM", "\r\nVelmo\r\n\r\nERROR\r\n"},
        // Not a command at all.
        SingleCase{"hello", "\r\nERROR\r\n"}));

// A sequence of commands on one modem, each with its expected answer.
struct SessionCase {
    const char *name;
    SimProfile profile;
    // Pairs of a command and its exact answer, run in order on one modem.
    std::vector<std::pair<const char *, const char *>> steps;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimModemSession : public testing::TestWithParam<SessionCase> {};

TEST_P(SimModemSession, KeepsItsSettings)
{
    // One modem for the whole list, so each step sees the settings left by the steps before it.
    CSimModem modem(GetParam().profile);
    for (const auto &[command, answer] : GetParam().steps)
        EXPECT_EQ(Answer(modem, command), QByteArray(answer)) << "after " << command;
}

SimProfile TextOnly()
{
    SimProfile p = Quiet();
    // Turns PDU mode off and starts in text mode, so AT+CMGF=? offers only (1) and AT+CMGF=0 is
    // refused.
    p.pduMode = false;
    p.messageFormat = 1;
    return p;
}

SimProfile GsmOnly()
{
    SimProfile p = Quiet();
    // Only GSM is offered, so AT+CSCS=? lists it alone, UCS2 is refused, and the unquoted
    // lower-case name is still accepted.
    p.charsets = {"GSM"};
    return p;
}

// AT+CMEE=1 gives numbered +CME ERROR codes and 2 gives their text, while input that is no command
// stays a plain ERROR; an empty "AT+CMEE=" sets it back to 0. Under UCS2 the service-centre number
// reads as four hex digits per character, 002B for "+", and after switching back to GSM the same
// number reads "+12". The address type follows the "+": 145 with it, 129 without, unless one is
// given. AT+COPS=3,2 changes only the name format. ATE1 echoes from the next line on, and ATZ and
// AT&F echo their own line, then restore the start values, echo off included.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SimModemSession,
    testing::Values(
        SessionCase{"ErrorModes", Quiet(),
                    {{"AT+CMEE=1", "\r\nOK\r\n"},
                     {"AT+CFOO", "\r\n+CME ERROR: 4\r\n"},
                     {"AT+CMEE=7", "\r\n+CME ERROR: 50\r\n"},
                     {"AT+CMEE?", "\r\n+CMEE: 1\r\n\r\nOK\r\n"},
                     {"AT+CMEE=2", "\r\nOK\r\n"},
                     {"AT+CFOO", "\r\n+CME ERROR: operation not supported\r\n"},
                     {"AT+CMGF=5", "\r\n+CME ERROR: incorrect parameters\r\n"},
                     // Garbage is no command, so it stays a plain ERROR.
                     {"hello", "\r\nERROR\r\n"},
                     {"AT+CMEE=", "\r\nOK\r\n"},
                     {"AT+CFOO", "\r\nERROR\r\n"}}},
        SessionCase{"MessageFormat", Quiet(),
                    {{"AT+CMGF=1", "\r\nOK\r\n"},
                     {"AT+CMGF?", "\r\n+CMGF: 1\r\n\r\nOK\r\n"},
                     {"AT+CMGF=0", "\r\nOK\r\n"},
                     {"AT+CMGF?", "\r\n+CMGF: 0\r\n\r\nOK\r\n"}}},
        SessionCase{"TextModeOnly", TextOnly(),
                    {{"AT+CMGF=?", "\r\n+CMGF: (1)\r\n\r\nOK\r\n"},
                     {"AT+CMEE=1", "\r\nOK\r\n"},
                     {"AT+CMGF=0", "\r\n+CME ERROR: 4\r\n"},
                     {"AT+CMGF?", "\r\n+CMGF: 1\r\n\r\nOK\r\n"}}},
        SessionCase{"ChainedSettings", Quiet(),
                    {{"AT+CMEE=1;+CMGF=1", "\r\nOK\r\n"},
                     {"AT+CMEE?;+CMGF?", "\r\n+CMEE: 1\r\n\r\n+CMGF: 1\r\n\r\nOK\r\n"},
                     // A failing command stops the line: the format is not changed.
                     {"AT+CFOO;+CMGF=0", "\r\n+CME ERROR: 4\r\n"},
                     {"AT+CMGF?", "\r\n+CMGF: 1\r\n\r\nOK\r\n"}}},
        SessionCase{"ServiceCentreInUcs2", Quiet(),
                    {{"AT+CSCS=\"UCS2\"", "\r\nOK\r\n"},
                     {"AT+CSCS?", "\r\n+CSCS: \"UCS2\"\r\n\r\nOK\r\n"},
                     {"AT+CSCA?",
                      "\r\n+CSCA: \"002B003400340037003700380035003000310036003000300035\",145\r\n\r\nOK\r\n"},
                     {"AT+CSCA=\"002B00310032\",145", "\r\nOK\r\n"},
                     {"AT+CSCA?", "\r\n+CSCA: \"002B00310032\",145\r\n\r\nOK\r\n"},
                     // A plain number is not UCS2 hex.
                     {"AT+CSCA=\"+4412\"", "\r\nERROR\r\n"},
                     {"AT+CSCS=\"GSM\"", "\r\nOK\r\n"},
                     {"AT+CSCA?", "\r\n+CSCA: \"+12\",145\r\n\r\nOK\r\n"}}},
        SessionCase{"ServiceCentreType", Quiet(),
                    {{"AT+CSCA=\"0123456\"", "\r\nOK\r\n"},
                     {"AT+CSCA?", "\r\n+CSCA: \"0123456\",129\r\n\r\nOK\r\n"},
                     {"AT+CSCA=\"+4479\"", "\r\nOK\r\n"},
                     {"AT+CSCA?", "\r\n+CSCA: \"+4479\",145\r\n\r\nOK\r\n"},
                     {"AT+CSCA=\"4479\",161", "\r\nOK\r\n"},
                     {"AT+CSCA?", "\r\n+CSCA: \"4479\",161\r\n\r\nOK\r\n"}}},
        SessionCase{"CharsetNames", GsmOnly(),
                    {{"AT+CSCS=?", "\r\n+CSCS: (\"GSM\")\r\n\r\nOK\r\n"},
                     {"AT+CSCS=\"UCS2\"", "\r\nERROR\r\n"},
                     {"AT+CSCS=gsm", "\r\nOK\r\n"},
                     {"AT+CSCS?", "\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"}}},
        SessionCase{"OperatorFormats", Quiet(),
                    {{"AT+COPS=3,2", "\r\nOK\r\n"},
                     {"AT+COPS?", "\r\n+COPS: 0,2,\"23415\"\r\n\r\nOK\r\n"},
                     {"AT+COPS=0,0", "\r\nOK\r\n"},
                     {"AT+COPS?", "\r\n+COPS: 0,0,\"Velmo Mobile\"\r\n\r\nOK\r\n"},
                     {"AT+COPS=1,2,\"23415\"", "\r\nERROR\r\n"}}},
        SessionCase{"ResetRestoresStartValues", Quiet(),
                    {{"ATE1", "\r\nOK\r\n"}, // echoed from the next line on
                     {"AT+CMEE=2;+CMGF=1;+CSCS=\"UCS2\"", "AT+CMEE=2;+CMGF=1;+CSCS=\"UCS2\"\r\r\nOK\r\n"},
                     {"ATZ", "ATZ\r\r\nOK\r\n"},
                     {"AT+CMEE?;+CMGF?;+CSCS?", "\r\n+CMEE: 0\r\n\r\n+CMGF: 0\r\n\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
                     {"AT+CMEE=1;E1", "\r\nOK\r\n"},
                     {"AT&F", "AT&F\r\r\nOK\r\n"},
                     {"AT+CMEE?", "\r\n+CMEE: 0\r\n\r\nOK\r\n"}}}));

} // namespace
