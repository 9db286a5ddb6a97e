// Recording accepted messages as JSON lines, as velmo-simmodem --record does.

#include "SimModem.h"
#include "SimRecorder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using velmo::sim::CSimModem;
using velmo::sim::CSimSubmissionRecorder;

namespace {

// Each non-empty line is parsed as its own JSON object, and a line that is not valid JSON becomes
// an empty object. A file that cannot be opened yields an empty list, so the size checks catch it
// instead of a crash.
QList<QJsonObject> ReadLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

TEST(SimRecorder, AppendsOneFlushedJsonLinePerMessage)
{
    CSimModem modem;
    // One PDU-mode and one text-mode message are sent, so both record shapes get written. In the
    // text-mode one, +CSMP sets coding 16, which is recorded as flash.
    modem.Feed("AT+CMGS=31\r0051000C914477000910320008AA110608041234030203A903BC03AD03B303B1\x1A");
    modem.Feed("AT+CMGF=1;+CSMP=17,167,0,16;+CMGS=\"+4412\"\rsay \"hi\"\x1A");
    ASSERT_EQ(modem.Submissions().size(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("sent.jsonl");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"mode\":\"earlier\"}\n");
    }
    CSimSubmissionRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.Open(path, &error)) << error.toStdString();
    ASSERT_TRUE(recorder.Write(modem.Submissions()[0]));
    // Readable at once, before the recorder is closed.
    EXPECT_EQ(ReadLines(path).size(), 2);
    ASSERT_TRUE(recorder.Write(modem.Submissions()[1]));

    // Reading two lines after one Write shows each Write reaches the file at once; after the
    // second Write the file holds three.
    const QList<QJsonObject> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]["mode"].toString(), "earlier") << "the file is appended to";
    const QJsonObject pdu = lines[1];
    EXPECT_EQ(pdu["mode"].toString(), "pdu");
    EXPECT_EQ(pdu["destination"].toString(), "+447700900123");
    // The PDU carries no service centre of its own and records an empty string. The text-mode
    // message below records the modem's default, since no AT+CSCA was sent.
    EXPECT_EQ(pdu["serviceCentre"].toString(), "");
    EXPECT_EQ(pdu["dcs"].toInt(), 8);
    EXPECT_TRUE(pdu["unicode"].toBool());
    EXPECT_FALSE(pdu["flash"].toBool());
    EXPECT_EQ(pdu["reference"].toInt(), 0x1234);
    EXPECT_EQ(pdu["total"].toInt(), 3);
    EXPECT_EQ(pdu["index"].toInt(), 2);
    EXPECT_EQ(pdu["text"].toString(), QString::fromUtf8("Ωμέγα"));
    EXPECT_EQ(pdu["raw"].toString(), "0051000C914477000910320008AA110608041234030203A903BC03AD03B303B1");
    EXPECT_EQ(pdu["messageReference"].toInt(), 1);
    const QJsonObject text = lines[2];
    EXPECT_EQ(text["mode"].toString(), "text");
    EXPECT_EQ(text["serviceCentre"].toString(), "+447785016005");
    EXPECT_TRUE(text["flash"].toBool());
    // A message outside any concatenation records -1 as its reference.
    EXPECT_EQ(text["reference"].toInt(), -1);
    EXPECT_EQ(text["text"].toString(), "say \"hi\"");

    // Open fails when the directory does not exist and fills the error text.
    CSimSubmissionRecorder nowhere;
    EXPECT_FALSE(nowhere.Open(dir.filePath("missing/dir/file"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
