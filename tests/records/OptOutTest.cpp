// Opt-out: which replies are opt-out words, the forms a number is kept in,
// and the list "Opted out" through STOP and START as the sweep applies them.

#include "app/DataFolder.h"
#include "records/OptOut.h"
#include "support/DeliverPdu.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::records {
namespace {

TEST(OptOutWordsTest, AWholeReplyThatIsAWordIsAChange)
{
    // The words come from the default settings. A reply counts only if, after surrounding spaces,
    // line breaks, quotes and punctuation are trimmed, what is left is one of the words, with case
    // ignored.
    const QStringList words = InboxSettings::Defaults().optOutWords;
    const struct {
        const char *text;
        OptOutChange change;
    } cases[] = {
        {"STOP", OptOutChange::OptedOut},
        {"stop", OptOutChange::OptedOut},
        {"  Stop!! ", OptOutChange::OptedOut},
        {"\"unsubscribe\".", OptOutChange::OptedOut},
        {"StopAll", OptOutChange::OptedOut},
        {"\nQUIT\n", OptOutChange::OptedOut},
        {"end", OptOutChange::OptedOut},
        {"cancel :)", OptOutChange::OptedOut},
        {"start", OptOutChange::OptedIn},
        {" START. ", OptOutChange::OptedIn},
        {"Please stop", OptOutChange::None},
        {"STOP IT", OptOutChange::None},
        {"STOPPED", OptOutChange::None},
        {"S T O P", OptOutChange::None},
        {"restart", OptOutChange::None},
        {"", OptOutChange::None},
        {"!!!", OptOutChange::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OptOutChangeOf(QString::fromUtf8(c.text), words), c.change) << c.text;
    // Case folding also covers accented letters: "arrêt" matches "ARRÊT".
    EXPECT_EQ(OptOutChangeOf(QStringLiteral("arrêt"), {QStringLiteral("ARRÊT")}), OptOutChange::OptedOut);
    EXPECT_EQ(OptOutChangeOf(QStringLiteral("STOP"), {QStringLiteral("ARRET")}), OptOutChange::None)
        << "the words are the setting's";
}

TEST(OptOutNumbersTest, ANumberIsKeptInEachOfItsForms)
{
    // The four forms of one UK number are: international with plus, with 00, bare country code,
    // and national with the leading 0.
    const QStringList uk{"+447700900123", "00447700900123", "447700900123", "07700900123"};
    const struct {
        const char *number;
        const char *country;
        QStringList forms;
    } cases[] = {
        {"+447700900123", "44", uk},
        {"07700900123", "44", {"07700900123", "+447700900123", "00447700900123", "447700900123"}},
        {"00447700900123", "44", {"00447700900123", "+447700900123", "447700900123", "07700900123"}},
        {"447700900123", "44", {"447700900123", "+447700900123", "00447700900123", "07700900123"}},
        {"+4915112345678", "44", {"+4915112345678"}},  // another country's: as it came
        {"+447700900123", "", {"+447700900123"}},      // no country set: as it came
        {"07700 900-123", "44", {"07700900123", "+447700900123", "00447700900123", "447700900123"}}, // the number rule
        {"0770090012A", "44", {}},                     // not a number
        {"InfoBank", "44", {}},                        // alphanumeric: nothing to exclude
    };
    // The third argument is the national prefix. The form that came in is listed first, and the
    // others follow in the order plus, 00, bare, national. Spaces and dashes are removed first,
    // and a string that is not a number gives no forms.
    for (const auto &c : cases)
        EXPECT_EQ(NumberForms(QString::fromLatin1(c.number), QString::fromLatin1(c.country), QStringLiteral("0")),
                  c.forms)
            << c.number;
}

class OptOutListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The data folder is prepared, the exclusion store is built from the paths, and the inbox
        // is opened at the data folder's inbox path. Country code 44 is written so that judging
        // produces four forms for each UK sender.
        m_paths.applicationFolder = m_paths.programFolder = m_dir.path();
        m_paths.dataFolder = m_dir.path() + QStringLiteral("/VELMO_DATA");
        ASSERT_TRUE(app::PrepareDataFolder(m_paths).ok());
        m_exclusionStore = std::make_unique<CExclusionStore>(m_paths, m_locks);
        QString error;
        m_inbox = CInboxStore::Open(m_paths.InboxStore(), &error);
        ASSERT_TRUE(m_inbox) << error.toStdString();
        InboxSettings settings = InboxSettings::Defaults();
        settings.countryCode = QStringLiteral("44");
        ASSERT_TRUE(m_inbox->WriteSettings(settings, &error));
    }
    // The stamp is the sent time. The read time is always the current time, so only the stamp
    // orders the messages when they are judged.
    void Receive(const QString &sender, const QString &text, const QString &stamp)
    {
        test::ReceivedFields fields;
        fields.sender = sender;
        fields.text = text;
        fields.stamp = stamp;
        const QByteArray pdu = test::DeliverPdu(fields);
        const auto message = modem::DecodeDeliver(pdu);
        ASSERT_TRUE(message);
        ASSERT_TRUE(m_inbox->Keep({{QStringLiteral("COM7"), *message, pdu, QDateTime::currentDateTime()}}).ok);
    }
    // Judging at the fixed m_now lets the test compare the time written in the opt-out log.
    OptOutPass Judge() { return JudgeReplies(*m_inbox, *m_exclusionStore, m_now); }
    QStringList Listed()
    {
        QStringList numbers;
        QString error;
        // The return value of ReadNumbers is not checked, so Listed returns whatever numbers the
        // read left, or an empty list if it left none.
        m_exclusionStore->ReadNumbers(QString::fromLatin1(kOptedOutListName), &numbers, &error);
        return numbers;
    }
    QTemporaryDir m_dir;
    settings::CAppPaths m_paths;
    storage::CStoreLocks m_locks;
    std::unique_ptr<CExclusionStore> m_exclusionStore; // takes the paths once they are set
    std::unique_ptr<CInboxStore> m_inbox;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
};

TEST_F(OptOutListTest, StopPutsTheSenderInTheListInForceAndStartTakesItOut)
{
    Receive(QStringLiteral("+447700900123"), QStringLiteral("Stop."), QStringLiteral("261213103005"));
    Receive(QStringLiteral("+447700900999"), QStringLiteral("Thanks!"), QStringLiteral("261213103006"));
    // Only the "Stop." reply counts; "Thanks!" changes nothing.
    OptOutPass pass = Judge();
    EXPECT_EQ(pass.optedOut, 1);
    EXPECT_TRUE(pass.error.isEmpty()) << pass.error.toStdString();
    // All four forms of the sender are listed, and the opted-out list is put in force.
    EXPECT_EQ(Listed().size(), 4);
    EXPECT_TRUE(Listed().contains(QStringLiteral("07700900123")));
    QStringList inForce;
    QString error;
    ASSERT_TRUE(m_exclusionStore->ReadInForce(&inForce, &error));
    EXPECT_TRUE(inForce.contains(QString::fromLatin1(kOptedOutListName)));
    EXPECT_EQ(OptedOutNumbersInForce(m_paths, m_locks).size(), 4);
    EXPECT_EQ(Judge().optedOut, 0) << "a message is judged once";

    // START from the national form takes every form out.
    Receive(QStringLiteral("07700900123"), QStringLiteral("START"), QStringLiteral("261213113005"));
    // START arrives from the national form and still removes all four forms, leaving the list
    // empty.
    pass = Judge();
    EXPECT_EQ(pass.optedIn, 1);
    EXPECT_TRUE(Listed().isEmpty());

    const std::vector<OptOutRecord> log = m_inbox->OptOutLog(&error);
    // The log keeps each number as it was sent, together with the change, the message it came
    // from, and the judging time.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].number, QStringLiteral("+447700900123"));
    EXPECT_EQ(log[0].change, OptOutChange::OptedOut);
    EXPECT_EQ(log[1].number, QStringLiteral("07700900123"));
    EXPECT_EQ(log[1].change, OptOutChange::OptedIn);
    EXPECT_EQ(log[1].at, m_now);
    const auto messages = m_inbox->Load({log[0].message, log[1].message}, &error);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].optOut, OptOutChange::OptedOut) << "the inbox shows the change with its message";
    EXPECT_EQ(messages[1].text, QStringLiteral("START"));
}

// The list exists but has been taken out of force.
TEST_F(OptOutListTest, AListTakenOutOfForceStaysOut)
{
    QString error;
    ASSERT_TRUE(EnsureOptOutList(*m_exclusionStore, &error)) << error.toStdString();
    ASSERT_TRUE(m_exclusionStore->WriteInForce({}, &error));
    Receive(QStringLiteral("+447700900123"), QStringLiteral("STOP"), QStringLiteral("261213103005"));
    // A later STOP still adds the numbers, but it does not put the list back in force, and the
    // list appears only once among the available names.
    EXPECT_EQ(Judge().optedOut, 1);
    EXPECT_EQ(Listed().size(), 4) << "still recorded in the list";
    EXPECT_TRUE(OptedOutNumbersInForce(m_paths, m_locks).isEmpty()) << "but not in force";
    QStringList available;
    ASSERT_TRUE(m_exclusionStore->ReadAvailable(&available, &error));
    EXPECT_EQ(available.count(QString::fromLatin1(kOptedOutListName)), 1);
}

// Two connections share one inbox file. m_inbox reads the unjudged message before the other
// connection judges it.
TEST_F(OptOutListTest, AMessageJudgedByAnotherConnectionIsLoggedOnce)
{
    Receive(QStringLiteral("+447700900123"), QStringLiteral("STOP"), QStringLiteral("261213103005"));
    QString error;
    const auto other = CInboxStore::Open(m_paths.InboxStore(), &error);
    ASSERT_TRUE(other);
    const std::vector<InboxMessage> seen = m_inbox->Unjudged(&error); // read before the other judges
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(JudgeReplies(*other, *m_exclusionStore, m_now).optedOut, 1);
    bool recorded = true;
    // Recording the stale judgement still returns true, but recorded comes back false and the log
    // keeps a single entry.
    ASSERT_TRUE(m_inbox->RecordJudgement(seen[0], OptOutChange::OptedOut, m_now, &error, &recorded));
    EXPECT_FALSE(recorded);
    EXPECT_EQ(m_inbox->OptOutLog(&error).size(), 1u);
}

TEST_F(OptOutListTest, StopThenStartInOneReadEndsOptedIn)
{
    // START has the later sent time but is kept first; STOP, sent earlier, is kept second.
    Receive(QStringLiteral("+447700900123"), QStringLiteral("START"), QStringLiteral("261213120000"));
    Receive(QStringLiteral("+447700900123"), QStringLiteral("STOP"), QStringLiteral("261213110000"));
    const OptOutPass pass = Judge();
    EXPECT_EQ(pass.optedOut, 1);
    EXPECT_EQ(pass.optedIn, 1);
    EXPECT_TRUE(Listed().isEmpty()) << "judged in the order they were sent, not read";
}

} // namespace
} // namespace velmo::records
