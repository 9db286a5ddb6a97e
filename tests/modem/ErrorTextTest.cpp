// How modem and port failures become the texts users see.

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace velmo::modem;

TEST(CSMSExceptionTest, MessageRuleByKindOfError)
{
    // The no-response form shows the resource text, whatever text it carries.
    EXPECT_EQ(CSMSException::NoResponse(QStringLiteral("COM3")).GetErrorMessage(),
              QStringLiteral("Failed to receive a response from the modem."));
    // The code is the same for this kind whether or not a resource text is given.
    EXPECT_EQ(CSMSException::NoResponse().Code(), 0x80040204u);

    // A system error shows the system's text for its number.
    const CSMSException missing = CSMSException::SystemError(ENOENT);
    // The errno value fills the low bits: ENOENT is ORed into 0x80070000.
    EXPECT_EQ(missing.Code(), 0x80070000u | ENOENT);
    EXPECT_EQ(missing.GetErrorMessage(), QStringLiteral("No such file or directory"));
    // A system error carries no text of its own; its message comes from the number alone.
    EXPECT_TRUE(missing.Text().isEmpty());

    // A modem error always reports its own text.
    EXPECT_EQ(CSMSException::ModemError(QStringLiteral("+CMS ERROR: 304")).GetErrorMessage(),
              QStringLiteral("+CMS ERROR: 304"));
    // Modem errors have no numeric code, so Code is an empty optional.
    EXPECT_FALSE(CSMSException::ModemError(QStringLiteral("x")).Code().has_value());
}

// The kind of a failure is what callers decide on; the part it happened at
// is said in the text only once a part has gone out.
TEST(CSMSExceptionTest, KindsAndParts)
{
    using Kind = CSMSException::Kind;
    // Each factory sets one kind: a system error is a lost line, no response is no answer, and a
    // modem error is a refusal.
    EXPECT_EQ(CSMSException::SystemError(EIO).GetKind(), Kind::LineLost);
    EXPECT_EQ(CSMSException::NoResponse().GetKind(), Kind::NoAnswer);
    EXPECT_EQ(CSMSException::ModemError(QStringLiteral("+CMS ERROR: 38")).GetKind(), Kind::Refused);

    // InPart(n, total) counts n - 1 parts as sent. Part 1 leaves the text alone, and later parts
    // add a prefix that reads Refused after for refusals and After for other kinds.
    // MayHaveBeenSent holds for a missing verdict and for a line lost after the body, but InPart
    // does not set it, as the line lost at the second of 2 parts shows.
    const struct {
        const char *what;
        CSMSException error;
        bool maySent;
        const char *text;
    } cases[] = {
        {"refused", CSMSException::ModemError(QStringLiteral("+CMS ERROR: 38")), false, "+CMS ERROR: 38"},
        {"refused at the first of 3 parts", CSMSException::ModemError(QStringLiteral("+CMS ERROR: 38")).InPart(1, 3), false,
         "+CMS ERROR: 38"},
        {"refused at the second of 3 parts", CSMSException::ModemError(QStringLiteral("+CMS ERROR: 38")).InPart(2, 3), false,
         "Refused after 1 of 3 parts: +CMS ERROR: 38"},
        {"no verdict", CSMSException::Failure(Kind::NoVerdict, QString::fromLatin1(kNoVerdictText)), true,
         "No answer from the modem: may have been sent"},
        {"no verdict on the last of 3 parts",
         CSMSException::Failure(Kind::NoVerdict, QString::fromLatin1(kNoVerdictText)).InPart(3, 3), true,
         "After 2 of 3 parts: No answer from the modem: may have been sent"},
        {"line lost before the body", CSMSException::SystemError(EIO), false, "Input/output error"},
        {"line lost after the body", CSMSException::SystemError(EIO).AfterBody(), true, "Input/output error"},
        {"line lost at the second of 2 parts", CSMSException::SystemError(EIO).InPart(2, 2), false,
         "After 1 of 2 parts: Input/output error"},
    };
    // what() must give the same text as ErrorTextOf, prefix included.
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.MayHaveBeenSent(), c.maySent) << c.what;
        EXPECT_EQ(ErrorTextOf(c.error), QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(QString::fromUtf8(c.error.what()), QString::fromLatin1(c.text)) << c.what;
    }
    const CSMSException partly = CSMSException::ModemError(QStringLiteral("ERROR")).InPart(3, 4);
    // Part 3 of 4 means two parts went out before it, and Reason keeps the bare text without the
    // part prefix.
    EXPECT_EQ(partly.PartsSent(), 2);
    EXPECT_EQ(partly.PartCount(), 4);
    EXPECT_EQ(partly.Reason(), QStringLiteral("ERROR"));
}

TEST(CSMSExceptionTest, ErrorTextOfHidesTheSuccessText)
{
    // errno is cleared first so that a value left over from earlier calls cannot stand in for the
    // 0 below.
    errno = 0;
    EXPECT_EQ(ErrorTextOf(CSMSException::SystemError(0)), QString()); // "completed successfully" is no error
    EXPECT_EQ(ErrorTextOf(CSMSException::SystemError(EACCES)), QStringLiteral("Permission denied"));
    EXPECT_EQ(ErrorTextOf(CSMSException::ModemError(QStringLiteral("ERROR"))), QStringLiteral("ERROR"));
    // The calling thread's errno stands in for 0.
    errno = EBUSY;
    EXPECT_EQ(ErrorTextOf(CSMSException::SystemError(0)), QStringLiteral("Device or resource busy"));
}

struct ExtractCase {
    const char *response;
    const char *error;
};

// gtest prints each parameter through this; space, plus, colon and greater-than are left as they
// are, while CR and LF become percent escapes, so each case stays on one readable line.
void PrintTo(const ExtractCase &c, std::ostream *out)
{
    *out << '"' << QByteArray(c.response).toPercentEncoding(" +:>").constData() << '"';
}

class ExtractModemErrorTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractModemErrorTest, FindsTheErrorText)
{
    // Going by the cases, +CMS ERROR is found before +CME ERROR, the found text runs from the
    // error to the end of the answer with its line break kept, a bare ERROR is trimmed, and a
    // prompt, a success or nothing gives empty.
    EXPECT_EQ(ExtractModemError(QString::fromLatin1(GetParam().response)), QString::fromLatin1(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ExtractModemErrorTest,
    ::testing::Values(ExtractCase{"AT+CMGS=23\r\r\n+CMS ERROR: 304\r\n", "+CMS ERROR: 304\r\n"},
                      ExtractCase{"AT+CPBR=1\r\r\n+CME ERROR: 21\r\n", "+CME ERROR: 21\r\n"},
                      ExtractCase{"+CME ERROR: 3\r\n+CMS ERROR: 500", "+CMS ERROR: 500"}, // CMS is looked for first
                      ExtractCase{"  ERROR \r\n", "ERROR"},
                      // A bare ERROR has no code, and none is made up for it.
                      ExtractCase{"AT+CMGS=23\r\r\nERROR\r\n", "ERROR"},
                      ExtractCase{"> ", ""},
                      ExtractCase{"\r\n+CMGS: 12\r\n\r\nOK\r\n", ""},
                      ExtractCase{"", ""}));

TEST(ExtractModemErrorTest, DirectVariantPassesItsOwnFailureText)
{
    const QString noResponse = QStringLiteral("Failed to receive a response from the modem.");
    // The direct form hands its own no-response text back as the error, while the plain form finds
    // no error in that text and gives empty.
    EXPECT_EQ(ExtractModemErrorDirect(noResponse), noResponse);
    EXPECT_EQ(ExtractModemError(noResponse), QString());
    EXPECT_EQ(ExtractModemErrorDirect(QStringLiteral("ERROR")), QStringLiteral("ERROR"));
}

TEST(RaiseModemErrorTest, KeepsTheErrorLineWhole)
{
    // RaiseModemError is expected to throw for every row; the kept text runs up to the end of the
    // first error line, so an echo before it stays, while a final OK or a following +CMTI is
    // dropped.
    const struct {
        const char *text;
        const char *kept;
    } cases[] = {
        {"+CMS ERROR: 304 Invalid PDU mode parameter", "+CMS ERROR: 304 Invalid PDU mode parameter"},
        {"AT+CMGS=23\r\r\n+CMS ERROR: 330\r\n", "AT+CMGS=23\r\r\n+CMS ERROR: 330"},
        {"+CME ERROR: 010 SIM not inserted", "+CME ERROR: 010 SIM not inserted"},
        // Text-form errors are shown whole, and only the error line is kept.
        {"+CMS ERROR: Unidentified subscriber", "+CMS ERROR: Unidentified subscriber"},
        {"+CME ERROR: SIM not inserted\r\n\r\nOK\r\n", "+CME ERROR: SIM not inserted"},
        {"+CMS ERROR: 330\r\n+CMTI: \"SM\",3\r\n", "+CMS ERROR: 330"},
        {"+CMS ERROR: 304 Invalid PDU mode.", "+CMS ERROR: 304 Invalid PDU mode."}, // ends with "." -> whole
        {"+CMS ERROR: 5", "+CMS ERROR: 5"},                                     // shorter than the cut
        {"Modem not supported phonebook reading command.", "Modem not supported phonebook reading command."},
        {"ERROR", "ERROR"},
    };
    for (const auto &c : cases) {
        try {
            RaiseModemError(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const CSMSException &error) {
            EXPECT_EQ(ErrorTextOf(error), QString::fromLatin1(c.kept)) << c.text;
        }
    }
}
