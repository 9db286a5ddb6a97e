// Quota derivation, device probing outcomes and the status export.

#include "sending/DeviceProbe.h"
#include "sending/QuotaRules.h"
#include "sending/RowRules.h"
#include "sending/StatusExport.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <QTemporaryDir>

using namespace velmo::sending;

namespace {

// Quota line for `port` with the fixed device name "Phone", ticked unless told otherwise.
QuotaLine Line(const char *port, QuotaType type, unsigned quota, bool ticked = true)
{
    return {QString::fromLatin1(port), QStringLiteral("Phone"), type, quota, ticked};
}

TEST(QuotaRules, DerivedValues)
{
    // COM7 and COM8 have manual quotas 3 and 4, COM9 is ticked with quota 0, and COM10 has 5 but
    // is unticked.
    const QList<QuotaLine> lines = {Line("COM7", QuotaType::Manual, 3), Line("COM8", QuotaType::Manual, 4),
                                    Line("COM9", QuotaType::Manual, 0), Line("COM10", QuotaType::Manual, 5, false)};
    EXPECT_EQ(QuotaTypeCode(lines, "COM7"), "M");
    // A port with no line reads as "A", and QuotaFor gives it the default passed in, 10 below.
    EXPECT_EQ(QuotaTypeCode(lines, "COM11"), "A");
    EXPECT_EQ(QuotaFor(lines, "COM8", 10), 4);
    EXPECT_EQ(QuotaFor(lines, "COM11", 10), 10);
    // False here, because every line is Manual.
    EXPECT_FALSE(AnyAutoTicked(lines));
    // 7 = 3 + 4 + 0: the unticked COM10's quota of 5 is not counted.
    EXPECT_EQ(AssignedTotal(lines), 7);
    const auto qualifying = QualifyingLines(lines);
    // Only COM7 and COM8 remain; COM9 fails on its zero quota and COM10 on its tick.
    ASSERT_EQ(qualifying.size(), 2) << "unticked and zero-quota devices get no thread";
    // With a port given, only the line for that port is kept.
    EXPECT_EQ(QualifyingLines(lines, "COM8").size(), 1);
    // The unassigned count in the text is the difference: 10 listed minus 7 assigned gives 3.
    EXPECT_EQ(QuotaShortfallQuestion(10, 7),
              "Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in your SMS "
              "list.\n\nThe Total number of SMS in list is 10\nBut only 7 messages have been assigned to connected "
              "devices yet.\n3 unassigned Messages in the SMS list will remain unsent.\n\nDo you want to continue?");
}

// The text is semicolon-separated: an empty first field, port, name, type, quota, then Y or N for
// the tick, and a newline. A name holding ';' is written as it is, as the last case shows.
TEST(QuotaRules, LineTexts)
{
    // The one text of a quota line; an Auto line shows "Auto" whatever number it keeps.
    const struct {
        QuotaLine line;
        const char *text;
    } cases[] = {
        {Line("COM7", QuotaType::Auto, 0), ";COM7;Phone;Auto;Auto;Y;\n"},
        {Line("COM7", QuotaType::Auto, 25, false), ";COM7;Phone;Auto;Auto;N;\n"},
        {Line("COM12", QuotaType::Manual, 3), ";COM12;Phone;Manual;3;Y;\n"},
        {Line("COM12", QuotaType::Manual, 0, false), ";COM12;Phone;Manual;0;N;\n"},
        {{"COM8", "Modem; rev 2", QuotaType::Manual, 999999999, true}, ";COM8;Modem; rev 2;Manual;999999999;Y;\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotaLineText(c.line), QString::fromUtf8(c.text)) << c.text;
}

TEST(QuotaRules, FirstAutoLineDecides)
{
    // The first Auto line, COM8, is ticked, so the result is true even though the later Auto line
    // is not. The case below puts an unticked Auto line first and gives false even though a ticked
    // one follows.
    EXPECT_TRUE(AnyAutoTicked({Line("COM7", QuotaType::Manual, 3), Line("COM8", QuotaType::Auto, 0),
                               Line("COM9", QuotaType::Auto, 0, false)}));
    EXPECT_FALSE(AnyAutoTicked({Line("COM8", QuotaType::Auto, 0, false), Line("COM9", QuotaType::Auto, 0)}));
}

TEST(DeviceProbe, Outcomes)
{
    std::vector<DeviceAssignment> devices(3);
    for (int i = 0; i < 3; ++i)
        devices[std::size_t(i)].PortNumber = 7 + i;
    // An empty string means the port opened. Ports 7 and 9 are odd and open; port 8 fails.
    const auto opensOdd = [](int port) { return port % 2 ? QString() : QStringLiteral("No such port."); };
    const ProbeOutcome some = ProbeDevices(devices, opensOdd);
    EXPECT_EQ(some.kind, ProbeOutcome::Kind::SomeFailed);
    ASSERT_EQ(some.opened.size(), 2u);
    EXPECT_EQ(some.opened[1].PortNumber, 9);
    // Port 9 was third in the input, but its DeviceIndex is 1, its place among the devices that
    // opened.
    EXPECT_EQ(some.opened[1].DeviceIndex, 1);
    // The message names each failed port as "COM" with its number, followed by the opener's error
    // text.
    EXPECT_TRUE(some.Message().startsWith("COM8: No such port.\n\nDevice not connected properly"));
    EXPECT_TRUE(some.Message().endsWith("Do you want to continue sending process with other connected device?"));
    const ProbeOutcome none = ProbeDevices(devices, [](int) { return QStringLiteral("gone"); });
    EXPECT_EQ(none.kind, ProbeOutcome::Kind::AllFailed);
    EXPECT_TRUE(none.Message().contains("All Device not connected properly or not functioning."));
    EXPECT_EQ(ProbeDevices(devices, [](int) { return QString(); }).kind, ProbeOutcome::Kind::AllOpened);
    // With no devices at all, the message is the shared no-device text that CheckSendStart also
    // uses.
    EXPECT_EQ(ProbeDevices({}, [](int) { return QString(); }).Message(), kNoDeviceText);
}

// Read back by openpyxl, a reader we did not write.
TEST(StatusExport, ChoicesWrittenAndReadBack)
{
    StatusList list;
    list.Fill({{"+441", "a"}, {"+442", "b's"}, {"+443", "c"}, {"+444", "d"}, {"+445", "e"}});
    // The choices go by the typed outcome, whatever the text says.
    const auto end = [&](int row, SendOutcome outcome, const QString &detail) {
        list.Update(row, [&](StatusRow &r) {
            r.Outcome = outcome;
            r.Status = OutcomeText(outcome, detail);
            return true;
        });
    };
    end(0, SendOutcome::Sent, {});
    end(1, SendOutcome::Refused, "+CMS ERROR: 330");
    list.Update(1, [](StatusRow &r) {
        r.Retries = 2;
        return true;
    });
    end(2, SendOutcome::Stopped, {});
    end(3, SendOutcome::Unknown, {});
    end(4, SendOutcome::PartlySent, "Refused after 1 of 2 parts: ERROR");
    // The stopped row falls under All only: it is neither successful, failed nor unknown.
    EXPECT_EQ(CountExportRows(list, StatusExportChoice::All), 5);
    EXPECT_EQ(CountExportRows(list, StatusExportChoice::Successful), 1);
    EXPECT_EQ(CountExportRows(list, StatusExportChoice::Failed), 2) << "refused and partly sent";
    EXPECT_EQ(CountExportRows(list, StatusExportChoice::Unknown), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("status.xlsx");
    // The file is written and checked before the openpyxl check, so the export itself is tested
    // even where Python cannot read it back.
    const auto written = ExportStatusRows(path, list, StatusExportChoice::Failed, true);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    if (!velmo::test::PythonHas(QStringLiteral("openpyxl")))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    QString error;
    // Prints every cell of the active sheet, row by row, joined with '|'.
    const QString out = velmo::test::RunPython(
        "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "print('|'.join(str(c.value) for r in ws.iter_rows() for c in r))",
        {path}, &error);
    // A five-column header, then only the two failed rows. Current Status keeps "Wait to
    // dispatch..." because only Status, Outcome and Retries were changed; row 4 keeps 0 retries.
    EXPECT_EQ(out.trimmed(), "Number|Message|Current Status|Status|Retry|+442|b's|Wait to dispatch...|Error : +CMS "
                             "ERROR: 330|2|+445|e|Wait to dispatch...|Error : Refused after 1 of 2 parts: ERROR|0");
}

} // namespace

#include "sending/StartChecks.h"

namespace {

TEST(StartChecks, InOrder)
{
    SendStartInputs ok;
    ok.deviceChoice = "COM7 - Phone";
    ok.deviceCount = 1;
    ok.rowCount = 2;
    ok.firstRowNumber = "+441";
    // These inputs pass every check, and each case below breaks exactly one of them.
    EXPECT_EQ(CheckSendStart(ok).kind, StartCheck::Kind::Go);

    struct Case {
        const char *what;
        std::function<void(SendStartInputs &)> change;
        StartCheck::Kind kind;
        QString text;
        StartFocus focus;
    } cases[] = {
        {"a job runs", [](auto &in) { in.sendingActive = true; }, StartCheck::Kind::Ignore, "", StartFocus::None},
        {"no device", [](auto &in) { in.deviceCount = 0; }, StartCheck::Kind::Refuse, kNoDeviceText, StartFocus::None},
        {"quota without selection", [](auto &in) { in.quotaSwitch = true; }, StartCheck::Kind::Refuse, kNoDeviceText, StartFocus::None},
        {"number typed", [](auto &in) { in.numberField = " 123 "; }, StartCheck::Kind::Refuse,
         "Please insert entered number to the list.", StartFocus::NumberField},
        {"empty list", [](auto &in) { in.rowCount = 0; }, StartCheck::Kind::Refuse,
         "Phone numbers-Messages list is empty.", StartFocus::NumberField},
        {"first row without number", [](auto &in) { in.firstRowNumber = ""; }, StartCheck::Kind::Refuse,
         "Please enter a valid phone number.", StartFocus::None},
        {"composer needed", [](auto &in) { in.messageSourceList = false; }, StartCheck::Kind::Refuse,
         "Please enter some text message.", StartFocus::Composer},
        {"empty duration", [](auto &in) { in.delayedDelivery = true; in.pauseEvery = "2"; }, StartCheck::Kind::Refuse,
         "No values have been selected in 'Delayed Delivery Options'.", StartFocus::DelaySetting},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the passing inputs, so only its own change is
        // judged.
        SendStartInputs in = ok;
        c.change(in);
        const StartCheck check = CheckSendStart(in);
        EXPECT_EQ(check.kind, c.kind) << c.what;
        EXPECT_EQ(check.text, c.text) << c.what;
        EXPECT_EQ(check.focus, c.focus) << c.what;
    }
    SendStartInputs blank = ok;
    blank.everyRowMessageEmpty = true;
    // With every row message empty and nothing in the composer, the blank-message question is
    // asked; once the composer has text, it is not.
    EXPECT_TRUE(NeedsBlankMessageQuestion(blank));
    blank.composer = "hi";
    EXPECT_FALSE(NeedsBlankMessageQuestion(blank));
    // With composer text "hi" and no previous text the question is asked; once previousComposer is
    // also "hi", it is not.
    EXPECT_TRUE(NeedsComposerQuestion(blank));
    blank.previousComposer = "hi";
    EXPECT_FALSE(NeedsComposerQuestion(blank));
}

} // namespace
