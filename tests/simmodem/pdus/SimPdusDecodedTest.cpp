// The PDUs the simulated modem hands a program, read back by node-pdu, an SMS
// decoder this project did not write: received messages (GSM 7-bit with the
// extension table, UCS2 with an emoji, 8-bit data, long ones with 8- and
// 16-bit references arriving out of order, an alphanumeric sender, a negative
// time zone) as AT+CMGL lists them, and status reports as +CDS gives them.
// The fixture parts.install_node_pdu installs node-pdu into the build tree.

#include "SimControl.h"
#include "SimModem.h"
#include "parts/NodePdu.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

using velmo::sim::CSimModem;
using velmo::sim::SimIncomingMessage;
using velmo::sim::SimProfile;

namespace {

std::vector<QJsonObject> DecodeWithNodePdu(const QStringList &pdus, QString *failure)
{
    return velmo::test::RunNodePdu(QStringLiteral("simmodem/pdus/decode_received.js"), pdus, failure);
}

QDateTime Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

QByteArray Answer(CSimModem &modem, const QByteArray &line)
{
    QByteArray out;
    for (const CSimModem::Output &output : modem.Feed(line + "\r"))
        out += output.bytes;
    return out;
}

// The PDU lines of a listing or of +CDS lines, in order.
QStringList PdusIn(const QByteArray &answer)
{
    QStringList pdus;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{20,}$"));
    for (const QString &line : QString::fromLatin1(answer).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (hex.match(line).hasMatch())
            pdus.append(line);
    return pdus;
}

// A received message as node-pdu should read it back, part by part.
struct Expected {
    QString line;        // the "incoming" control command's argument
    QString sender;      // node-pdu's phone: no '+'
    int senderType;      // 1 international, 0 unknown, 5 alphanumeric
    int alphabet;        // 0 GSM 7-bit, 1 8-bit, 2 UCS2
    int messageClass;
    QString text;        // the whole message (8-bit: hex)
    int reference;       // -1: one part
    int referenceOctets;
    std::vector<int> sequences; // as they arrive
    QDateTime sent;
    int zone;
};

TEST(SimPdusDecodedByNodePdu, ReceivedMessagesAndStatusReportsReadBackAsMade)
{
    SimProfile profile;
    profile.echo = false;
    CSimModem modem(profile);
    QDateTime now = Utc(2026, 12, 13, 20, 43, 3);
    modem.SetClock([&now] { return now; });

    const QString longGsm = QStringLiteral("Long 7-bit text with {braces} and \u20AC, ").repeated(5);
    const QString longUcs2 = QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600 ").repeated(15);
    const std::vector<Expected> expected = {
        {QStringLiteral("+447700900123|Ext \u20AC[]{}^~\\|\\\\ end|time=2026-12-13T21:00:00+01:00"),
         "447700900123", 1, 0, -1, QStringLiteral("Ext \u20AC[]{}^~|\\ end"), -1, 0, {}, Utc(2026, 12, 13, 20, 0, 0), 60},
        {QStringLiteral("+15551234567|Smile \U0001F600 ok|time=2026-06-01T08:15:30-05:30"), "15551234567", 1, 2, -1,
         QStringLiteral("Smile \U0001F600 ok"), -1, 0, {}, Utc(2026, 6, 1, 13, 45, 30), -330},
        {QStringLiteral("07700900123|00FF7F8081|8bit class=1 time=2026-12-13T21:00:00+01:00"), "07700900123", 0, 1, 1,
         QStringLiteral("00FF7F8081"), -1, 0, {}, Utc(2026, 12, 13, 20, 0, 0), 60},
        {QStringLiteral("+447700900124|%1|ref=200 order=reverse time=2026-12-13T21:00:00+01:00").arg(longGsm),
         "447700900124", 1, 0, -1, longGsm, 200, 1, {2, 1}, Utc(2026, 12, 13, 20, 0, 0), 60},
        {QStringLiteral("Velmo|%1|ref16 ref=4660 order=2,3,1 time=2026-12-13T21:00:00+01:00").arg(longUcs2), "Velmo",
         5, 2, -1, longUcs2, 4660, 2, {2, 3, 1}, Utc(2026, 12, 13, 20, 0, 0), 60},
    };
    for (const Expected &e : expected)
        ASSERT_EQ(velmo::sim::RunControlCommand(modem, "incoming " + e.line).left(2), "ok") << e.line.toStdString();
    modem.DueUnsolicited();
    QStringList pdus = PdusIn(Answer(modem, "AT+CMGL=4"));

    // Status reports, given at once: one delivered, one failed, to a number
    // given back in its national form.
    ASSERT_EQ(velmo::sim::RunControlCommand(modem, "report-message 2=failed"), "ok");
    ASSERT_EQ(velmo::sim::RunControlCommand(modem, "country 44"), "ok");
    ASSERT_EQ(velmo::sim::RunControlCommand(modem, "report-national-prefix 0"), "ok");
    ASSERT_EQ(velmo::sim::RunControlCommand(modem, "zone -03:00"), "ok");
    Answer(modem, "AT+CNMI=2,1,0,1,0");
    for (int i = 0; i < 2; ++i) {
        modem.Feed("AT+CMGS=16\r");
        modem.Feed("0031000C914477000910320000A702C834\x1A");
    }
    now = now.addSecs(5);
    const QStringList reports = PdusIn(modem.DueUnsolicited());
    ASSERT_EQ(reports.size(), 2);
    pdus += reports;

    QString failure;
    const std::vector<QJsonObject> decoded = DecodeWithNodePdu(pdus, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    std::size_t at = 0;
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.line.left(40).toStdString());
        const std::size_t count = std::max<std::size_t>(1, e.sequences.size());
        ASSERT_LE(at + count, decoded.size());
        std::vector<std::pair<int, QString>> texts;
        std::vector<int> sequences;
        for (std::size_t i = 0; i < count; ++i) {
            const QJsonObject d = decoded[at + i];
            ASSERT_EQ(d["kind"].toString(), "deliver") << d["error"].toString().toStdString();
            EXPECT_EQ(d["serviceCentre"].toString(), "447785016005");
            EXPECT_EQ(d["sender"]["phone"].toString(), e.sender);
            EXPECT_EQ(d["sender"]["type"].toInt(), e.senderType);
            EXPECT_EQ(d["alphabet"].toInt(), e.alphabet);
            EXPECT_EQ(d["messageClass"].toInt(), e.messageClass);
            EXPECT_EQ(qint64(d["sent"]["time"].toDouble()), e.sent.toSecsSinceEpoch());
            EXPECT_EQ(d["sent"]["zone"].toInt(), e.zone);
            if (e.reference >= 0) {
                EXPECT_EQ(d["reference"].toInt(), e.reference);
                EXPECT_EQ(d["referenceOctets"].toInt(), e.referenceOctets);
                EXPECT_EQ(d["total"].toInt(), int(count));
                sequences.push_back(d["sequence"].toInt());
            } else {
                EXPECT_TRUE(d["reference"].isNull());
            }
            texts.emplace_back(d["sequence"].toInt(), d["text"].toString());
        }
        EXPECT_EQ(sequences, e.sequences);
        std::sort(texts.begin(), texts.end());
        QString joined;
        for (const auto &[sequence, text] : texts)
            joined += text;
        EXPECT_EQ(joined, e.text);
        at += count;
    }

    ASSERT_EQ(decoded.size(), at + 2);
    const int statuses[] = {0x00, 0x41};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject d = decoded[at + std::size_t(i)];
        ASSERT_EQ(d["kind"].toString(), "report") << d["error"].toString().toStdString();
        EXPECT_EQ(d["reference"].toInt(), i + 1);
        EXPECT_EQ(d["recipient"]["phone"].toString(), "07700900123");
        EXPECT_EQ(d["recipient"]["type"].toInt(), 0);
        EXPECT_EQ(d["status"].toInt(), statuses[i]);
        EXPECT_EQ(qint64(d["submitted"]["time"].toDouble()), Utc(2026, 12, 13, 20, 43, 3).toSecsSinceEpoch());
        EXPECT_EQ(qint64(d["discharged"]["time"].toDouble()), Utc(2026, 12, 13, 20, 43, 8).toSecsSinceEpoch());
        EXPECT_EQ(d["submitted"]["zone"].toInt(), -180);
        EXPECT_EQ(d["discharged"]["zone"].toInt(), -180);
    }
}

} // namespace
