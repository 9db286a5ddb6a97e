/*
 * Runs the connection test. It opens and readies the device's query channel, then sends one test
 * message per requested case, in PDU or text mode, with either the default or a custom service
 * centre, and records each outcome as a status string. CasesFor builds the case list from a
 * device's supported modes. HistoryText and StatusFromHistory pack and unpack the statuses as a
 * "||"-separated string keyed by case name. RunConnectionTest uses the tables' ports and the
 * sending state's concatenation reference, and it closes the ports on every return path.
 */
#include "devices/ConnectionTest.h"

#include "devices/DeviceSelection.h"
#include "devices/TestMessage.h"
#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "modem/OutgoingSms.h"

#include <QThread>

namespace velmo::devices {

namespace {

const QString kSeparator = QStringLiteral("||");

// An empty callback is skipped, so callers may leave any callback unset.
void Notify(const std::function<void(const QString &)> &callback, const QString &text)
{
    if (callback)
        callback(text);
}

// On the default path, each case resets the modem on the query channel opened by
// RunConnectionTest. On the non-overlapped path, direct port 0 is opened and readied only on first
// use, so later cases reuse it. An open failure throws a modem error carrying the
// device-not-working text, which becomes that case's status.
void SendCase(CDeviceTables &tables, const ConnectionTestRequest &request, const TestCase &testCase,
              const modem::OutgoingSms &sms, const modem::CSendEnvironment &environment)
{
    if (!request.nonOverlapped) {
        modem::CSMSSerialPort &channel = tables.QueryChannel();
        modem::ResetModem(channel);
        testCase.pdu ? modem::SendPduSms(channel, sms, environment) : modem::SendTextSms(channel, sms, environment);
        return;
    }
    modem::CIrdaPort &direct = tables.DirectPort(0);
    if (!direct.IsOpen()) {
        if (!direct.Open(int(request.port)))
            throw modem::CSMSException::ModemError(QLatin1String(kDeviceNotWorkingText));
        modem::ReadyModemOrRaise(direct);
    }
    modem::ResetModemDirect(direct);
    testCase.pdu ? modem::SendPduSmsDirect(direct, sms, environment)
                 : modem::SendTextSmsDirect(direct, sms, environment);
}

} // namespace

// Modes are matched as substrings, so "PDU Mode & Text Mode" with a default number gives four
// cases: PDU default, PDU custom, Text default, Text custom. For example, "PDU Mode" with an empty
// default gives only PDU_CUS_SMSC.
std::vector<TestCase> CasesFor(const QString &supportedModes, const QString &defaultSmsc)
{
    std::vector<TestCase> cases;
    const bool hasDefault = !defaultSmsc.isEmpty();
    if (supportedModes.contains(QLatin1String("PDU Mode"))) {
        if (hasDefault)
            cases.push_back({QStringLiteral("PDU_DEF_SMSC"), QStringLiteral("PDU Mode with Default SMSC"), true, false});
        cases.push_back({QStringLiteral("PDU_CUS_SMSC"), QStringLiteral("PDU Mode with Custom SMSC"), true, true});
    }
    if (supportedModes.contains(QLatin1String("Text Mode"))) {
        if (hasDefault)
            cases.push_back({QStringLiteral("TXT_DEF_SMSC"), QStringLiteral("Text Mode with Default SMSC"), false, false});
        cases.push_back({QStringLiteral("TXT_CUS_SMSC"), QStringLiteral("Text Mode with Custom SMSC"), false, true});
    }
    return cases;
}

QString CaseText(const TestCase &testCase, const QString &model)
{
    return QStringLiteral("%1 is working for Device Model: %2").arg(testCase.description, model);
}

// Each case adds "name||status||", with an empty status when there are fewer statuses than cases.
// For example, two cases with one status X give "PDU_DEF_SMSC||X||TXT_CUS_SMSC||||".
QString HistoryText(const std::vector<TestCase> &cases, const std::vector<QString> &statuses)
{
    QString history;
    for (std::size_t i = 0; i < cases.size(); ++i)
        history += cases[i].name + kSeparator + (i < statuses.size() ? statuses[i] : QString()) + kSeparator;
    return history;
}

// Finds "name||" and returns the text up to the next "||", or to the end when no "||" follows. For
// example, "TXT_CUS_SMSC" in "PDU_DEF_SMSC||X||TXT_CUS_SMSC||Y||" gives "Y". A name that is absent
// gives an empty string.
QString StatusFromHistory(const QString &history, const QString &caseName)
{
    const qsizetype at = history.indexOf(caseName + kSeparator);
    if (at < 0)
        return {};
    const qsizetype from = at + caseName.size() + kSeparator.size();
    const qsizetype end = history.indexOf(kSeparator, from);
    return history.mid(from, end < 0 ? -1 : end - from);
}

QString CaseStatusForError(const QString &errorText)
{
    // An empty error text, or the system's "completed successfully" text, still counts as sent.
    if (errorText.isEmpty() || errorText == QLatin1String("The operation completed successfully."))
        return QLatin1String(modem::kSentText);
    return QStringLiteral("Error : ") + errorText; // its own words: no code is made up
}

ConnectionTestResult RunConnectionTest(CDeviceTables &tables, const ConnectionTestRequest &request,
                                       const modem::Pacing &pacing, sending::CSendingState &sending,
                                       const std::atomic<bool> &stop, const ConnectionTestCallbacks &callbacks)
{
    ConnectionTestResult result;
    // One empty status per case; any status still empty when the loop ends is filled after it.
    result.statuses.assign(request.cases.size(), QString());
    const auto closeAll = [&] {
        tables.CloseAllPorts(request.nonOverlapped);
        tables.DirectPort(0).Close();
    };

    Notify(callbacks.status, QStringLiteral("Connecting Device"));
    // Every port is closed before the open, so the test never starts on a port left open by
    // earlier work.
    closeAll();
    try {
        tables.QueryChannel().Open(request.openTimeoutMs, request.port);
        modem::ReadyModemOrRaise(tables.QueryChannel());
    } catch (const modem::CSMSException &error) {
        // On a connection failure, no case is run. Every case is marked with the connection error,
        // and connectError joins the device-not-working text with the error's own text.
        closeAll();
        result.connectError = QLatin1String(kDeviceNotWorkingText) + QStringLiteral("\n\nOR\n\nDevice Connection Error : ")
            + modem::ErrorTextOf(error);
        for (QString &status : result.statuses)
            status = QLatin1String(kDeviceConnectionErrorText);
        return result;
    }
    if (request.nonOverlapped)
        tables.QueryChannel().Close(); // the byte-wise channel takes the port
    Notify(callbacks.status, QStringLiteral("Initialize Device"));

    modem::CSendEnvironment environment;
    // The concatenation reference comes from the sending state, so test messages continue the
    // program's numbering. The default centres come from the tables.
    environment.concatReference = &sending.ConcatReference;
    environment.defaultServiceCentre = tables.DefaultServiceCentres();
    for (std::size_t i = 0; i < request.cases.size(); ++i) {
        // The stop flag is checked only between cases, so a send already under way finishes first.
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        const TestCase &testCase = request.cases[i];
        // A custom case with no custom number is reported through caseDone without caseStarted or
        // progress, and nothing is sent.
        if (testCase.custom && request.customNumber.isEmpty()) {
            result.statuses[i] = QLatin1String(kNoCustomNumberText);
            if (callbacks.caseDone)
                callbacks.caseDone(int(i), result.statuses[i]);
            continue;
        }
        Notify(callbacks.status, QStringLiteral("Execute Case %1: %2").arg(i + 1).arg(testCase.description));
        if (callbacks.caseStarted)
            callbacks.caseStarted(int(i));
        if (callbacks.progress)
            callbacks.progress(0);
        modem::OutgoingSms sms;
        sms.Number = request.phone;
        sms.Text = QLatin1Char('\'') + CaseText(testCase, request.model) + QLatin1Char('\'');
        sms.IgnoreWindowOptions = true;
        // Custom cases carry the custom number. Default cases leave the centre empty, so the
        // environment's default centres apply.
        sms.ServiceCentre = testCase.custom ? request.customNumber : QString();
        try {
            SendCase(tables, request, testCase, sms, environment);
            // The pause after a successful send is the pacing's submit-answer sleep, with negative
            // values clamped to zero.
            QThread::msleep(unsigned(std::max(pacing.submitAnswerSleepMs, 0)));
            result.statuses[i] = QLatin1String(modem::kSentText);
        } catch (const modem::CSMSException &error) {
            result.statuses[i] = CaseStatusForError(modem::ErrorTextOf(error));
        }
        if (callbacks.progress)
            callbacks.progress(100);
        if (callbacks.caseDone)
            callbacks.caseDone(int(i), result.statuses[i]);
    }
    closeAll();
    // Cases never reached because of a stop get the stopped text. Any other empty status gets the
    // connection error text, so every returned status is non-empty.
    for (QString &status : result.statuses) {
        if (status.isEmpty())
            status = QLatin1String(result.stopped ? kStoppedText : kDeviceConnectionErrorText);
    }
    return result;
}

} // namespace velmo::devices
