/*
 * Checks that line breaks in store text are escaped into a marker sequence and restored exactly,
 * so that an escaped value never holds a newline.
 */
#include "storage/LineBreakEscape.h"

#include <gtest/gtest.h>

using namespace velmo::storage;

TEST(LineBreakEscape, EscapesEveryLineBreakAndBack)
{
    struct SCase {
        QString text;
        QString escaped;
    };
    // Only LF is replaced. In the CRLF case the CR stays as text, and non-Latin characters pass
    // through unchanged.
    const SCase cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a\nb"), QStringLiteral("a|AP*|DX/b")},
        {QStringLiteral("\n\n"), QStringLiteral("|AP*|DX/|AP*|DX/")},
        {QStringLiteral("end\n"), QStringLiteral("end|AP*|DX/")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r|AP*|DX/b")},
        {QStringLiteral("Größe €\nok"), QStringLiteral("Größe €|AP*|DX/ok")},
    };
    for (const SCase &c : cases) {
        EXPECT_EQ(EscapeLineBreaks(c.text), c.escaped) << c.text.toStdString();
        EXPECT_EQ(UnescapeLineBreaks(c.escaped), c.text) << c.escaped.toStdString();
        EXPECT_FALSE(EscapeLineBreaks(c.text).contains(QLatin1Char('\n')));
    }
    // A partial escape is ordinary text.
    EXPECT_EQ(UnescapeLineBreaks(QStringLiteral("|AP*|DX")), QStringLiteral("|AP*|DX"));
}
