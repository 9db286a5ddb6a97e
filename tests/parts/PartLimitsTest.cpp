// The limits of a long message, end to end: each text of a table is sent
// through the simulated modem over a real pseudo-terminal, and what the modem
// received is taken apart by node-pdu, an SMS decoder this project did not
// write. Checked against the table and against the rules themselves: the
// number of parts, no part without text, each part as full as its header
// allows (an escape pair or a surrogate pair never split), the user data
// length within its limit, the concatenation counters, and the text put back
// together. Text mode, where a long text goes out as independent messages, is
// checked the same way on the texts the modem recorded.

#include "modem/MessagePlan.h"
#include "modem/SenderFixture.h"
#include "parts/NodePdu.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <map>
#include <ostream>

using namespace velmo::modem;
using namespace velmo::test;

namespace {

const QString kNumber = QStringLiteral("+447700900123"); // 12 digits: a full 160 or 70 fits one message

// The extension table of the GSM 7-bit alphabet (TS 23.038): each of these
// takes an escape septet and its own.
bool IsEscaped(QChar c)
{
    return QStringLiteral("\f^{}\\[~]|\u20AC").contains(c);
}

// What the character at `at` takes of a part: septets (GSM) or UTF-16 units
// (UCS2, where a surrogate pair goes whole).
int WidthAt(const QString &text, qsizetype at, bool unicode)
{
    if (unicode)
        return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
    return IsEscaped(text[at]) ? 2 : 1;
}

// Septets (GSM) or UTF-16 units (UCS2) of a whole text.
int Size(const QString &text, bool unicode)
{
    if (unicode)
        return int(text.size());
    int septets = 0;
    for (const QChar c : text)
        septets += IsEscaped(c) ? 2 : 1;
    return septets;
}

// One decoded PDU, as node-pdu reads it.
struct Decoded {
    QString error;
    QString phone;
    bool international = false;
    int alphabet = -1; // 0: GSM 7-bit, 2: UCS2
    int udl = -1;
    int reference = -1;
    int total = -1;
    int index = -1;
    QString text;
};

std::vector<Decoded> DecodeWithNodePdu(const QStringList &pdus, QString *failure)
{
    std::vector<Decoded> decoded;
    for (const QJsonObject &o : RunNodePdu(QStringLiteral("parts/decode_pdus.js"), pdus, failure)) {
        Decoded d;
        d.error = o.value(QStringLiteral("error")).toString();
        d.phone = o.value(QStringLiteral("phone")).toString();
        d.international = o.value(QStringLiteral("international")).toBool();
        d.alphabet = o.value(QStringLiteral("alphabet")).toInt(-1);
        d.udl = o.value(QStringLiteral("udl")).toInt(-1);
        d.reference = o.value(QStringLiteral("reference")).toInt(-1);
        d.total = o.value(QStringLiteral("total")).toInt(-1);
        d.index = o.value(QStringLiteral("index")).toInt(-1);
        d.text = o.value(QStringLiteral("text")).toString();
        decoded.push_back(d);
    }
    return decoded;
}

// Every part but the last is full: its next character would not have fitted.
void ExpectFull(const QStringList &parts, const QString &text, bool unicode, int room, const char *mode)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << mode << " part " << i + 1 << " of " << parts.size());
        EXPECT_FALSE(parts[i].isEmpty());
        const int size = Size(parts[i], unicode);
        EXPECT_LE(size, room);
        at += parts[i].size();
        if (i + 1 < parts.size() && at < text.size()) {
            EXPECT_GT(size + WidthAt(text, at, unicode), room) << "the next character would have fitted";
            // Nothing cut in two: no part ends on the first half of a surrogate pair.
            EXPECT_FALSE(parts[i].back().isHighSurrogate());
        }
    }
    EXPECT_EQ(parts.join(QString()), text);
}

struct LimitCase {
    const char *name;
    QString text;
    bool unicode;
    int pduParts;  // 0: refused as too long
    int textParts; // text mode; 0: refused as too long
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << c.name;
}

class PartLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PartLimitsTest, PduModeAsAnIndependentDecoderReadsIt)
{
    const LimitCase &c = GetParam();
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok()) << f.line.error.toStdString();
    f.SetOptions(false, c.unicode);
    const QString error = f.Send(Sender::Pdu, Sms(kNumber, c.text));
    const auto submissions = f.line.server->Submissions();
    EXPECT_TRUE(f.line.server->Refused().isEmpty());
    if (c.pduParts == 0) {
        EXPECT_EQ(error, RefusalText(PlanRefusal::TooManyParts, ConcatPartsNeeded(c.text, c.unicode)));
        EXPECT_EQ(SubmitCommands(f.line.server->Commands()), 0);
        EXPECT_TRUE(submissions.isEmpty());
        return;
    }
    ASSERT_EQ(error, QString());
    ASSERT_EQ(int(submissions.size()), c.pduParts);

    QStringList pdus;
    for (const auto &s : submissions)
        pdus << s.raw;
    QString failure;
    const std::vector<Decoded> decoded = DecodeWithNodePdu(pdus, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    std::map<int, QString> byIndex;
    const int room = c.pduParts == 1 ? (c.unicode ? 70 : 160) : (c.unicode ? 66 : 152);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const Decoded &d = decoded[i];
        SCOPED_TRACE(testing::Message() << "PDU " << i + 1 << ": " << pdus[qsizetype(i)].left(60).toStdString());
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_EQ(QLatin1Char('+') + d.phone, kNumber);
        EXPECT_TRUE(d.international);
        EXPECT_EQ(d.alphabet, c.unicode ? 2 : 0);
        EXPECT_FALSE(d.text.isEmpty());
        // The user data length counts septets (GSM) or octets (UCS2), the
        // header included: at most 160 or 140.
        if (c.unicode)
            EXPECT_EQ(d.udl, 2 * d.text.size() + (c.pduParts > 1 ? 7 : 0));
        else
            EXPECT_EQ(d.udl, Size(d.text, false) + (c.pduParts > 1 ? 8 : 0));
        EXPECT_LE(d.udl, c.unicode ? 140 : 160);
        if (c.pduParts == 1) {
            EXPECT_EQ(d.total, -1); // no concatenation header
            byIndex[1] = d.text;
            continue;
        }
        EXPECT_EQ(d.reference, decoded[0].reference);
        EXPECT_EQ(d.total, c.pduParts);
        EXPECT_EQ(d.index, int(i) + 1);
        EXPECT_TRUE(byIndex.emplace(d.index, d.text).second) << "index " << d.index << " twice";
    }
    QStringList parts;
    for (const auto &[index, text] : byIndex)
        parts << text;
    ExpectFull(parts, c.text, c.unicode, room, "PDU");
}

TEST_P(PartLimitsTest, TextModeAsTheModemRecordedIt)
{
    const LimitCase &c = GetParam();
    SenderFixture f(true);
    ASSERT_TRUE(f.line.ok()) << f.line.error.toStdString();
    f.SetOptions(false, c.unicode);
    const QString error = f.Send(Sender::Text, Sms(kNumber, c.text));
    const auto submissions = f.line.server->Submissions();
    EXPECT_TRUE(f.line.server->Refused().isEmpty());
    if (c.textParts == 0) {
        EXPECT_TRUE(error.startsWith(QStringLiteral("The message is too long"))) << error.toStdString();
        EXPECT_EQ(SubmitCommands(f.line.server->Commands()), 0);
        EXPECT_TRUE(submissions.isEmpty());
        return;
    }
    ASSERT_EQ(error, QString());
    ASSERT_EQ(int(submissions.size()), c.textParts);
    QStringList parts;
    for (const auto &s : submissions) {
        EXPECT_EQ(s.destination, kNumber);
        EXPECT_EQ(s.unicode, c.unicode);
        EXPECT_EQ(s.concatReference, -1); // independent messages
        parts << s.text;
    }
    ExpectFull(parts, c.text, c.unicode, c.unicode ? 70 : 160, "text");
}

QString Times(const QString &piece, int count)
{
    return piece.repeated(count);
}

const QString kZhe = QStringLiteral("\u0436");         // needs UCS2
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
const QString kEuro = QStringLiteral("\u20AC");        // an escaped character

INSTANTIATE_TEST_SUITE_P(
    Texts, PartLimitsTest,
    ::testing::Values(
        LimitCase{"Gsm160", Times("a", 160), false, 1, 1},
        LimitCase{"Gsm161", Times("a", 161), false, 2, 2},
        LimitCase{"Gsm152x2", Times("a", 304), false, 2, 2},
        LimitCase{"Gsm152x2Plus1", Times("a", 305), false, 3, 2},
        LimitCase{"Gsm301", Times("a", 301), false, 2, 2},
        // An escape pair at a part's last septet moves whole to the next part.
        LimitCase{"EscapeOverTheBorder", Times("a", 151) + kEuro + Times("b", 151), false, 3, 2},
        LimitCase{"EscapeEndsThePart", Times("a", 150) + kEuro + Times("b", 150), false, 2, 2},
        LimitCase{"EscapeOverATextBorder", Times("a", 159) + kEuro + Times("b", 10), false, 2, 2},
        LimitCase{"OnlyEscapes", Times("{", 320), false, 5, 4},
        LimitCase{"Ucs2_70", Times(kZhe, 70), true, 1, 1},
        LimitCase{"Ucs2_71", Times(kZhe, 71), true, 2, 2},
        LimitCase{"Ucs2_130", Times(kZhe, 130), true, 2, 2},
        LimitCase{"Ucs2_66x2Plus1", Times(kZhe, 133), true, 3, 2},
        // A surrogate pair is never split, in either mode.
        LimitCase{"PairOverTheBorder", Times(kZhe, 65) + kEmoji + Times(kZhe, 65), true, 3, 2},
        LimitCase{"PairEndsThePart", Times(kZhe, 64) + kEmoji + Times(kZhe, 66), true, 2, 2},
        LimitCase{"PairOverATextBorder", Times(kZhe, 69) + kEmoji + Times(kZhe, 10), true, 2, 2},
        // The header counts parts in one octet: 255 is the most one message takes.
        LimitCase{"Gsm255Parts", Times("x", 255 * 152), false, 255, 243},
        LimitCase{"Gsm256Parts", Times("x", 255 * 152 + 1), false, 0, 243},
        LimitCase{"TextMode256Messages", Times("x", 255 * 160 + 1), false, 0, 0}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

} // namespace
