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
    EXPECT_EQ(CSMSException::NoResponse().Code(), 0x80040204u);

    // A system error shows the system's text for its number.
    const CSMSException missing = CSMSException::SystemError(ENOENT);
    EXPECT_EQ(missing.Code(), 0x80070000u | ENOENT);
    EXPECT_EQ(missing.GetErrorMessage(), QStringLiteral("No such file or directory"));
    EXPECT_TRUE(missing.Text().isEmpty());

    // A modem error always reports its own text.
    EXPECT_EQ(CSMSException::ModemError(QStringLiteral("+CMS ERROR: 304")).GetErrorMessage(),
              QStringLiteral("+CMS ERROR: 304"));
    EXPECT_FALSE(CSMSException::ModemError(QStringLiteral("x")).Code().has_value());
}

TEST(CSMSExceptionTest, ErrorTextOfHidesTheSuccessText)
{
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

void PrintTo(const ExtractCase &c, std::ostream *out)
{
    *out << '"' << QByteArray(c.response).toPercentEncoding(" +:>").constData() << '"';
}

class ExtractModemErrorTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractModemErrorTest, FindsTheErrorText)
{
    EXPECT_EQ(ExtractModemError(QString::fromLatin1(GetParam().response)), QString::fromLatin1(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ExtractModemErrorTest,
    ::testing::Values(ExtractCase{"AT+CMGS=23\r\r\n+CMS ERROR: 304\r\n", "+CMS ERROR: 304\r\n"},
                      ExtractCase{"AT+CPBR=1\r\r\n+CME ERROR: 21\r\n", "+CME ERROR: 21\r\n"},
                      ExtractCase{"+CME ERROR: 3\r\n+CMS ERROR: 500", "+CMS ERROR: 500"}, // CMS is looked for first
                      ExtractCase{"  ERROR \r\n", "ERROR"},
                      ExtractCase{"AT+CMGS=23\r\r\nERROR\r\n", "+CMS ERROR: 500"},
                      ExtractCase{"> ", ""},
                      ExtractCase{"\r\n+CMGS: 12\r\n\r\nOK\r\n", ""},
                      ExtractCase{"", ""}));

TEST(ExtractModemErrorTest, DirectVariantPassesItsOwnFailureText)
{
    const QString noResponse = QStringLiteral("Failed to receive a response from the modem.");
    EXPECT_EQ(ExtractModemErrorDirect(noResponse), noResponse);
    EXPECT_EQ(ExtractModemError(noResponse), QString());
    EXPECT_EQ(ExtractModemErrorDirect(QStringLiteral("ERROR")), QStringLiteral("ERROR"));
}

TEST(RaiseModemErrorTest, KeepsTheErrorLineWhole)
{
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
