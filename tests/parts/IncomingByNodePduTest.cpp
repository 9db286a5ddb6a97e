// The received-message and status-report table of the decoders' tests, read
// by node-pdu, a decoder this project did not write: it must read every PDU
// as the table (and so our decoders) does.

#include "modem/IncomingPduTable.h"
#include "parts/NodePdu.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace velmo::modem;
using namespace velmo::test;

namespace {

// node-pdu gives a time as seconds since the epoch and its zone in minutes.
void ExpectSameTime(const QJsonValue &stamp, const char *iso)
{
    // The table's ISO text is the reference, and it is compared in whole seconds and whole minutes
    // of offset; for example, "+01:00" must come back as zone 60 (3600 / 60).
    const QDateTime expected = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    const QJsonObject o = stamp.toObject();
    // JSON numbers arrive as doubles, so the epoch is cut to qint64 before the exact comparison.
    EXPECT_EQ(qint64(o.value(QStringLiteral("epoch")).toDouble()), expected.toSecsSinceEpoch()) << iso;
    EXPECT_EQ(o.value(QStringLiteral("zone")).toInt(), expected.offsetFromUtc() / 60) << iso;
}

// node-pdu gives the digits and an international flag separately; the '+' is put back only when
// the flag is true, so the result matches the table's sender or recipient form.
QString NodeNumber(const QJsonObject &o)
{
    const QString phone = o.value(QStringLiteral("phone")).toString();
    return o.value(QStringLiteral("international")).toBool() ? QLatin1Char('+') + phone : phone;
}

TEST(IncomingByNodePduTest, NodePduReadsTheReceivedMessagesAsWeDo)
{
    // All cases go to one node run in table order, and the answers come back in the same order, so
    // decoded[i] belongs to kDeliverCases[i].
    QStringList pdus;
    for (const IncomingDeliverCase &c : kDeliverCases)
        pdus << QString::fromLatin1(c.hex);
    QString failure;
    const std::vector<QJsonObject> decoded = RunNodePdu(QStringLiteral("parts/decode_incoming.js"), pdus, &failure);
    // On a count mismatch RunNodePdu has returned nothing and set the failure text, so the test
    // stops here and prints that text.
    ASSERT_EQ(decoded.size(), std::size(kDeliverCases)) << failure.toStdString();
    for (size_t i = 0; i < decoded.size(); ++i) {
        const IncomingDeliverCase &c = kDeliverCases[i];
        const QJsonObject &o = decoded[i];
        SCOPED_TRACE(c.name);
        // A PDU that was not read as a delivery ends the test, and the script's error for it is
        // shown.
        ASSERT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("deliver"))
            << o.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(NodeNumber(o), c.sender);
        // The -1 default makes a missing alphabet fail against 0, 1 and 2 alike.
        const int alphabet = o.value(QStringLiteral("alphabet")).toInt(-1);
        QString text = o.value(QStringLiteral("text")).toString();
        switch (c.coding) {
        case IncomingCoding::Gsm7:
            EXPECT_EQ(alphabet, 0);
            break;
        case IncomingCoding::EightBit:
            EXPECT_EQ(alphabet, 1);
            // Eight-bit data comes back as one character per octet; Latin-1 turns it into the
            // octets again, and upper-case hex gives the table's form, so octets 0x0A 0xFF become
            // "0AFF".
            text = QString::fromLatin1(text.toLatin1().toHex().toUpper()); // node gives the octets as characters
            break;
        case IncomingCoding::Ucs2:
            EXPECT_EQ(alphabet, 2);
            break;
        }
        EXPECT_EQ(text, c.text);
        // -1 means no concatenation header on both sides. The part count and index are checked
        // only when there is a reference.
        EXPECT_EQ(o.value(QStringLiteral("reference")).toInt(-1), c.reference);
        if (c.reference >= 0) {
            EXPECT_EQ(o.value(QStringLiteral("total")).toInt(), c.total);
            EXPECT_EQ(o.value(QStringLiteral("index")).toInt(), c.sequence);
        }
        ExpectSameTime(o.value(QStringLiteral("sent")), c.sentAt);
    }
}

TEST(IncomingByNodePduTest, NodePduReadsTheStatusReportsAsWeDo)
{
    QStringList pdus;
    for (const IncomingReportCase &c : kReportCases)
        pdus << QString::fromLatin1(c.hex);
    QString failure;
    const std::vector<QJsonObject> decoded = RunNodePdu(QStringLiteral("parts/decode_incoming.js"), pdus, &failure);
    ASSERT_EQ(decoded.size(), std::size(kReportCases)) << failure.toStdString();
    for (size_t i = 0; i < decoded.size(); ++i) {
        const IncomingReportCase &c = kReportCases[i];
        const QJsonObject &o = decoded[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("report"))
            << o.value(QStringLiteral("error")).toString().toStdString();
        // Status reports carry the reference of the message they report on, its recipient, a
        // status value, and two times: when it was sent and when it was discharged.
        EXPECT_EQ(o.value(QStringLiteral("reference")).toInt(-1), c.reference);
        EXPECT_EQ(NodeNumber(o), c.recipient);
        EXPECT_EQ(o.value(QStringLiteral("status")).toInt(-1), c.status);
        ExpectSameTime(o.value(QStringLiteral("sent")), c.sentAt);
        ExpectSameTime(o.value(QStringLiteral("discharged")), c.dischargedAt);
    }
}

} // namespace
