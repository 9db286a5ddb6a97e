// The inbox sweep on a scripted line: what was kept is deleted and nothing
// else; a sweep stopped between keep and delete leaves everything on the
// device, and the next one keeps it once and deletes it.

#include "devices/InboxSweep.h"
#include "support/DeliverPdu.h"
#include "support/ScriptedDevice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::devices {
namespace {

// A status report (delivered, reference 42) and a message the user stored to send.
constexpr const char *kReport = "0791447700090000062A0C91447700091032622131010350806221310113008000";
constexpr const char *kStoredSubmit = "0011000B917407900021F30000AA05E8329BFD06";

// Only the text is set; every other field of the delivered PDU keeps its ReceivedFields default.
QByteArray Deliver(const QString &text)
{
    test::ReceivedFields fields;
    fields.text = text;
    return test::DeliverPdu(fields);
}

// SweepStorage is driven on an already open CSMSSerialPort over a scripted line, so each test
// states every reply and checks every command written.
class InboxSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_inbox = records::CInboxStore::Open(m_dir.path() + QStringLiteral("/Inbox.db"), &error);
        ASSERT_TRUE(m_inbox) << error.toStdString();
        // The port is opened as number 7, the number the reports sink expects.
        m_port.Open(unsigned(m_pacing.quietTimeMs), 7);
        m_targets.inbox = m_inbox.get();
    }
    // The storage as the device lists it: (index, pdu) pairs; then OK for each later command.
    void ScriptListing(const std::vector<std::pair<int, QByteArray>> &stored, int deletes)
    {
        QByteArray listing = "\r\n";
        for (const auto &[index, pdu] : stored)
            listing += "+CMGL: " + QByteArray::number(index) + ",0,," + QByteArray::number(pdu.size() / 2 - 1)
                + "\r\n" + pdu + "\r\n";
        listing += "\r\nOK\r\n";
        // The script is changed under the same lock that Written takes.
        std::lock_guard lock(m_opener.line->lock);
        // Clearing written means each check sees only this sweep's commands.
        m_opener.line->written.clear();
        // The replies answer AT+CMGF=0, AT+CPMS? (used = number of entries, out of 30) and
        // AT+CMGL=4, then give one OK per expected delete.
        m_opener.line->replies << QList<QByteArray>{"\r\nOK\r\n"}
                               << QList<QByteArray>{"\r\n+CPMS: \"SM\"," + QByteArray::number(stored.size()) + ",30\r\nOK\r\n"}
                               << QList<QByteArray>{listing};
        for (int i = 0; i < deletes; ++i)
            m_opener.line->replies << QList<QByteArray>{"\r\nOK\r\n"};
    }
    QByteArray Written()
    {
        std::lock_guard lock(m_opener.line->lock);
        return m_opener.line->written;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<records::CInboxStore> m_inbox;
    test::CScriptedOpener m_opener;
    modem::Pacing m_pacing = modem::Pacing::ForTests(100);
    modem::CSMSSerialPort m_port{&m_opener, m_pacing};
    SweepTargets m_targets;
};

TEST_F(InboxSweepTest, OnlyWhatWasKeptOrHandedOnIsDeleted)
{
    std::vector<modem::StatusReport> handed;
    // The sink sees each report with its port and returns how many matched. Here 1 matched, which
    // lets the report be deleted.
    m_targets.reports = [&](unsigned port, const std::vector<modem::StatusReport> &reports) -> std::optional<int> {
        EXPECT_EQ(port, 7u);
        handed = reports;
        return 1;
    };
    // Entry 5 is not hex. Of the four left, two are kept, one report is handed on and the stored
    // submit is left.
    ScriptListing({{1, Deliver("Hello")}, {2, kStoredSubmit}, {3, kReport}, {4, Deliver("Bye")}, {5, "0044ZZ"}}, 3);
    const SweepOutcome outcome = SweepStorage(m_port, QStringLiteral("COM7"), m_targets);
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.listed, 4) << "a line that is not hex is no message";
    EXPECT_EQ(outcome.kept, 2);
    EXPECT_EQ(outcome.reports, 1);
    EXPECT_EQ(outcome.reportsMatched, 1);
    EXPECT_EQ(outcome.deleted, 3);
    EXPECT_EQ(outcome.left, 1) << "the message stored to send stays";
    // used is 5 because it comes from the +CPMS reply, which counted all five entries.
    EXPECT_EQ(outcome.use->used, 5);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].reference, 42);
    // All deletes come after the listing. The kept messages (1, 4) go first, then the report (3).
    EXPECT_EQ(Written(), "AT+CMGF=0\rAT+CPMS?\rAT+CMGL=4\rAT+CMGD=1\rAT+CMGD=4\rAT+CMGD=3\r");
    EXPECT_EQ(m_inbox->Count(), 2);
}

TEST_F(InboxSweepTest, WithoutAReportsSinkReportsStayOnTheDevice)
{
    ScriptListing({{1, Deliver("Hello")}, {3, kReport}}, 1);
    const SweepOutcome outcome = SweepStorage(m_port, QStringLiteral("COM7"), m_targets);
    EXPECT_EQ(outcome.deleted, 1);
    EXPECT_EQ(outcome.left, 1);
    EXPECT_FALSE(Written().contains("AT+CMGD=3"));

    // A sink that returns an empty optional counts as failed.
    m_targets.reports = [](unsigned, const std::vector<modem::StatusReport> &) { return std::optional<int>(); };
    ScriptListing({{3, kReport}}, 0);
    // The report stays on the device when the sink fails, just as when there is no sink.
    EXPECT_EQ(SweepStorage(m_port, QStringLiteral("COM7"), m_targets).left, 1) << "a sink that failed: kept there";
    EXPECT_FALSE(Written().contains("AT+CMGD"));
}

TEST_F(InboxSweepTest, ASweepStoppedBetweenKeepAndDeleteLosesNothingAndDoublesNothing)
{
    const std::vector<std::pair<int, QByteArray>> stored{{1, Deliver("Hello")}, {2, Deliver("STOP")}};
    struct Stopped {};
    // The throw leaves SweepStorage right after the keep, before any delete is sent.
    m_targets.afterKeep = [] { throw Stopped{}; };
    ScriptListing(stored, 0);
    EXPECT_THROW(SweepStorage(m_port, QStringLiteral("COM7"), m_targets), Stopped);
    EXPECT_FALSE(Written().contains("AT+CMGD")) << "nothing deleted before the sweep went on";
    EXPECT_EQ(m_inbox->Count(), 2) << "but kept";

    m_targets.afterKeep = {};
    ScriptListing(stored, 2);
    // The second sweep finds both messages already in the store. They count as duplicates, nothing
    // is kept again, and both are deleted.
    const SweepOutcome again = SweepStorage(m_port, QStringLiteral("COM7"), m_targets);
    EXPECT_EQ(again.kept, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(again.deleted, 2);
    EXPECT_EQ(m_inbox->Count(), 2) << "each message once";
}

TEST_F(InboxSweepTest, ARefusedListingDeletesNothing)
{
    {
        std::lock_guard lock(m_opener.line->lock);
        // AT+CMGF=0 and AT+CPMS? get a bare OK, and the listing is refused with a +CMS ERROR.
        m_opener.line->replies << QList<QByteArray>{"\r\nOK\r\n"} << QList<QByteArray>{"\r\nOK\r\n"}
                               << QList<QByteArray>{"\r\n+CMS ERROR: 302\r\n"};
    }
    const SweepOutcome outcome = SweepStorage(m_port, QStringLiteral("COM7"), m_targets);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.read);
    // The device's error code is carried into outcome.error.
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("302")));
    EXPECT_FALSE(Written().contains("AT+CMGD"));
}

} // namespace
} // namespace velmo::devices
