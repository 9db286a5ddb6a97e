// What turns the trace on: the --verbose switch, VELMO_TRACE, and nothing
// else by default.

#include "platform/Trace.h"

#include <gtest/gtest.h>

using namespace velmo::trace;

// Each row pairs the switch and the variable's text with the rules expected. "0", "no" and an
// empty value leave tracing off. "1", "yes" and "all" turn on every category, even with spaces
// around them or in capitals. A comma list turns on the named categories, one rule per line. The
// switch gives the all-categories rule whatever the variable says.
TEST(Trace, RulesForEachRequest)
{
    const struct {
        bool verbose;
        const char *variable;
        const char *rules;
    } cases[] = {
        {false, "", ""},
        {false, "0", ""},
        {false, "no", ""},
        {true, "", "velmo.*.debug=true"},
        {true, "0", "velmo.*.debug=true"}, // the switch wins
        {false, "1", "velmo.*.debug=true"},
        {false, " ALL ", "velmo.*.debug=true"},
        {false, "yes", "velmo.*.debug=true"},
        {false, "modem", "velmo.modem.debug=true"},
        {false, "modem, sending", "velmo.modem.debug=true\nvelmo.sending.debug=true"},
        {false, "modem,nosuch", "velmo.modem.debug=true"}, // unknown names are left out
        {false, "*", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TraceRules(c.verbose, QString::fromLatin1(c.variable)), QString::fromLatin1(c.rules))
            << c.verbose << " '" << c.variable << "'";
}

// Each category must start with debug off and warnings on. Its name must also be "velmo." followed
// by a name that CategoryNames accepts; mid(6) drops the six characters of "velmo.".
TEST(Trace, CategoriesAreOffByDefault)
{
    for (const QLoggingCategory *category : {&lcApp(), &lcModem(), &lcDevices(), &lcSending(), &lcRecords(),
                                             &lcWorkbook()}) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
        EXPECT_TRUE(QString::fromLatin1(category->categoryName()).startsWith(QStringLiteral("velmo.")));
        EXPECT_TRUE(CategoryNames().contains(QString::fromLatin1(category->categoryName()).mid(6)));
    }
}

TEST(Trace, TheVerboseSwitchIsTakenWherever)
{
    QStringList args = {QStringLiteral("send"), QStringLiteral("--verbose"), QStringLiteral("COM7"),
                        QStringLiteral("--verbose")};
    // Every "--verbose" is removed, wherever it stands and however often it appears, and the other
    // arguments keep their order.
    EXPECT_TRUE(TakeVerboseSwitch(args));
    EXPECT_EQ(args, (QStringList{QStringLiteral("send"), QStringLiteral("COM7")}));
    // With the switch already taken out, a second call finds none and reports false.
    EXPECT_FALSE(TakeVerboseSwitch(args));
}

TEST(Trace, AnAnswerTakesOneLine)
{
    // OneLine writes carriage returns and line feeds as the two-character escapes, so a modem
    // answer logs on one line.
    EXPECT_EQ(OneLine(QStringLiteral("+CSMS: (0,1)\r\n\r\nOK")), QStringLiteral("+CSMS: (0,1)\\r\\n\\r\\nOK"));
    // Other control characters become \x and two lower-case hex digits, while non-ASCII letters
    // pass through unchanged.
    EXPECT_EQ(OneLine(QStringLiteral("> \x1A\x1B")), QStringLiteral("> \\x1a\\x1b"));
    EXPECT_EQ(OneLine(QStringLiteral("Grüße")), QStringLiteral("Grüße"));
}
