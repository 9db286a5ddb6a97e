// Reading a device's message storage in PDU mode: the listing and read
// answers as modems give them, and the dialogue's commands and verdicts.

#include "modem/DeviceStorage.h"
#include "support/ScriptedDevice.h"

#include <gtest/gtest.h>

namespace velmo::modem {
namespace {

// Both PDUs are compared only as whole hex lines; kPduA must stay even-length, since chopping one
// digit off it is what makes the odd-length case below.
constexpr const char *kPduA = "0791447700090000040C9144770009103200006221310103508013C8329BFD066D50F7B79C4DDEA4409B720D";
constexpr const char *kPduB = "079144770009000006000C91447700091032622131010350806221310113008046";

// One named listing answer and the entries ParseStoredListing should return from it, in order.
struct ListingCase {
    const char *name;
    QByteArray answer;
    std::vector<StoredPdu> expected;
};

TEST(DeviceStorageTest, ListingsAreReadAsModemsGiveThem)
{
    const QByteArray a(kPduA), b(kPduB);
    // Header fields are index, status, an optional alpha that may be quoted and hold a comma, and
    // length; status 0 is Unread, 1 is Read and 3 is Sent. An entry is kept only when a good
    // header is followed straight by an even-length hex line, and a listing cut short keeps the
    // entries already whole.
    const ListingCase cases[] = {
        {"empty_alpha", "AT+CMGL=4\r\r\n+CMGL: 1,0,,40\r\n" + a + "\r\n+CMGL: 7,1,,33\r\n" + b + "\r\n\r\nOK\r\n",
         {{1, StoredState::Unread, 40, a}, {7, StoredState::Read, 33, b}}},
        {"no_alpha_field", "\r\n+CMGL: 3,1,40\r\n" + a + "\r\nOK\r\n", {{3, StoredState::Read, 40, a}}},
        {"quoted_alpha_with_comma", "+CMGL: 12,0,\"Bank, Ltd\",40\r\n" + a + "\r\nOK\r\n",
         {{12, StoredState::Unread, 40, a}}},
        {"lower_case_hex_is_upper_cased", "+CMGL: 2,0,,40\r\n" + a.toLower() + "\r\nOK\r\n",
         {{2, StoredState::Unread, 40, a}}},
        {"header_without_pdu_line_is_left_out", "+CMGL: 1,0,,40\r\n+CMGL: 2,0,,40\r\n" + a + "\r\nOK\r\n",
         {{2, StoredState::Unread, 40, a}}},
        {"odd_or_non_hex_pdu_is_left_out", "+CMGL: 1,0,,40\r\n" + a.chopped(1) + "\r\n+CMGL: 2,0,,40\r\nZZ\r\nOK\r\n",
         {}},
        {"stray_hex_line_without_header", b + "\r\n+CMGL: 4,3,,40\r\n" + a + "\r\nOK\r\n", {{4, StoredState::Sent, 40, a}}},
        {"bad_stat_or_index", "+CMGL: x,0,,40\r\n" + a + "\r\n+CMGL: 5,9,,40\r\n" + a + "\r\nOK\r\n", {}},
        {"cut_short", "+CMGL: 1,0,,40\r\n" + a + "\r\n+CMGL: 2,0,,40\r\n", {{1, StoredState::Unread, 40, a}}},
    };
    for (const ListingCase &c : cases)
        EXPECT_EQ(ParseStoredListing(c.answer), c.expected) << c.name;
}

TEST(DeviceStorageTest, ReadAndStorageAnswers)
{
    const QByteArray a(kPduA);
    // +CMGR carries no index, so the one asked for, 5, is passed in and set on the result; a bare
    // OK means nothing is stored in that place.
    const std::optional<StoredPdu> read = ParseStoredMessage("AT+CMGR=5\r\r\n+CMGR: 1,,40\r\n" + a + "\r\nOK\r\n", 5);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (StoredPdu{5, StoredState::Read, 40, a}));
    EXPECT_FALSE(ParseStoredMessage("\r\nOK\r\n", 5)) << "an empty place";

    // Only the first storage's name, used count and total are taken; a name with no counts, or no
    // +CPMS line at all, gives nothing.
    EXPECT_EQ(ParseStorageUse("+CPMS: \"SM\",3,30,\"SM\",3,30,\"SM\",3,30\r\nOK"), (StorageUse{"SM", 3, 30}));
    EXPECT_EQ(ParseStorageUse("+CPMS: \"ME\",0,100"), (StorageUse{"ME", 0, 100}));
    EXPECT_FALSE(ParseStorageUse("+CPMS: \"SM\""));
    EXPECT_FALSE(ParseStorageUse("OK"));
}

TEST(DeviceStorageTest, AnnouncingKeepsTheOtherMessageIndications)
{
    // AnnouncingSetting forces the first two fields to 2,1 and copies the rest of the current
    // +CNMI, so a fourth field of 2 survives; with only two fields, an error or nothing, just 2,1
    // is sent.
    const struct {
        QByteArray current;
        QByteArray setting;
    } cases[] = {
        {"+CNMI: 0,0,0,0,0\r\nOK", "AT+CNMI=2,1,0,0,0"},
        {"AT+CNMI?\r\r\n+CNMI: 1,0,0,2,1\r\n\r\nOK\r\n", "AT+CNMI=2,1,0,2,1"}, // stored reports stay
        {"+CNMI: 2,2", "AT+CNMI=2,1"},
        {"ERROR", "AT+CNMI=2,1"},
        {"", "AT+CNMI=2,1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnnouncingSetting(c.current), c.setting) << c.current.toStdString();
}

class StorageDialogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A modem that never finishes its answer is given up on at this deadline.
        pacing.readDeadlineMs = 300 * Pacing::kTestTimeScale;
        // The port was built with the default test pacing, so the changed deadline is handed to it
        // before Open.
        port.SetPacing(pacing);
        port.Open(unsigned(pacing.quietTimeMs), 1);
    }
    // Queues one reply per command, each as its own single-chunk list, after any replies left from
    // earlier scripts.
    void Script(std::initializer_list<QByteArray> replies)
    {
        for (const QByteArray &reply : replies)
            opener.line->replies << QList<QByteArray>{reply};
    }
    QByteArray Written()
    {
        // written is copied out while the scripted line's lock is held.
        std::lock_guard lock(opener.line->lock);
        return opener.line->written;
    }
    test::CScriptedOpener opener;
    Pacing pacing = Pacing::ForTests(100);
    CSMSSerialPort port{&opener, pacing};
};

TEST_F(StorageDialogueTest, AListingSetsPduModeAsksTheCountsAndListsEverything)
{
    Script({"\r\nOK\r\n", "\r\n+CPMS: \"SM\",1,30,\"SM\",1,30\r\n\r\nOK\r\n",
            "\r\n+CMGL: 4,0,,40\r\n" + QByteArray(kPduA) + "\r\n\r\nOK\r\n"});
    const StorageListing listing = ListStoredMessages(port);
    ASSERT_TRUE(listing.ok) << listing.error.toStdString();
    // The exact bytes written fix the order: PDU mode first, then the storage counts, then a
    // listing of every status, each command ending in a carriage return.
    EXPECT_EQ(Written(), "AT+CMGF=0\rAT+CPMS?\rAT+CMGL=4\r");
    EXPECT_EQ(listing.use, (StorageUse{"SM", 1, 30}));
    ASSERT_EQ(listing.messages.size(), 1u);
    EXPECT_EQ(listing.messages[0].index, 4);
}

TEST_F(StorageDialogueTest, ARefusalOrSilenceIsReportedNotTakenForAnEmptyStorage)
{
    // The +CPMS ERROR does not stop the dialogue: 314 appears only in the third reply, so the
    // listing was still asked for, and its refusal is what the error carries.
    Script({"\r\nOK\r\n", "\r\nERROR\r\n", "\r\n+CMS ERROR: 314\r\n"});
    StorageListing listing = ListStoredMessages(port);
    EXPECT_FALSE(listing.ok);
    EXPECT_TRUE(listing.error.contains(QStringLiteral("314"))) << listing.error.toStdString();
    EXPECT_TRUE(listing.messages.empty());

    // The listing reply never reaches a final result, so the read deadline set in SetUp ends it,
    // and a failure is reported rather than a partial list.
    Script({"\r\nOK\r\n", "\r\nOK\r\n", "\r\n+CMGL: 4,0,,40\r\n"}); // never finished
    listing = ListStoredMessages(port);
    EXPECT_FALSE(listing.ok);
    EXPECT_TRUE(listing.messages.empty());
}

TEST_F(StorageDialogueTest, DeleteAndReadSayTheirCommandOnce)
{
    Script({"\r\nOK\r\n", "\r\n+CMS ERROR: 321\r\n", "\r\n+CMGR: 0,,40\r\n" + QByteArray(kPduA) + "\r\nOK\r\n"});
    QString why;
    // Each call writes its own command once, with no retry and no mode command, and the read takes
    // its index, 9, from the request.
    EXPECT_TRUE(DeleteStoredMessage(port, 3, &why));
    EXPECT_FALSE(DeleteStoredMessage(port, 4, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("321")));
    const std::optional<StoredPdu> read = ReadStoredMessage(port, 9, &why);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->index, 9);
    EXPECT_EQ(Written(), "AT+CMGD=3\rAT+CMGD=4\rAT+CMGR=9\r");
}

} // namespace
} // namespace velmo::modem
