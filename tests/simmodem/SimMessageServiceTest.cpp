// The simulated modem's message service: where arrivals and status reports go
// by AT+CNMI, its SIM storage (AT+CPMS, AT+CMGL, AT+CMGR, AT+CMGD) filling up
// and holding arrivals back, the network's report outcomes, and the control
// commands. Fed straight into the interpreter, on a clock the test moves.

#include "SimControl.h"
#include "SimModem.h"
#include "SimModemServer.h"
#include "SimTestLabel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using velmo::sim::CSimModem;
using velmo::sim::CSimModemServer;
using velmo::sim::RunControlCommand;
using velmo::sim::SimIncomingMessage;
using velmo::sim::SimNetwork;
using velmo::sim::SimProfile;
using velmo::sim::SimReportOutcome;
using velmo::sim::SimStatusReport;

namespace {

// Appends the carriage return a terminal sends to end a command line. Then joins the bytes of
// every output the interpreter returns for that line, in order, so echo, unsolicited text and the
// final result read as one string.
QByteArray Answer(CSimModem &modem, const QByteArray &line)
{
    QByteArray out;
    for (const CSimModem::Output &output : modem.Feed(line + "\r"))
        out += output.bytes;
    return out;
}

// Echo is turned off, so each answer begins with its own CRLF framing instead of the echoed
// command. Every other setting is the profile's default.
SimProfile Quiet()
{
    SimProfile profile;
    profile.echo = false;
    return profile;
}

// A modem on a clock that moves only when the test says.
struct ClockedModem {
    // The clock lambda reads `now` through the captured `this` on every call, so Pass takes effect
    // the next time the modem looks at the time. `now` is declared before `modem`, so it already
    // holds its start value when the modem is built.
    explicit ClockedModem(const SimProfile &profile = Quiet()) : modem(profile)
    {
        modem.SetClock([this] { return now; });
    }
    // The start instant in UTC. The text-mode expectations show it at +04 quarter-hours, so
    // 20:43:03 UTC prints as "26/12/13,21:43:03+04".
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(20, 43, 3), QTimeZone::utc());
    CSimModem modem;

    // Only moves the simulated time. Due output comes when something asks for it, such as
    // DueUnsolicited or the next command fed in.
    void Pass(int ms) { now = now.addMSecs(ms); }
    QByteArray Say(const QByteArray &line) { return Answer(modem, line); }
    // Sends a PDU-mode message to `number` ("+447700900123"); with
    // `report` it asks for a status report. Returns the answer.
    QByteArray Send(bool report, const QByteArray &tpduAddress = "0C91447700091032")
    {
        // SMS-SUBMIT, relative validity, TP-SRR as asked, "Hi".
        const QByteArray tpdu = QByteArray(report ? "31" : "11") + "00" + tpduAddress + "0000A702C834";
        // The length is the TPDU's octet count: half its hex digits, not counting the
        // service-centre octet added below. With the default address that is 32 digits, so
        // "AT+CMGS=16". The prompt this line brings back is dropped.
        modem.Feed("AT+CMGS=" + QByteArray::number(tpdu.size() / 2) + "\r");
        QByteArray out;
        // The leading "00" is a zero-length service-centre field, and Ctrl-Z (0x1A) ends the body.
        // Only this second feed's output is returned: the +CMGS verdict and any unsolicited text
        // that comes with it.
        for (const CSimModem::Output &output : modem.Feed("00" + tpdu + "\x1A"))
            out += output.bytes;
        return out;
    }
    // A line that fails to parse is recorded as a non-fatal failure with the parser's reason. The
    // message is still handed to Receive, and its result is returned as it stands.
    int Incoming(const QString &line)
    {
        SimIncomingMessage message;
        QString error;
        EXPECT_TRUE(velmo::sim::ParseIncomingLine(line, message, &error)) << error.toStdString();
        return modem.Receive(message, &error);
    }
};

// The indexes and stats of an AT+CMGL/AT+CMGR answer's header lines, and its PDUs.
struct Listing {
    QStringList headers;
    QStringList pdus;
};

// Splits on CRLF with empty pieces dropped, and pairs each +CMGL or +CMGR header with the line
// after it, its PDU or text body. A header that ends the answer gets an empty string from value(),
// so both lists always have the same length.
Listing ListingOf(const QByteArray &answer)
{
    Listing listing;
    const QStringList lines = QString::fromLatin1(answer).split("\r\n", Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("+CMGL: ") || lines[i].startsWith("+CMGR: ")) {
            listing.headers.append(lines[i]);
            listing.pdus.append(lines.value(i + 1));
        }
    }
    return listing;
}

// What AT+CNMI's <ds> makes of a status report, in each message format.
struct RoutingCase {
    const char *name;
    // 0 for PDU mode, 1 for text mode, as AT+CMGF sets them.
    int format;
    int ds;
    const char *pattern; // the unsolicited output, as a regular expression
    // How many places of the SIM store must be used afterwards.
    int stored;
};

// Gives gtest the case's name to print wherever it shows the parameter, instead of a byte dump of
// the struct.
void PrintTo(const RoutingCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimReportRouting : public testing::TestWithParam<RoutingCase> {};

TEST_P(SimReportRouting, GoesWhereCnmiSays)
{
    ClockedModem m;
    // <mode> 2, <mt> 1 and the rest stay fixed, so <ds> alone decides where the report goes.
    ASSERT_EQ(m.Say(QByteArray("AT+CNMI=2,1,0,") + QByteArray::number(GetParam().ds) + ",0"), "\r\nOK\r\n");
    if (GetParam().format == 1) {
        // 49 is 0x31, the first octet Send(true) uses, so the text-mode message asks for a report
        // as well. 167 is 0xA7, the same relative validity Send puts in its PDU.
        ASSERT_EQ(m.Say("AT+CMGF=1;+CSMP=49,167,0,0"), "\r\nOK\r\n");
        // Text mode takes the number first and the body after the prompt; neither answer is
        // checked here.
        m.modem.Feed("AT+CMGS=\"+447700900123\"\r");
        m.modem.Feed("Hi\x1A");
    } else {
        ASSERT_EQ(m.Send(true), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    }
    // With the default 100 ms delay the report is due exactly at 100 ms: at 99 nothing comes, and
    // one more millisecond brings it.
    m.Pass(99);
    EXPECT_EQ(m.modem.DueUnsolicited(), "") << "not before its time";
    m.Pass(1);
    const QString out = QString::fromLatin1(m.modem.DueUnsolicited());
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(GetParam().pattern)).match(out).hasMatch()) << out.toStdString();
    EXPECT_EQ(m.modem.Store().Used(), GetParam().stored);
    // Reports() records the report whatever <ds> did with it, even when <ds> is 0 and nothing was
    // shown. The first message gets reference 1.
    ASSERT_EQ(m.modem.Reports().size(), 1);
    EXPECT_EQ(m.modem.Reports()[0].reference, 1);
    EXPECT_EQ(m.modem.Reports()[0].recipient, "+447700900123");
}

// Each pattern is anchored at both ends, so the due output must be exactly that block; "+" is
// escaped. TextDirect shows both stamps at the clock's start, 20:43:03 UTC at +04 quarter-hours,
// because the 100 ms delay stays within the second. PduNone expects no output at all, and only the
// <ds> 2 cases use a place in the store.
INSTANTIATE_TEST_SUITE_P(
    Routes, SimReportRouting,
    testing::Values(
        RoutingCase{"PduDirect", 0, 1, "^\r\n\\+CDS: 25\r\n0791447758100650" "0601" "0C91447700091032" "62213112343040"
                                      "62213112343040" "00\r\n$", 0},
        RoutingCase{"PduStored", 0, 2, "^\r\n\\+CDSI: \"SM\",1\r\n$", 1},
        RoutingCase{"PduNone", 0, 0, "^$", 0},
        RoutingCase{"TextDirect", 1, 1,
                    "^\r\n\\+CDS: 6,1,\"\\+447700900123\",145,\"26/12/13,21:43:03\\+04\",\"26/12/13,21:43:03\\+04\",0\r\n$",
                    0},
        RoutingCase{"TextStored", 1, 2, "^\r\n\\+CDSI: \"SM\",1\r\n$", 1}));

// However soon a report is due, it follows its message's "+CMGS: <mr>".
TEST(SimReports, NeverComeBeforeTheirVerdict)
{
    ClockedModem m;
    // A delay of 0 makes the report due at once, yet it is not mixed into the +CMGS answer. It
    // comes with the next command, before that command's OK.
    ASSERT_EQ(RunControlCommand(m.modem, "report-after 0"), "ok");
    m.Say("AT+CNMI=2,1,0,2,0");
    EXPECT_EQ(m.Send(true), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    EXPECT_EQ(m.Say("AT"), "\r\n+CDSI: \"SM\",1\r\n\r\nOK\r\n");
}

TEST(SimReports, ComeOnlyWhenAsked)
{
    ClockedModem m;
    m.Say("AT+CNMI=2,1,0,1,0");
    // Send(false) puts "11" as the first octet, without the report request, so nothing is shown or
    // recorded even a second later.
    ASSERT_EQ(m.Send(false), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
    m.Pass(1000);
    EXPECT_EQ(m.modem.DueUnsolicited(), "");
    EXPECT_TRUE(m.modem.Reports().isEmpty());
}

// The network's outcomes over a series of messages asking for reports.
struct OutcomeCase {
    const char *name;
    // Run in order before any message is sent; each must answer "ok".
    QStringList controls;
    // How many messages Send(true) sends, all to its default number.
    int messages;
    std::vector<int> statuses; // TP-ST of every report, in the order they come
};

void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimReportOutcomes : public testing::TestWithParam<OutcomeCase> {};

TEST_P(SimReportOutcomes, FollowTheNetworksChoices)
{
    ClockedModem m;
    m.Say("AT+CNMI=2,1,0,1,0");
    for (const QString &control : GetParam().controls)
        ASSERT_EQ(RunControlCommand(m.modem, control), "ok") << control.toStdString();
    for (int i = 0; i < GetParam().messages; ++i)
        m.Send(true);
    // One second covers the default 100 ms delay and also the later final report of a pending one.
    m.Pass(1000);
    // The due text is fetched and dropped before Reports() is read, the same order every report
    // test here keeps.
    m.modem.DueUnsolicited();
    std::vector<int> statuses;
    for (const SimStatusReport &report : m.modem.Reports())
        statuses.push_back(report.status);
    EXPECT_EQ(statuses, GetParam().statuses);
}

// Statuses are listed in the order reports come, so a pending message's final report lands after
// later messages' reports. In PendingThenFailed, message 1 gives 0x30, message 2 gives 0, then
// message 1's final 0x60: three reports for two messages. A "none" outcome gives no report, so
// ChosenMessageFails has two entries for three messages. ChosenNumber fails both because Send's
// default address is that number.
INSTANTIATE_TEST_SUITE_P(
    Shares, SimReportOutcomes,
    testing::Values(
        OutcomeCase{"AllDelivered", {}, 3, {0, 0, 0}},
        // 20% fail (the 5th, 10th), 10% more stay pending (the 4th, 7th).
        OutcomeCase{"Shares", {"report-fail 20", "report-pending 10"}, 10, {0, 0, 0, 0x30, 0x41, 0, 0x30, 0, 0, 0x41}},
        // A pending one's final report comes another delay later, after the others.
        OutcomeCase{"PendingThenDelivered", {"report-pending 50", "report-pending-then pending-delivered"}, 2,
                    {0, 0x30, 0}},
        OutcomeCase{"PendingThenFailed", {"report-message 1=pending-failed"}, 2, {0x30, 0, 0x60}},
        OutcomeCase{"ChosenMessageFails", {"report-message 2=failed", "report-message 3=none"}, 3, {0, 0x41}},
        OutcomeCase{"ChosenNumber", {"report-number +447700900123=failed"}, 2, {0x41, 0x41}}));

// A report names the recipient in the other form where the network says so.
TEST(SimReports, NameTheRecipientInTheOtherFormWhenAsked)
{
    ClockedModem m;
    m.Say("AT+CNMI=2,1,0,2,0");
    // With country 44 and national prefix 0, each report names its recipient in the form the
    // message did not use. The international number comes back national, and the national one
    // international.
    ASSERT_EQ(RunControlCommand(m.modem, "country 44"), "ok");
    ASSERT_EQ(RunControlCommand(m.modem, "report-national-prefix 0"), "ok");
    m.Send(true);                        // +447700900123
    m.Send(true, "0B817007900021F3");    // 07700900123
    // 100 ms is the default report delay, so both reports are due by now.
    m.Pass(100);
    m.modem.DueUnsolicited();
    ASSERT_EQ(m.modem.Reports().size(), 2);
    EXPECT_EQ(m.modem.Reports()[0].recipient, "07700900123");
    EXPECT_EQ(m.modem.Reports()[1].recipient, "+447700900123");
    // And so in the stored PDU: national digits, type 129.
    const Listing listing = ListingOf(m.Say("AT+CMGR=1"));
    ASSERT_EQ(listing.pdus.size(), 1);
    EXPECT_TRUE(listing.pdus[0].contains("0B817007900021F3")) << listing.pdus[0].toStdString();
}

// <mr> counts 0..255 and wraps; each report carries its message's.
TEST(SimReports, CarryReferencesThatWrapAt256)
{
    SimProfile profile = Quiet();
    // Starting at 254 shows the wrap within three messages: 254, 255, then 0 rather than 256.
    profile.firstReference = 254;
    ClockedModem m(profile);
    m.Say("AT+CNMI=2,1,0,1,0");
    EXPECT_EQ(m.Send(true), "\r\n+CMGS: 254\r\n\r\nOK\r\n");
    EXPECT_EQ(m.Send(true), "\r\n+CMGS: 255\r\n\r\nOK\r\n");
    EXPECT_EQ(m.Send(true), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
    m.Pass(100);
    m.modem.DueUnsolicited();
    std::vector<int> references;
    for (const SimStatusReport &report : m.modem.Reports())
        references.push_back(report.reference);
    EXPECT_EQ(references, (std::vector<int>{254, 255, 0}));
}

// What AT+CNMI's <mt> makes of an arrival.
struct ArrivalCase {
    const char *name;
    // The whole AT+CNMI command line, so <mode> and <mt> can both vary.
    const char *cnmi;
    int format;
    const char *pattern;
    int stored;
};

void PrintTo(const ArrivalCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimArrivalRouting : public testing::TestWithParam<ArrivalCase> {};

TEST_P(SimArrivalRouting, GoesWhereCnmiSays)
{
    ClockedModem m;
    ASSERT_EQ(m.Say(GetParam().cnmi), "\r\nOK\r\n");
    if (GetParam().format == 1)
        m.Say("AT+CMGF=1");
    // The arrival is due at once, so no Pass is needed before DueUnsolicited. Its time, given at
    // +01:00, is shown at +04 quarter-hours in the text case.
    ASSERT_EQ(m.Incoming("+447700900123|Hi|time=2026-12-13T21:00:00+01:00"), 1);
    const QString out = QString::fromLatin1(m.modem.DueUnsolicited());
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(GetParam().pattern)).match(out).hasMatch()) << out.toStdString();
    EXPECT_EQ(m.modem.Store().Used(), GetParam().stored);
}

// Both direct cases leave the store empty. ClassThreeOnlyDirect uses <mt> 3 with a message whose
// line names no class, and that message is stored and announced just as with <mt> 1.
INSTANTIATE_TEST_SUITE_P(
    Routes, SimArrivalRouting,
    testing::Values(
        ArrivalCase{"StoredAnnounced", "AT+CNMI=2,1,0,0,0", 0, "^\r\n\\+CMTI: \"SM\",1\r\n$", 1},
        ArrivalCase{"StoredSilently", "AT+CNMI=2,0,0,0,0", 0, "^$", 1},
        ArrivalCase{"DirectPdu", "AT+CNMI=2,2,0,0,0", 0,
                    "^\r\n\\+CMT: ,21\r\n0791447758100650" "040C91447700091032" "0000" "62213112000040" "02C834\r\n$", 0},
        ArrivalCase{"DirectText", "AT+CNMI=2,2,0,0,0", 1,
                    "^\r\n\\+CMT: \"\\+447700900123\",,\"26/12/13,21:00:00\\+04\"\r\nHi\r\n$", 0},
        ArrivalCase{"ClassThreeOnlyDirect", "AT+CNMI=2,3,0,0,0", 0, "^\r\n\\+CMTI: \"SM\",1\r\n$", 1}));

TEST(SimStorage, ListsReadsAndDeletesInPduMode)
{
    ClockedModem m;
    // The default AT+CNMI, 2,1,0,0,0 as the session cases show, stores each arrival and announces
    // its index.
    m.Incoming("+447700900123|first");
    m.Incoming("+447700900124|second");
    EXPECT_EQ(m.modem.DueUnsolicited(), "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n");
    // The default capacity is 30, and all three storages report the same SIM store.
    EXPECT_EQ(m.Say("AT+CPMS?"), "\r\n+CPMS: \"SM\",2,30,\"SM\",2,30,\"SM\",2,30\r\n\r\nOK\r\n");

    // Read once with AT+CMGR: it is read from then on.
    Listing one = ListingOf(m.Say("AT+CMGR=2"));
    ASSERT_EQ(one.headers.size(), 1);
    EXPECT_TRUE(one.headers[0].startsWith("+CMGR: 0,,")) << one.headers[0].toStdString();
    EXPECT_TRUE(ListingOf(m.Say("AT+CMGR=2")).headers[0].startsWith("+CMGR: 1,,"));

    // Unread only: the first; listed, it is read too.
    Listing unread = ListingOf(m.Say("AT+CMGL=0"));
    ASSERT_EQ(unread.headers.size(), 1);
    EXPECT_TRUE(unread.headers[0].startsWith("+CMGL: 1,0,,")) << unread.headers[0].toStdString();
    EXPECT_EQ(m.Say("AT+CMGL"), "\r\nOK\r\n") << "nothing unread is left";
    Listing all = ListingOf(m.Say("AT+CMGL=4"));
    ASSERT_EQ(all.headers.size(), 2);
    EXPECT_TRUE(all.headers[0].startsWith("+CMGL: 1,1,,"));
    EXPECT_TRUE(all.headers[1].startsWith("+CMGL: 2,1,,"));
    // The length is the TPDU's, after the service-centre field.
    const int length = all.headers[0].section(',', 3).toInt();
    // The PDU's first octet is the service-centre field's length in octets. That octet, the field
    // itself and the TPDU length must make up the whole PDU.
    const int centre = all.pdus[0].left(2).toInt(nullptr, 16);
    EXPECT_EQ(all.pdus[0].size() / 2, centre + 1 + length);

    // The first list names the used indexes, the second the delete flags accepted.
    EXPECT_EQ(m.Say("AT+CMGD=?"), "\r\n+CMGD: (1,2),(0-4)\r\n\r\nOK\r\n");
    EXPECT_EQ(m.Say("AT+CMGD=1"), "\r\nOK\r\n");
    EXPECT_EQ(m.Say("AT+CMGR=1"), "\r\nOK\r\n") << "an empty place";
    // Flag 4 removes every message, and index 0 is accepted alongside it.
    EXPECT_EQ(m.Say("AT+CMGD=0,4"), "\r\nOK\r\n");
    EXPECT_EQ(m.modem.Store().Used(), 0);
}

TEST(SimStorage, ListsInTextMode)
{
    ClockedModem m;
    m.Say("AT+CMGF=1;+CNMI=2,1,0,2,0");
    // In the control line, "\\|" stands for a literal bar inside the body, which is listed as "Hi
    // |you".
    m.Incoming("+447700900123|Hi \\|you|time=2026-12-13T21:00:00+01:00");
    // A character outside the GSM alphabet is listed as its UCS2 hex digits, "0416", although the
    // character set stays GSM.
    m.Incoming(QStringLiteral("+447700900124|\u0416|time=2026-12-13T21:00:00+01:00"));
    m.modem.DueUnsolicited();
    EXPECT_EQ(m.Say("AT+CMGL=\"ALL\""),
              "\r\n+CMGL: 1,\"REC UNREAD\",\"+447700900123\",,\"26/12/13,21:00:00+04\"\r\nHi |you\r\n"
              "+CMGL: 2,\"REC UNREAD\",\"+447700900124\",,\"26/12/13,21:00:00+04\"\r\n0416\r\n\r\nOK\r\n");
    // Listing ALL marked both messages read, so the unread list is empty.
    EXPECT_EQ(m.Say("AT+CMGL=\"REC UNREAD\""), "\r\nOK\r\n");
    // In text mode the status must be given by name; the numeric 4 is refused.
    EXPECT_EQ(m.Say("AT+CMGL=4"), "\r\nERROR\r\n") << "text mode takes names";
}

// The storage fills up: the network holds the rest back, and hands it over
// once a place is free.
TEST(SimStorage, WhenFullRefusesArrivalsUntilAPlaceIsFreed)
{
    SimProfile profile = Quiet();
    // Two places: the first two arrivals fill the store, and the third has nowhere to go.
    profile.simCapacity = 2;
    ClockedModem m(profile);
    m.Say("AT+CNMI=2,1,0,2,0");
    m.Incoming("+447700900123|one");
    m.Incoming("+447700900123|two");
    m.Incoming("+447700900123|three");
    EXPECT_EQ(m.modem.DueUnsolicited(), "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n");
    // With <ds> 2 the report needs a place in the store too, so it joins the held-back ones.
    m.Send(true);
    m.Pass(100);
    EXPECT_EQ(m.modem.DueUnsolicited(), "") << "the report is held back too";
    // Each refusal is counted: the third message and the report make 2, and both are still held.
    EXPECT_EQ(m.modem.Rejected(), 2);
    EXPECT_EQ(m.modem.HeldBack(), 2);
    EXPECT_EQ(RunControlCommand(m.modem, "store"),
              "ok store used=2 capacity=2 unread=2 rejected=2 held=2 reports=0");

    // A freed place takes the first held back; its announcement comes after
    // the command's answer, or between the next command's echo and answer.
    EXPECT_EQ(m.Say("AT+CMGD=1"), "\r\nOK\r\n");
    // The first one held back, the third message, takes the freed index 1. With echo off, its
    // announcement comes before this command's OK.
    EXPECT_EQ(m.Say("AT"), "\r\n+CMTI: \"SM\",1\r\n\r\nOK\r\n");
    EXPECT_EQ(m.modem.HeldBack(), 1);
    EXPECT_EQ(m.Say("AT+CMGD=0,4"), "\r\nOK\r\n");
    // Clearing the store lets the held report in at index 1. Rejected still counts the past
    // refusals after nothing is held any more.
    EXPECT_EQ(m.modem.DueUnsolicited(), "\r\n+CDSI: \"SM\",1\r\n");
    EXPECT_EQ(m.modem.HeldBack(), 0);
    EXPECT_EQ(m.modem.Rejected(), 2);
}

TEST(SimStorage, PreloadedMessagesWaitUnreadAndUnannounced)
{
    ClockedModem m;
    SimIncomingMessage message;
    // Preload returns the part count, 2 here. Preloaded parts are neither announced nor read, so
    // both list as unread.
    ASSERT_TRUE(velmo::sim::ParseIncomingLine("+447700900123|abcdef|parts=2 order=reverse", message));
    EXPECT_EQ(m.modem.Preload(message), 2);
    EXPECT_EQ(m.modem.DueUnsolicited(), "");
    EXPECT_EQ(ListingOf(m.Say("AT+CMGL=0")).headers.size(), 2);
}

// Rude, as real modems are: what the network delivers comes between a
// command's echo and its answer, but never inside a message body.
TEST(SimUnsolicited, ComesBetweenEchoAndAnswerButNotInsideABody)
{
    // Echo is on, so the echo, the announcement and the answer arrive as three separate outputs.
    ClockedModem m(SimProfile::Default()); // echo on
    m.Incoming("+447700900123|Hi");
    std::vector<CSimModem::Output> out = m.modem.Feed("AT\r");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].bytes, "AT\r");
    EXPECT_EQ(out[1].bytes, "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_EQ(out[2].bytes, "\r\nOK\r\n");

    m.modem.Feed("ATE0\r");
    // The modem now waits at its prompt for a PDU. An arrival at this point is kept back until the
    // body is finished.
    m.modem.Feed("AT+CMGS=16\r");
    m.Incoming("+447700900123|Again");
    EXPECT_EQ(m.modem.DueUnsolicited(), "") << "the modem is at its prompt";
    QByteArray answer;
    // The same PDU that Send(false) builds for the default address, after a zero service-centre
    // octet. The announcement, at index 2, comes before the +CMGS verdict.
    for (const CSimModem::Output &o : m.modem.Feed("0011000C914477000910320000A702C834\x1A"))
        answer += o.bytes;
    EXPECT_EQ(answer, "\r\n+CMTI: \"SM\",2\r\n\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

// Commands of the message service, one session each.
struct SessionCase {
    const char *name;
    SimProfile profile;
    // Pairs of a command, without its carriage return, and the exact bytes expected back, run in
    // order.
    std::vector<std::pair<const char *, const char *>> steps;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.name, os);
}

class SimMessageServiceSession : public testing::TestWithParam<SessionCase> {};

TEST_P(SimMessageServiceSession, AnswersLikeAModem)
{
    // One modem for the whole list, so every step sees the settings left by the ones before it.
    CSimModem modem(GetParam().profile);
    for (const auto &[command, answer] : GetParam().steps)
        EXPECT_EQ(Answer(modem, command), QByteArray(answer)) << "after " << command;
}

SimProfile DirectReportsOnly()
{
    SimProfile p = Quiet();
    // Only <mt> and <ds> values 0 and 1 are offered. AT+CNMI=? then shows this, and AT+CNMI
    // refuses the others.
    p.cnmiDsOffered = {0, 1};
    p.cnmiMtOffered = {0, 1};
    return p;
}

// "AT+CNMI=2,,,2" leaves the omitted <mt> and <bm> as they were, giving 2,2,0,2,0. Once AT+CMEE=1
// is on, refusals come as +CMS ERROR codes: <bm> 1 is not in the offered (0,2) and gives 303,
// while "ME" earlier got a plain ERROR. AT+CMGR=30 names an empty place within the capacity of 30
// and answers OK, but 31 is past it. A status name is refused in PDU mode, and "NEW" is not among
// the text-mode names.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SimMessageServiceSession,
    testing::Values(
        SessionCase{"Indications", Quiet(),
                    {{"AT+CNMI=?", "\r\n+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)\r\n\r\nOK\r\n"},
                     {"AT+CNMI?", "\r\n+CNMI: 2,1,0,0,0\r\n\r\nOK\r\n"},
                     {"AT+CNMI=1,2,0,1,0", "\r\nOK\r\n"},
                     {"AT+CNMI?", "\r\n+CNMI: 1,2,0,1,0\r\n\r\nOK\r\n"},
                     {"AT+CNMI=2,,,2", "\r\nOK\r\n"},
                     {"AT+CNMI?", "\r\n+CNMI: 2,2,0,2,0\r\n\r\nOK\r\n"},
                     {"AT+CNMI=2,1,0,3,0", "\r\nERROR\r\n"},
                     {"AT+CMEE=1", "\r\nOK\r\n"},
                     {"AT+CNMI=2,1,1,0,0", "\r\n+CMS ERROR: 303\r\n"},
                     // ATZ brings the start values back.
                     {"ATZ", "\r\nOK\r\n"},
                     {"AT+CNMI?", "\r\n+CNMI: 2,1,0,0,0\r\n\r\nOK\r\n"}}},
        SessionCase{"OffersFewer", DirectReportsOnly(),
                    {{"AT+CNMI=?", "\r\n+CNMI: (0-2),(0,1),(0,2),(0,1),(0,1)\r\n\r\nOK\r\n"},
                     {"AT+CNMI=2,1,0,2,0", "\r\nERROR\r\n"},
                     {"AT+CNMI=2,2,0,1,0", "\r\nERROR\r\n"},
                     {"AT+CNMI=2,1,0,1,0", "\r\nOK\r\n"}}},
        SessionCase{"ServiceAndAcknowledgement", Quiet(),
                    {{"AT+CSMS=1", "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
                     {"AT+CNMA", "\r\nOK\r\n"},
                     {"AT+CNMA=0", "\r\nOK\r\n"}}},
        SessionCase{"Storages", Quiet(),
                    {{"AT+CPMS=?", "\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n\r\nOK\r\n"},
                     {"AT+CPMS?", "\r\n+CPMS: \"SM\",0,30,\"SM\",0,30,\"SM\",0,30\r\n\r\nOK\r\n"},
                     {"AT+CPMS=\"SM\",\"SM\",\"SM\"", "\r\n+CPMS: 0,30,0,30,0,30\r\n\r\nOK\r\n"},
                     {"AT+CPMS=\"SM\"", "\r\n+CPMS: 0,30,0,30,0,30\r\n\r\nOK\r\n"},
                     {"AT+CPMS=\"ME\"", "\r\nERROR\r\n"},
                     {"AT+CMEE=1", "\r\nOK\r\n"},
                     {"AT+CPMS=\"SR\"", "\r\n+CMS ERROR: 302\r\n"}}},
        SessionCase{"StorageErrors", Quiet(),
                    {{"AT+CMEE=1", "\r\nOK\r\n"},
                     {"AT+CMGL=?", "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n"},
                     {"AT+CMGL=5", "\r\n+CMS ERROR: 304\r\n"},
                     {"AT+CMGL=\"ALL\"", "\r\n+CMS ERROR: 304\r\n"},
                     {"AT+CMGR=0", "\r\n+CMS ERROR: 321\r\n"},
                     {"AT+CMGR=31", "\r\n+CMS ERROR: 321\r\n"},
                     {"AT+CMGR=30", "\r\nOK\r\n"},
                     {"AT+CMGR", "\r\n+CME ERROR: 4\r\n"},
                     {"AT+CMGD=31", "\r\n+CMS ERROR: 321\r\n"},
                     {"AT+CMGD=1,5", "\r\n+CMS ERROR: 304\r\n"},
                     {"AT+CMGD=?", "\r\n+CMGD: (),(0-4)\r\n\r\nOK\r\n"},
                     {"AT+CMGF=1", "\r\nOK\r\n"},
                     {"AT+CMGL=?",
                      "\r\n+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")\r\n\r\nOK\r\n"},
                     {"AT+CMGL=\"NEW\"", "\r\n+CMS ERROR: 305\r\n"}}}));

// A line for RunControlCommand and the start its answer must have, so an error case can match
// "error: " without the reason.
struct ControlCase {
    const char *line;
    const char *answer; // its start
};

void PrintTo(const ControlCase &c, std::ostream *os)
{
    velmo::sim::test::PrintLabel(c.line, os);
}

class SimControlCommand : public testing::TestWithParam<ControlCase> {};

TEST_P(SimControlCommand, AnswersOkOrWhy)
{
    // Each case gets a fresh modem, so no command sees another case's settings.
    CSimModem modem(Quiet());
    // The streamed message is built only when the expectation fails. It then runs the same line a
    // second time on the same modem to show the answer.
    EXPECT_TRUE(RunControlCommand(modem, QString::fromUtf8(GetParam().line)).startsWith(GetParam().answer))
        << RunControlCommand(modem, QString::fromUtf8(GetParam().line)).toStdString();
}

// "incoming" answers with the number of parts the message was split into. The store summary of a
// fresh modem shows all counts at zero and the default capacity of 30.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimControlCommand,
    testing::Values(ControlCase{"incoming +447700900123|Hi", "ok incoming 1 part(s)"},
                    ControlCase{"incoming Velmo|abcdefghij|parts=3 ref16", "ok incoming 3 part(s)"},
                    ControlCase{"incoming +1|abc|parts=9", "error: "},
                    ControlCase{"incoming nothing", "error: "},
                    ControlCase{"store", "ok store used=0 capacity=30 unread=0 rejected=0 held=0 reports=0"},
                    ControlCase{"report-after 5", "ok"},
                    ControlCase{"report-after -1", "error: "},
                    ControlCase{"report-fail 101", "error: "},
                    ControlCase{"report-pending 30", "ok"},
                    ControlCase{"report-pending-then delivered", "error: "},
                    ControlCase{"report-message 0=failed", "error: "},
                    ControlCase{"report-number +44=soon", "error: "},
                    ControlCase{"zone -05:30", "ok"},
                    ControlCase{"zone +01:10", "error: "},
                    ControlCase{"sim-capacity 0", "error: "},
                    ControlCase{"sim-capacity 3", "ok"},
                    ControlCase{"reboot", "error: "}));

TEST(SimControlZone, StampsArrivalsInThatZone)
{
    ClockedModem m;
    ASSERT_EQ(RunControlCommand(m.modem, "zone -05:30"), "ok");
    // The line gives no time, so the arrival is stamped with the clock's `now`.
    m.Incoming("+1|x");
    m.modem.DueUnsolicited();
    const Listing listing = ListingOf(m.Say("AT+CMGR=1"));
    ASSERT_EQ(listing.pdus.size(), 1);
    // 20:43:03 UTC is 15:13:03 at -05:30: the stamp's last octet is 22 quarters, negative.
    EXPECT_TRUE(listing.pdus[0].contains("622131513130" "2A")) << listing.pdus[0].toStdString();
}

// The program's end of a simulated modem's pseudo-terminal, raw.
class SimMessageServiceOverPty : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Starts the server on a new pseudo-terminal. The test then opens the device path itself,
        // as the program would.
        server = CSimModemServer::StartOnPty(Quiet(), QString(), &error);
        ASSERT_TRUE(server) << error.toStdString();
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
        // O_NONBLOCK keeps a read from waiting when nothing is there; ReadUntil uses poll for the
        // waiting.
        fd = ::open(server->DevicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        tcgetattr(fd, &tio);
        // Raw mode turns off echo and line editing on this end, so bytes such as "\r" pass through
        // untranslated.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    void TearDown() override
    {
        // The server is stopped before its terminal end is closed.
        server.reset();
        if (fd >= 0)
            ::close(fd);
    }
    // What the line gives until `end` has come (or 10 s, a bound for a hung simulator).
    QByteArray ReadUntil(const QByteArray &end)
    {
        // Each wait for data is bounded by 10 s. On a timeout or a poll error, the bytes read so
        // far are returned, so the comparison shows what did come. A read that yields nothing
        // leaves `in` unchanged, and the loop polls again.
        QByteArray in;
        while (!in.endsWith(end)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                in.append(buffer, n);
        }
        return in;
    }

    std::unique_ptr<CSimModemServer> server;
    // -1 until SetUp opens the line, so TearDown closes only what was opened.
    int fd = -1;
};

// An arrival told to the server comes to the program unasked, and parts
// given a gap arrive one by one.
TEST_F(SimMessageServiceOverPty, AnnouncesArrivalsUnasked)
{
    // gap=20 spaces the two parts apart, so each one gets its own announcement as it arrives.
    EXPECT_EQ(server->Control("incoming +447700900123|abcdef|parts=2 gap=20"), "ok incoming 2 part(s)");
    // Waits up to 10 s until both parts are stored before reading the line.
    ASSERT_TRUE(server->WaitFor([](const CSimModem &modem) { return modem.Store().Used() == 2; }, 10000));
    // Reading stops after the second announcement, and nothing but the two announcements may have
    // come.
    EXPECT_EQ(ReadUntil("\"SM\",2\r\n"), "\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n");
    EXPECT_EQ(server->Control("store"), "ok store used=2 capacity=30 unread=2 rejected=0 held=0 reports=0");
}

// While a modem takes its time over an answer, what arrives meanwhile comes
// first, between the command and its answer.
TEST_F(SimMessageServiceOverPty, ArrivalComesWhileAnAnswerIsLate)
{
    velmo::sim::SimFaults faults;
    faults.latencyMs = 60000; // the answer never comes within the test: the server's end cuts the wait
    server->SetFaults(faults);
    ASSERT_EQ(::write(fd, "AT\r", 3), 3);
    // Makes sure the AT has reached the modem, with its answer being held back, before the arrival
    // is told to the server.
    ASSERT_TRUE(server->WaitForCommands(1, 10000));
    EXPECT_EQ(server->Control("incoming +447700900123|Hi"), "ok incoming 1 part(s)");
    // The exact match shows the announcement came on its own. No OK came ahead of it, and no echo,
    // since the profile is quiet.
    EXPECT_EQ(ReadUntil("\r\n+CMTI: \"SM\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n") << "before the OK";
}

} // namespace
