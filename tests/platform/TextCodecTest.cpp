#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using velmo::platform::FromAnsi;
using velmo::platform::ToAnsi;

namespace {

TEST(TextCodec, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
    // Distinct bytes must give distinct characters, or the round trip is luck.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text.indexOf(text.at(b)), b) << "byte " << b;
}

struct SCharCase {
    char16_t character;
    unsigned char byte;
};

TEST(TextCodec, WindowsCharactersMapBothWays)
{
    const SCharCase cases[] = {
        {u'\u20AC', 0x80}, // euro sign
        {u'\u0152', 0x8C}, // OE ligature
        {u'\u017E', 0x9E}, // z caron
        {u'\u0178', 0x9F}, // Y diaeresis
        {u'\u00FF', 0xFF}, // y diaeresis
        {u'\u2122', 0x99}, // trade mark
        {u'\u0081', 0x81}, // the unassigned bytes stand for themselves
        {u'\u008D', 0x8D},
        {u'\u008F', 0x8F},
        {u'\u0090', 0x90},
        {u'\u009D', 0x9D},
        {u'A', 'A'},
        {u'\u00E9', 0xE9},
    };
    for (const SCharCase &c : cases) {
        const QString text(QChar(c.character));
        EXPECT_EQ(ToAnsi(text), QByteArray(1, char(c.byte))) << "U+" << std::hex << unsigned(c.character);
        EXPECT_EQ(FromAnsi(QByteArray(1, char(c.byte))), text) << "byte " << std::hex << unsigned(c.byte);
    }
}

TEST(TextCodec, UnencodableCharactersBecomeQuestionMarks)
{
    struct SCase {
        QString text;
        QByteArray bytes;
    };
    const SCase cases[] = {
        {QStringLiteral("日本"), "??"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), "a?b"},        // a surrogate pair is one character
        {QString(QChar(0x0080)), "?"},                                // C1 controls other than the holes
        {QString(QChar(0x009F)), "?"},
        {QString(QChar(0x0160)) + QChar(0x0161), "\x8A\x9A"},         // S caron both cases
        {QString(QChar(0xD800)) + QLatin1Char('x'), "?x"},            // a lone surrogate
        {QStringLiteral("\u03A9\u20AC"), "?\x80"},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(ToAnsi(c.text), c.bytes) << c.text.toStdString();
    EXPECT_FALSE(ToAnsi(QStringLiteral("日本 😀")).contains('\x1A'));
}

TEST(TextCodec, NulPassesThrough)
{
    const QByteArray bytes("a\0b", 3);
    const QString text = FromAnsi(bytes);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text.at(1).unicode(), 0);
    EXPECT_EQ(ToAnsi(text), bytes);
}

} // namespace
