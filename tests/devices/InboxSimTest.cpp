// The inbox sweep against the simulated modem over a pseudo-terminal: the
// messages on its SIM are read in PDU mode, joined, kept and only then
// deleted; a program killed between keep and delete finds each message once
// when it starts again; a full SIM that held arrivals back gives them up once
// the sweep made room.

#include "SimIncoming.h"
#include "SimModem.h"
#include "devices/InboxSweep.h"
#include "support/SimLine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::devices {
namespace {

// Incoming parses a simulator line of the form "sender|text|options" into a message. A parse
// failure is a non-fatal test failure that carries the parser's reason, and the message is
// returned as the parser left it.
sim::SimIncomingMessage Incoming(const char *line)
{
    sim::SimIncomingMessage message;
    QString why;
    EXPECT_TRUE(sim::ParseIncomingLine(QString::fromUtf8(line), message, &why)) << why.toStdString();
    return message;
}

// Each test gets a new temporary folder for the inbox database and a new simulated line. m_targets
// always points the sweep at the store that is open now.
class InboxSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_line.ok()) << m_line.error.toStdString();
        // SetUp opens the store through Reopen, so a test that closes the store can reopen the
        // same file in exactly the same way.
        Reopen();
    }
    void Reopen()
    {
        // The old store is released before the same file is opened again. m_targets.inbox is then
        // set anew, because the old pointer would dangle.
        m_inbox.reset();
        QString error;
        m_inbox = records::CInboxStore::Open(m_dir.path() + QStringLiteral("/Inbox.db"), &error);
        ASSERT_TRUE(m_inbox) << error.toStdString();
        m_targets.inbox = m_inbox.get();
    }
    void Preload(const char *line)
    {
        QString why;
        // Preload puts the message straight into SIM storage, and its return must be above zero.
        ASSERT_GT(m_line.server->Preload(Incoming(line), &why), 0) << why.toStdString();
    }
    int StoredOnSim() const
    {
        // -1 is kept if the Inspect callback never ran, and no check here would take that as an
        // empty SIM.
        int used = -1;
        m_line.server->Inspect([&used](const sim::CSimModem &modem) { used = modem.Store().Used(); });
        return used;
    }
    // Each sweep opens the simulator's fixed port through its opener with test pacing and writes
    // into the current store.
    SweepOutcome Sweep() { return SweepPort(*m_line.opener, test::TestPacing(), test::CSimLine::kPort, m_targets); }
    std::map<QString, QString> Texts() // sender -> text
    {
        std::map<QString, QString> texts;
        QString error;
        // An empty filter lists every stored message; texts from the same sender are joined with
        // +=, so two records from one sender would show as one string.
        for (const records::InboxMessage &message : m_inbox->Load(m_inbox->MessageIds({}, &error), &error))
            texts[message.sender] += message.text;
        return texts;
    }

    QTemporaryDir m_dir;
    test::CSimLine m_line;
    std::unique_ptr<records::CInboxStore> m_inbox;
    SweepTargets m_targets;
};

TEST_F(InboxSimTest, StoredMessagesAreReadJoinedKeptAndDeleted)
{
    const QString longText = QStringLiteral("This reply is long enough to need three parts. ").repeated(6);
    Preload("+447700900001|Hello from the SIM {ok} \u20AC");
    // Its options ask for three parts stored out of the order 1, 2, 3, so the join cannot rely on
    // storage order.
    Preload(("+447700900002|" + longText.toStdString() + "|ref=200 parts=3 order=3,1,2").c_str());
    // This is a UCS2 message with a 16-bit reference, its parts stored in reverse.
    Preload("+447700900003|Emoji \U0001F600 and \u00FC, long enough to take two UCS2 parts of seventy units each ....|ucs2 ref=4660 ref16 order=reverse");
    // With the 8bit option, the text kept is expected to be this same hex string.
    Preload("+447700900004|0102ABFF|8bit");
    // This one has an alphanumeric sender rather than a number.
    Preload("InfoBank|Balance low");
    const int parts = StoredOnSim();
    // 1 + 3 + 2 + 1 + 1 parts make at least 8 entries on the SIM.
    ASSERT_GE(parts, 8);

    const SweepOutcome outcome = Sweep();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // listed, kept and deleted count SIM parts, not messages: 8 parts make 5 messages here.
    EXPECT_EQ(outcome.listed, parts);
    EXPECT_EQ(outcome.kept, parts);
    EXPECT_EQ(outcome.deleted, parts);
    EXPECT_EQ(StoredOnSim(), 0);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.at("+447700900001"), QStringLiteral("Hello from the SIM {ok} \u20AC"));
    EXPECT_EQ(texts.at("+447700900002"), longText);
    // Only the start of the text is compared.
    EXPECT_TRUE(texts.at("+447700900003").startsWith(QStringLiteral("Emoji \U0001F600 and \u00FC")));
    EXPECT_EQ(texts.at("+447700900004"), QStringLiteral("0102ABFF"));
    EXPECT_EQ(texts.at("InfoBank"), QStringLiteral("Balance low"));

    // A second sweep finds the SIM empty and adds nothing, so the store still holds five messages.
    const SweepOutcome again = Sweep();
    EXPECT_EQ(again.listed, 0);
    EXPECT_EQ(m_inbox->Count(), 5);
}

// Parts 2, 3 and 1 of one reference each arrive before a separate sweep, and they build up into a
// single record.
TEST_F(InboxSimTest, PartsComingOnDifferentReadsJoinAndAMissingOneShows)
{
    Preload("+447700900002|First part of three, then a second one, and a third one to end this long message with.|parts=3 ref=9 order=2");
    // kept counts the one part that was on the SIM at this sweep.
    EXPECT_EQ(Sweep().kept, 1);
    Preload("+447700900002|First part of three, then a second one, and a third one to end this long message with.|parts=3 ref=9 order=3");
    EXPECT_EQ(Sweep().kept, 1);
    QString error;
    std::vector<records::InboxMessage> messages = m_inbox->Load(m_inbox->MessageIds({}, &error), &error);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].partsHere, 2);
    // Part 1 is still absent, so the missing-part text comes first.
    EXPECT_TRUE(messages[0].text.startsWith(QString::fromLatin1(records::kMissingPartText)));
    Preload("+447700900002|First part of three, then a second one, and a third one to end this long message with.|parts=3 ref=9 order=1");
    EXPECT_EQ(Sweep().kept, 1);
    messages = m_inbox->Load(m_inbox->MessageIds({}, &error), &error);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].partsHere, 3);
    EXPECT_EQ(messages[0].text, QStringLiteral("First part of three, then a second one, and a third one to end this long message with."));
}

// The program is killed (SIGKILL, in a child process) after the keep was
// committed and before the first AT+CMGD: the messages are still on the SIM,
// and the next sweep keeps nothing twice and deletes them.
TEST_F(InboxSimTest, KilledBetweenKeepAndDeleteEachMessageIsThereOnce)
{
    Preload("+447700900001|Before the crash");
    Preload("+447700900002|A long one that the crash must not double, in two parts of its own, as it arrived.|parts=2");
    const int parts = StoredOnSim();
    m_inbox.reset(); // the child opens its own, as a second program would
    // The child runs the sweep. afterKeep kills it with SIGKILL, so no destructor runs and no
    // delete command is sent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString error;
        auto inbox = records::CInboxStore::Open(m_dir.path() + QStringLiteral("/Inbox.db"), &error);
        SweepTargets targets;
        targets.inbox = inbox.get();
        targets.afterKeep = [] { ::kill(::getpid(), SIGKILL); };
        SweepPort(*m_line.opener, test::TestPacing(), test::CSimLine::kPort, targets);
        ::_exit(3); // not reached: the kill came first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Dying by SIGKILL shows that the child reached afterKeep.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(StoredOnSim(), parts) << "nothing was deleted";

    // The parent reopens the file to read what the child committed.
    Reopen();
    EXPECT_EQ(m_inbox->Count(), 2) << "kept before the kill";
    const SweepOutcome after = Sweep();
    ASSERT_TRUE(after.ok) << after.error.toStdString();
    EXPECT_EQ(after.kept, 0);
    // All 1 + 2 parts are found already kept. They count as duplicates and are still deleted.
    EXPECT_EQ(after.duplicates, parts);
    EXPECT_EQ(after.deleted, parts);
    EXPECT_EQ(StoredOnSim(), 0);
    EXPECT_EQ(m_inbox->Count(), 2);
    EXPECT_EQ(Texts().at("+447700900002"),
              QStringLiteral("A long one that the crash must not double, in two parts of its own, as it arrived."));
}

TEST_F(InboxSimTest, AFullSimGivesUpWhatItHeldBackOnceTheSweepMadeRoom)
{
    // The SIM is limited to three entries through the control channel, and the reply must start
    // with "ok".
    EXPECT_TRUE(m_line.server->Control(QStringLiteral("sim-capacity 3")).startsWith(QStringLiteral("ok")));
    for (int i = 1; i <= 5; ++i) {
        QString why;
        // Unlike Preload, Receive hands the message to the network side, which stores it only
        // while there is room.
        ASSERT_GT(m_line.server->Receive(Incoming(QStringLiteral("+44770090000%1|Reply %1").arg(i).toUtf8().constData()), &why), 0)
            << why.toStdString();
    }
    // WaitFor polls until three entries are stored. Its timeout is scaled the same way as the test
    // pacing.
    ASSERT_TRUE(m_line.server->WaitFor([](const sim::CSimModem &modem) { return modem.Store().Used() == 3; },
                                       5000 * modem::Pacing::kTestTimeScale));
    // Deleting the three kept parts frees room for the two messages that were held back.
    EXPECT_EQ(Sweep().kept, 3);
    // The network hands over what it held back once there is room.
    ASSERT_TRUE(m_line.server->WaitFor([](const sim::CSimModem &modem) { return modem.Store().Used() == 2; },
                                       5000 * modem::Pacing::kTestTimeScale));
    EXPECT_EQ(Sweep().kept, 2);
    // 3 + 2 messages have arrived across the two sweeps.
    EXPECT_EQ(m_inbox->Count(), 5);
    EXPECT_EQ(StoredOnSim(), 0);
}

} // namespace
} // namespace velmo::devices
