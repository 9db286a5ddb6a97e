// The decoders of received messages and status reports: the table of real
// layouts, and what a damaged or foreign PDU gives.

#include "modem/IncomingPdu.h"
#include "modem/IncomingPduTable.h"

#include <gtest/gtest.h>

using namespace velmo::modem;
using namespace velmo::test;

namespace {

// Parses an expected time in Qt's ISO format. A string with an offset gives a QDateTime carrying
// that same offset, which the offset checks below rely on.
QDateTime Iso(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Each row must be recognised as a deliver by KindOfPdu and must decode to exactly the listed
// fields.
TEST(IncomingPduTest, ReceivedMessagesDecodeAsTheTableSays)
{
    for (const IncomingDeliverCase &c : kDeliverCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOfPdu(c.hex), IncomingKind::Deliver);
        QString error;
        const std::optional<DeliverMessage> m = DecodeDeliver(c.hex, &error);
        // An ASSERT inside the loop ends the whole test at the first row that fails to decode and
        // prints the decoder's reason, so later rows go unchecked.
        ASSERT_TRUE(m) << error.toStdString();
        EXPECT_EQ(m->sender, c.sender);
        EXPECT_EQ(m->coding, c.coding);
        EXPECT_EQ(m->text, c.text);
        // A header must exist exactly when the row's reference is zero or more. The guarded
        // comparison below then only runs when a header is really there.
        ASSERT_EQ(m->concat.has_value(), c.reference >= 0);
        if (m->concat) {
            EXPECT_EQ(*m->concat, (ConcatHeader{c.reference, c.total, c.sequence, c.sixteenBit}));
        }
        EXPECT_EQ(m->sentAt, Iso(c.sentAt));
        // QDateTime equality compares instants only: 10:30:05+02:00 equals 08:30:05Z. The offset
        // therefore needs a check of its own.
        EXPECT_EQ(m->sentAt.offsetFromUtc(), Iso(c.sentAt).offsetFromUtc()) << "the centre's own zone is kept";
    }
}

TEST(IncomingPduTest, StatusReportsDecodeAsTheTableSays)
{
    for (const IncomingReportCase &c : kReportCases) {
        SCOPED_TRACE(c.name);
        // Reports must be told apart from delivers before decoding; the damaged-input test checks
        // the reverse case.
        EXPECT_EQ(KindOfPdu(c.hex), IncomingKind::StatusReport);
        QString error;
        const std::optional<StatusReport> r = DecodeStatusReport(c.hex, &error);
        ASSERT_TRUE(r) << error.toStdString();
        EXPECT_EQ(r->reference, c.reference);
        EXPECT_EQ(r->recipient, c.recipient);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->State(), c.state);
        EXPECT_EQ(r->sentAt, Iso(c.sentAt));
        EXPECT_EQ(r->dischargedAt, Iso(c.dischargedAt));
        // Only the discharge time has its offset checked; sentAt is compared as an instant.
        EXPECT_EQ(r->dischargedAt.offsetFromUtc(), Iso(c.dischargedAt).offsetFromUtc());
    }
}

// Probes the ends of each range. 0x00 to 0x1F give Delivered and 0x20 to 0x3F give Pending. Every
// value from 0x40 up, including 0x60 to 0x7F and 0xFF, gives Failed.
TEST(IncomingPduTest, TheStatusRangesGiveTheirStates)
{
    const struct {
        int status;
        DeliveryState state;
    } cases[] = {
        {0x00, DeliveryState::Delivered}, {0x02, DeliveryState::Delivered}, {0x1F, DeliveryState::Delivered},
        {0x20, DeliveryState::Pending},   {0x3F, DeliveryState::Pending},   {0x40, DeliveryState::Failed},
        {0x5F, DeliveryState::Failed},    {0x60, DeliveryState::Failed},    {0x7F, DeliveryState::Failed},
        {0xFF, DeliveryState::Failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeliveryStateOf(c.status), c.state) << c.status;
}

TEST(IncomingPduTest, DamagedOrForeignPdusAreRefusedWithAReason)
{
    // The first rows of both tables are the valid base that each case cuts or corrupts, so
    // changing those rows changes what these cases probe.
    const QByteArray deliver = kDeliverCases[0].hex;
    const QByteArray report = kReportCases[0].hex;
    // chopped(1) leaves an odd digit count. replace puts two non-hex characters at digit 20.
    // chopped(4) drops the last two octets and left(40) keeps only the first 20. Each valid PDU is
    // also fed to the decoder of the other kind.
    const struct {
        const char *name;
        QByteArray hex;
        bool asDeliver;
    } cases[] = {
        {"empty", "", true},
        {"odd_length", deliver.chopped(1), true},
        {"not_hex", QByteArray(deliver).replace(20, 2, "ZZ"), true},
        {"cut_in_the_text", deliver.chopped(4), true},
        {"cut_before_the_text", deliver.left(40), true},
        {"a_report_is_no_message", report, true},
        {"a_message_is_no_report", deliver, false},
        {"report_cut_short", report.chopped(2), false},
        // A header length pointing past the data it lives in.
        {"header_longer_than_data", "07914477000900004409914477000910320000622131010350800205FF", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        if (c.asDeliver)
            EXPECT_FALSE(DecodeDeliver(c.hex, &error));
        else
            EXPECT_FALSE(DecodeStatusReport(c.hex, &error));
        // Every refusal must set a reason, not only return nothing.
        EXPECT_FALSE(error.isEmpty());
    }
    // KindOfPdu gives Other both for a four-digit string and for a PDU that is neither a deliver
    // nor a report.
    EXPECT_EQ(KindOfPdu("0791"), IncomingKind::Other);
    EXPECT_EQ(KindOfPdu("0001000C9144770009103200000568656C6C6F"), IncomingKind::Other) << "a stored SUBMIT";
}

TEST(IncomingPduTest, ANonsenseTimeStampLeavesTheMessageReadable)
{
    // Month 13 and a zone digit of F: the time is unknown, the text is still there.
    const QByteArray hex = "0791447700090000040C9144770009103200006231310103508F05E8329BFD06";
    // Called with the error argument left out, which the decoder must accept.
    const std::optional<DeliverMessage> m = DecodeDeliver(hex);
    ASSERT_TRUE(m);
    // Decoding succeeds while only the time is invalid, so a reader of sentAt has to check
    // isValid() first.
    EXPECT_FALSE(m->sentAt.isValid());
    EXPECT_EQ(m->text, QStringLiteral("hello"));
}

// Text-mode times read yy/MM/dd,hh:mm:ss with a zone counted in quarter hours. +08 becomes +02:00,
// -20 becomes -05:00, and the year 26 becomes 2026.
TEST(IncomingPduTest, TextModeReportsAreReadFromTheirLineOrAListing)
{
    // A number of type 145 comes back with a leading plus (447700900123 becomes +447700900123),
    // while type 129 keeps the number as written. The last line has no prefix and empty number
    // fields, so it gives an empty recipient.
    const struct {
        const char *line;
        int reference;
        QString recipient;
        int status;
        const char *dischargedAt;
    } cases[] = {
        {"+CDS: 6,46,\"+447700900123\",145,\"26/12/13,10:30:05+08\",\"26/12/13,10:31:00+08\",0", 46,
         QStringLiteral("+447700900123"), 0, "2026-12-13T10:31:00+02:00"},
        {"+CDS: 6,255,\"447700900123\",145,\"26/12/13,10:30:05-20\",\"26/12/13,10:31:00-20\",48", 255,
         QStringLiteral("+447700900123"), 48, "2026-12-13T10:31:00-05:00"},
        {"+CMGL: 3,\"REC UNREAD\",6,7,\"07700900123\",129,\"26/12/13,10:30:05+00\",\"26/12/13,10:31:00+00\",70", 7,
         QStringLiteral("07700900123"), 70, "2026-12-13T10:31:00Z"},
        {"6,0,,,\"26/12/13,10:30:05+00\",\"26/12/13,10:31:00+00\",0", 0, QString(), 0, "2026-12-13T10:31:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<StatusReport> r = ParseTextStatusReport(c.line);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reference, c.reference);
        EXPECT_EQ(r->recipient, c.recipient);
        EXPECT_EQ(r->status, c.status);
        // Only the discharge time is compared for text lines; sentAt is not checked here.
        EXPECT_EQ(r->dischargedAt, Iso(c.dischargedAt));
    }
    // All of these are refused: a line with a single field, one with a first field of 4 and
    // unreadable times, a reference of 300 (past the 255 accepted above), and an empty line.
    for (const char *bad : {"+CDS: 25", "+CDS: 4,46,\"+447700900123\",145,\"x\",\"y\",0",
                            "+CDS: 6,300,\"1\",129,\"26/12/13,10:30:05+00\",\"26/12/13,10:31:00+00\",0", ""})
        EXPECT_FALSE(ParseTextStatusReport(bad)) << bad;
}

} // namespace
