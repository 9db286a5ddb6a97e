// The inbox store: each part kept once however often it is read, long
// messages joined from parts in any order and over several keeps, messages
// still missing parts shown as incomplete after the setting's while, and
// what the window reads (ids, pages, search).

#include "records/InboxStore.h"
#include "support/DeliverPdu.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace velmo::records {
namespace {

using test::DeliverPdu;
using test::ReceivedFields;

// PartOf encodes the fields as a deliver PDU, decodes it again, and wraps the result with the
// device and read time. The fixed defaults make two calls with the same fields produce equal
// parts. If decoding fails, a failure is recorded and a default message is used instead.
ReceivedPart PartOf(const ReceivedFields &fields, const QString &device = QStringLiteral("COM7"),
                    const QDateTime &receivedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000))
{
    const QByteArray pdu = DeliverPdu(fields);
    QString why;
    const auto message = modem::DecodeDeliver(pdu, &why);
    EXPECT_TRUE(message) << why.toStdString() << " " << pdu.toStdString();
    return {device, message.value_or(modem::DeliverMessage{}), pdu, receivedAt};
}

// sixteenBit is set in the tests below together with references above 255, which do not fit in one
// byte.
ReceivedFields Part(int reference, int total, int sequence, const QString &text, bool sixteenBit = false)
{
    ReceivedFields fields;
    fields.text = text;
    fields.reference = reference;
    fields.total = total;
    fields.sequence = sequence;
    fields.sixteenBit = sixteenBit;
    return fields;
}

class InboxStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Reopen();
    }
    // The old store is released before the new one is opened, so later checks show only what
    // survives in the file under a fresh connection.
    void Reopen()
    {
        m_store.reset();
        QString error;
        m_store = CInboxStore::Open(Path(), &error);
        ASSERT_TRUE(m_store) << error.toStdString();
    }
    QString Path() const { return m_dir.path() + QStringLiteral("/Inbox.db"); }
    std::vector<InboxMessage> All()
    {
        QString error;
        // An empty search selects every message id; Load then returns them in the order of those
        // ids.
        return m_store->Load(m_store->MessageIds({}, &error), &error);
    }
    // Keep records a failure when the result is not ok, but still returns the result so the kept
    // and duplicate counts can be checked.
    KeepResult Keep(const std::vector<ReceivedPart> &parts)
    {
        const KeepResult result = m_store->Keep(parts);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<CInboxStore> m_store;
};

TEST_F(InboxStoreTest, TheStoreIsOwnerOnly)
{
    struct stat info {};
    ASSERT_EQ(::stat(Path().toLocal8Bit().constData(), &info), 0);
    // Only the owner's read and write bits may be set on the inbox file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InboxStoreTest, LongMessagesJoinInAnyOrderAndOverSeveralKeeps)
{
    struct Case {
        const char *name;
        bool sixteenBit;
        std::vector<std::vector<int>> keeps; // the sequences of each keep, in the order read
    } cases[] = {
        {"in_order_one_read", false, {{1, 2, 3}}},
        {"reversed_one_read", false, {{3, 2, 1}}},
        {"middle_first_three_reads", true, {{2}, {3}, {1}}},
        {"last_then_rest", true, {{3}, {1, 2}}},
    };
    const QString texts[] = {QStringLiteral("One "), QStringLiteral("two \U0001F600 "), QStringLiteral("three")};
    int reference = 10;
    // Each case reopens the store and gets its own reference and sender, so parts from different
    // cases are never joined.
    for (const Case &c : cases) {
        Reopen();
        // The reference is padded to five digits, so reference 10 gives the sender +447700900010.
        const QString sender = QStringLiteral("+4477009%1").arg(reference, 5, 10, QLatin1Char('0'));
        for (std::size_t k = 0; k < c.keeps.size(); ++k) {
            std::vector<ReceivedPart> parts;
            for (const int seq : c.keeps[k]) {
                // For example, the third case has reference 12, so it uses 0x1200 + 12 = 0x120C.
                ReceivedFields fields = Part(c.sixteenBit ? 0x1200 + reference : reference, 3, seq, texts[seq - 1], c.sixteenBit);
                fields.sender = sender;
                parts.push_back(PartOf(fields));
            }
            Keep(parts);
            QString error;
            const auto ids = m_store->MessageIds(sender, &error);
            ASSERT_EQ(ids.size(), 1u) << c.name << " after keep " << k;
            const InboxMessage message = m_store->Load(ids, &error).at(0);
            // The sender must have exactly one message after each keep, and it counts all three
            // parts only after the last keep.
            EXPECT_EQ(message.partsHere == 3, k + 1 == c.keeps.size()) << c.name;
        }
        QString error;
        const InboxMessage message = m_store->Load(m_store->MessageIds(sender, &error), &error).at(0);
        EXPECT_EQ(message.text, QStringLiteral("One two \U0001F600 three")) << c.name;
        EXPECT_EQ(message.partsHere, 3) << c.name;
        EXPECT_EQ(message.partsTotal, 3) << c.name;
        EXPECT_EQ(message.sender, sender);
        ++reference;
    }
}

// The first keep stores a one-part message and part 1 of a two-part message.
TEST_F(InboxStoreTest, APartReadAgainIsKeptOnce)
{
    ReceivedFields single;
    single.text = QStringLiteral("Hello");
    const std::vector<ReceivedPart> read{PartOf(single), PartOf(Part(7, 2, 1, QStringLiteral("a")))};
    EXPECT_EQ(Keep(read).kept, 2);
    // Read again (a sweep that stopped before deleting), later and by a new connection.
    Reopen();
    std::vector<ReceivedPart> again = read;
    for (ReceivedPart &part : again)
        part.receivedAt = part.receivedAt.addSecs(300);
    // The parts read again have a later read time and come through a new connection, yet both are
    // still counted as duplicates, so neither of these decides whether a part is new.
    const KeepResult second = Keep(again);
    EXPECT_EQ(second.kept, 0);
    EXPECT_EQ(second.duplicates, 2);
    const auto messages = All();
    ASSERT_EQ(messages.size(), 2u);
    // All lists the newest first, so the two-part message, kept after "Hello", is at index 0.
    EXPECT_EQ(messages[1].text, QStringLiteral("Hello"));
    EXPECT_EQ(messages[0].partsHere, 1) << "the part read twice counts once";
}

TEST_F(InboxStoreTest, AReferenceComingRoundStartsANewMessage)
{
    Keep({PartOf(Part(9, 2, 1, QStringLiteral("first "))), PartOf(Part(9, 2, 2, QStringLiteral("message")))});
    // Part 2 arrives again under reference 9 with a different sent time. It starts a second
    // message rather than replacing the first. That message lacks part 1, so its text begins with
    // kMissingPartText.
    ReceivedFields later = Part(9, 2, 2, QStringLiteral("again"));
    later.stamp = QStringLiteral("261214103005");
    Keep({PartOf(later)});
    const auto messages = All();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("first message"));
    EXPECT_EQ(messages[0].text, QString::fromLatin1(kMissingPartText) + QStringLiteral("again"));
    // Same reference from another device or sender: never joined.
    Keep({PartOf(Part(9, 2, 1, QStringLiteral("x")), QStringLiteral("COM8"))});
    EXPECT_EQ(All().size(), 3u);
}

TEST_F(InboxStoreTest, AMessageMissingPartsIsIncompleteAfterTheSettingsWhile)
{
    const QDateTime read = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    Keep({PartOf(Part(5, 3, 1, QStringLiteral("a")), QStringLiteral("COM7"), read),
          PartOf(Part(5, 3, 3, QStringLiteral("c")), QStringLiteral("COM7"), read)});
    const InboxMessage message = All().at(0);
    // Part 2 is missing, so the "[...]" marker takes its place between the parts that arrived.
    EXPECT_EQ(message.text, QStringLiteral("a[...]c"));
    struct Case {
        int minutesLater;
        MessageCompleteness expected;
    } cases[] = {{0, MessageCompleteness::Waiting}, {59, MessageCompleteness::Waiting},
                 {60, MessageCompleteness::Incomplete}, {600, MessageCompleteness::Incomplete}};
    for (const Case &c : cases)
        EXPECT_EQ(message.CompletenessAt(read.addSecs(c.minutesLater * 60), 60), c.expected) << c.minutesLater;
    // Both texts give the parts here and the total, here 2 of 3.
    EXPECT_EQ(CompletenessText(message, MessageCompleteness::Incomplete), QStringLiteral("Incomplete (2 of 3 parts)"));
    EXPECT_EQ(CompletenessText(message, MessageCompleteness::Waiting), QStringLiteral("Waiting for parts (2 of 3)"));
}

TEST_F(InboxStoreTest, TheSentTimeKeepsItsZone)
{
    ReceivedFields fields;
    fields.text = QStringLiteral("zone");
    fields.stamp = QStringLiteral("260102030405");
    // The zone is given in quarter hours: -20 × 15 minutes = -300 minutes, which is shown as
    // -05:00 after reopening.
    fields.zoneQuarters = -20;
    Keep({PartOf(fields)});
    Reopen();
    const InboxMessage message = All().at(0);
    EXPECT_EQ(SentAtText(message.sentAt), QStringLiteral("2026-01-02 03:04:05 -05:00"));
}

TEST_F(InboxStoreTest, SearchFindsSenderDeviceOrTextIgnoringCase)
{
    const struct {
        const char *sender;
        const char *text;
        const char *device;
    } rows[] = {{"+447700900001", "Please call me", "COM7"},
                {"+447700900002", "STOP", "COM8"},
                {"+491511234567", "50% off_now", "COM7"}};
    for (const auto &row : rows) {
        ReceivedFields fields;
        fields.sender = QString::fromLatin1(row.sender);
        fields.text = QString::fromLatin1(row.text);
        Keep({PartOf(fields, QString::fromLatin1(row.device))});
    }
    QString error;
    // The search text matches part of the sender, the device or the message text, with case
    // ignored.
    const auto count = [&](const char *search) { return m_store->MessageIds(QString::fromLatin1(search), &error).size(); };
    EXPECT_EQ(count(""), 3u);
    EXPECT_EQ(count("call"), 1u);
    EXPECT_EQ(count("CALL"), 1u);
    EXPECT_EQ(count("com8"), 1u);
    // "+4477" matches the two senders that begin with it, but not the number starting +49.
    EXPECT_EQ(count("+4477"), 2u);
    EXPECT_EQ(count("%"), 1u) << "the pattern's own characters are searched as text";
    EXPECT_EQ(count("f_n"), 1u);
    EXPECT_EQ(count("nothing"), 0u);
    const auto ids = m_store->MessageIds({}, &error);
    // Ids that are sorted when read backwards are in descending order, with the newest first.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend())) << "newest first";
    EXPECT_EQ(m_store->Count(), 3);
}

TEST_F(InboxStoreTest, SettingsAreKeptInTheStore)
{
    // A store that has never had settings written returns the defaults.
    EXPECT_EQ(m_store->ReadSettings(), InboxSettings::Defaults());
    InboxSettings settings = InboxSettings::Defaults();
    settings.optOutWords = {QStringLiteral("STOP"), QStringLiteral("ARRET")};
    settings.countryCode = QStringLiteral("33");
    settings.incompleteAfterMinutes = 5;
    settings.sweepEveryMinutes = 2;
    QString error;
    ASSERT_TRUE(m_store->WriteSettings(settings, &error)) << error.toStdString();
    Reopen();
    EXPECT_EQ(m_store->ReadSettings(), settings);
}

} // namespace
} // namespace velmo::records
