/*
 * Simulates a modem's command side as a byte-driven state machine: Feed echoes the program's
 * bytes, gathers them into lines ended by a carriage return and answers each through the command
 * table, or, once a prompt went out, gathers a message body until Ctrl-Z or Esc. Every answer
 * comes back as Output entries with a delay, shaped by the SimFaults settings (garbage, chunks,
 * latency, silence, stalls, vanishing). Incoming messages and status reports wait in m_scheduled,
 * sorted by due time, and DueUnsolicited delivers them between a line's echo and its answer,
 * either directly as +CMT/+CDS or stored and announced as +CMTI/+CDSI. When the store is full they
 * wait in m_heldBack, and all times come from the replaceable m_clock.
 */
#include "SimModem.h"

#include "SimCharset.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmo::sim {

namespace {

// Longer lines are refused whole, as a modem's command buffer would.
constexpr qsizetype kMaxLineBytes = 4096;
// A longer message body is refused once it ends.
constexpr qsizetype kMaxBodyBytes = 4096;

// Ctrl-Z ends a body and submits it; Esc abandons it with a plain OK.
constexpr char kCtrlZ = 0x1A;
constexpr int kStatusReportRequest = 0x20; // TP-SRR in an SMS-SUBMIT's first octet
constexpr char kEsc = 0x1B;

// Fixed lines, taken in turn by NextUnsolicited, independent of what the store or network holds.
constexpr const char *kUnsolicitedLines[] = {
    "+CMTI: \"SM\",3", "RING", "+CREG: 1", "^RSSI: 17", "+CDSI: \"SR\",5",
};

QByteArray Framed(const QString &text)
{
    return "\r\n" + text.toLatin1() + "\r\n";
}

} // namespace

// The clock defaults to the real UTC time; SetClock replaces it so tests can control due times and
// time stamps.
CSimModem::CSimModem(SimProfile profile)
    : m_profile(profile)
    , m_start(std::move(profile))
    , m_table(StandardCommands())
    , m_nextReference(m_profile.firstReference)
    , m_store(m_profile.simCapacity)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// A CR LF pair counts as one break: the LF right after a CR is skipped, even when it comes in the
// next Feed call, since m_afterCr persists.
std::vector<CSimModem::Output> CSimModem::Feed(QByteArrayView input)
{
    std::vector<Output> out;
    // Once armed, the next nonempty input makes the modem vanish; nothing here ever clears
    // m_vanish.
    if (m_vanishArmed && !input.isEmpty())
        m_vanish = true;
    if (m_vanish)
        return out; // gone: nothing is read, nothing answered
    // Echoed bytes are collected and flushed as one Output just before each line's answer, so the
    // echo always comes first.
    QByteArray echo;
    for (const char byte : input) {
        if (m_afterCr && byte == '\n') {
            m_afterCr = false;
            continue;
        }
        m_afterCr = byte == '\r';
        if (m_pending) {
            FeedBody(byte, echo, out);
            continue;
        }
        // Line breaks right after a body's Ctrl-Z are swallowed instead of being taken as empty
        // command lines.
        if (m_afterBody && (byte == '\r' || byte == '\n'))
            continue;
        m_afterBody = false;
        if (m_profile.echo && !m_faults.silent && !m_stalled && m_faults.chattyEveryMs <= 0)
            echo.append(byte);
        if (byte != '\r') {
            // Bytes beyond kMaxLineBytes are dropped, and m_overflow makes Execute refuse the
            // whole line with a CME error.
            if (m_line.size() < kMaxLineBytes)
                m_line.append(byte);
            else
                m_overflow = true;
            continue;
        }
        if (!echo.isEmpty()) {
            out.push_back({0, echo});
            echo.clear();
        }
        const QByteArray line = std::exchange(m_line, {});
        AnswerLine(line, std::exchange(m_overflow, false), out);
        // Set by AfterAnswer when the body-before-prompt fault fires: the rest of this input, the
        // body written too early, is discarded.
        if (std::exchange(m_dropRestOfInput, false))
            return out; // written before the prompt went out: lost
    }
    if (!echo.isEmpty())
        out.push_back({0, echo});
    return out;
}

// Every nonempty line is recorded in m_commands, even when the modem then stays silent. The first
// matching errorCommands entry replaces running the command.
void CSimModem::AnswerLine(const QByteArray &line, bool overflow, std::vector<Output> &out)
{
    const QString text = QString::fromLatin1(line).trimmed();
    if (text.isEmpty())
        return;
    m_commands.append(QString::fromLatin1(line));
    if (m_faults.silent || m_stalled || m_faults.chattyEveryMs > 0)
        return; // a chatty port talks, but not to us
    for (const QString &prefix : m_faults.silentCommands)
        if (Matches(prefix, text))
            return;

    QByteArray answer;
    bool injected = false;
    for (auto it = m_faults.errorCommands.cbegin(); it != m_faults.errorCommands.cend() && !injected; ++it) {
        if (Matches(it.key(), text)) {
            answer = FinalOnly(it.value());
            injected = true;
        }
    }
    // What the network delivers meanwhile comes between the command's echo
    // and its answer, and is there for the command to see.
    const QByteArray arrived = DueUnsolicited();
    if (!injected)
        answer = Execute(text, overflow);

    // The largest latency among all matching prefixes is used, on top of the general latencyMs.
    int delay = 0;
    for (auto it = m_faults.commandLatencyMs.cbegin(); it != m_faults.commandLatencyMs.cend(); ++it)
        if (Matches(it.key(), text))
            delay = std::max(delay, it.value());
    if (!arrived.isEmpty())
        out.push_back({0, arrived});
    MaybeUnsolicited(out);
    // Marks where this answer's own outputs begin, after any unsolicited lines, for AfterAnswer.
    const std::size_t first = out.size();
    Shape(answer, delay + m_faults.latencyMs, out);
    AfterAnswer(text, answer, first, out);
}

// After a prompt, the prompt faults act on the answer's outputs; otherwise the repeat-final fault
// sends the answer's last line again after its own delay, once, for the first matching prefix.
void CSimModem::AfterAnswer(const QString &line, const QByteArray &answer, std::size_t first,
                            std::vector<Output> &out)
{
    if (m_pending) {
        if (m_faults.bodyBeforePromptLost && first < out.size()) {
            out[first].dropInputFirst = true;
            m_dropRestOfInput = true;
        }
        if (!m_faults.afterPrompt.isEmpty() && first < out.size())
            out.back().bytes += m_faults.afterPrompt; // on the same write, so on the same read
        return;
    }
    const QByteArray trimmed = answer.trimmed();
    // Example: "\r\n+CMGS: 5\r\n\r\nOK\r\n" trims to "+CMGS: 5\r\n\r\nOK", whose text after the
    // last LF is "OK". With no LF, lastIndexOf gives -1 and the whole trimmed answer is used.
    const QByteArray finalLine = trimmed.mid(trimmed.lastIndexOf('\n') + 1).trimmed();
    if (finalLine.isEmpty())
        return;
    for (auto it = m_faults.repeatFinalAfterMs.cbegin(); it != m_faults.repeatFinalAfterMs.cend(); ++it) {
        if (Matches(it.key(), line)) {
            out.push_back({it.value(), FinalOnly(QString::fromLatin1(finalLine))});
            return;
        }
    }
}

// Garbage goes in front of every answer. With chunking the first piece waits delayMs and each
// later one chunkGapMs; 10 bytes with chunkBytes 4 give pieces of 4, 4 and 2 bytes.
void CSimModem::Shape(QByteArray answer, int delayMs, std::vector<Output> &out) const
{
    answer.prepend(m_faults.garbage);
    // An empty answer with no garbage gives no Output at all, not even one with only a delay.
    if (answer.isEmpty())
        return;
    if (m_faults.chunkBytes <= 0) {
        out.push_back({delayMs, answer});
        return;
    }
    for (qsizetype at = 0; at < answer.size(); at += m_faults.chunkBytes)
        out.push_back({at == 0 ? delayMs : m_faults.chunkGapMs, answer.mid(at, m_faults.chunkBytes)});
}

void CSimModem::FeedBody(char byte, QByteArray &echo, std::vector<Output> &out)
{
    const bool answering = !m_faults.silent && !m_stalled;
    // Echo is flushed before a byte that ends the body or breaks a text-mode line, so the echoed
    // text comes before the answer or the next prompt.
    if (byte == kCtrlZ || byte == kEsc || (byte == '\r' && !m_pending->pdu)) {
        if (!echo.isEmpty())
            out.push_back({0, std::exchange(echo, {})});
    }
    if (byte == kCtrlZ) {
        FinishBody(out);
        m_afterBody = true;
        return;
    }
    if (byte == kEsc) {
        m_pending.reset();
        if (answering)
            Shape(FinalOnly(QStringLiteral("OK")), m_faults.latencyMs, out);
        return;
    }
    // Only text mode treats CR as a line break; in PDU mode CR and LF are echoed and then dropped
    // from the hex.
    if (byte == '\r' && !m_pending->pdu) {
        // A line break in the text; the modem prompts for the next line.
        m_body.append('\n');
        if (answering)
            out.push_back({0, Prompt()});
        return;
    }
    if (m_profile.echo && answering)
        echo.append(byte);
    if (m_pending->pdu && (byte == '\r' || byte == '\n'))
        return;
    // The body is capped at kMaxBodyBytes; m_bodyOverflow makes FinishBody refuse it once Ctrl-Z
    // arrives.
    if (m_body.size() < kMaxBodyBytes)
        m_body.append(byte);
    else
        m_bodyOverflow = true;
}

// Precedence: an error for this body's count (from 1, since FinishBody counts before asking), then
// one for the destination, then errorAlways, where an empty result means no injected error.
QString CSimModem::InjectedSubmitError(const SimSubmission &submission) const
{
    if (const auto it = m_faults.errorForMessage.constFind(m_bodiesReceived); it != m_faults.errorForMessage.cend())
        return it.value();
    if (const auto it = m_faults.errorForNumber.constFind(submission.destination);
        !submission.destination.isEmpty() && it != m_faults.errorForNumber.cend())
        return it.value();
    return m_faults.errorAlways;
}

// Injected faults come before the modem's own checks of the body.
void CSimModem::FinishBody(std::vector<Output> &out)
{
    // Only reached from FeedBody while m_pending holds a value, so the dereference has something
    // to take.
    const SimPendingMessage pending = *std::exchange(m_pending, std::nullopt);
    const QByteArray body = std::exchange(m_body, {});
    ++m_bodiesReceived;
    // The faults of a modem that goes wrong part-way: from this body on.
    const bool stallNow = m_faults.stallAfterMessages > 0 && m_bodiesReceived >= m_faults.stallAfterMessages;
    const bool vanishNow = m_faults.vanishAfterMessages > 0 && m_bodiesReceived >= m_faults.vanishAfterMessages;
    // No verdict means no answer at all to this body: the modem already stalled, or fails now
    // before answering.
    const bool noVerdict = m_stalled || ((stallNow || vanishNow) && m_faults.failBeforeVerdict);
    // Vanishing after the verdict lets this answer out and ignores all later nonempty input; with
    // failBeforeVerdict the modem is gone at once.
    if (vanishNow) {
        m_vanishArmed = true;
        m_vanish = m_faults.failBeforeVerdict;
    }

    SimSubmission submission;
    SimResult checked = FinishSubmission(pending, body, m_profile, submission);
    // An overlong body overrides the checks' result with an invalid-parameter error matching the
    // mode.
    if (std::exchange(m_bodyOverflow, false))
        checked = SimResult::CmsError(pending.pdu ? kCmsInvalidPduParameter : kCmsInvalidTextParameter);
    const QString injected = InjectedSubmitError(submission);

    QByteArray answer;
    if (m_faults.noFinalAnswer || m_faults.silent || noVerdict) {
        submission.accepted = false;
    } else if (!injected.isEmpty() || checked.Failed()) {
        submission.accepted = false;
        submission.errorLine = injected.isEmpty() ? FinalResultLine(checked, m_profile.cmee) : injected;
        answer = FinalOnly(submission.errorLine);
    } else {
        submission.messageReference = m_nextReference;
        // References run 0 to 255 and wrap: after 255 comes 0.
        m_nextReference = (m_nextReference + 1) % 256;
        answer = Framed(QStringLiteral("+CMGS: %1").arg(submission.messageReference)) + FinalOnly("OK");
    }
    (submission.accepted ? m_submissions : m_refused).append(submission);
    // Taken before this message's report is planned: however soon that is
    // due, it comes after "+CMGS: <mr>", never before.
    const QByteArray arrived = answer.isEmpty() ? QByteArray() : DueUnsolicited();
    // A report is planned only for an accepted message, after the due arrivals were taken, so it
    // never comes before +CMGS.
    if (submission.accepted)
        PlanReport(submission);
    if (!answer.isEmpty()) {
        if (!arrived.isEmpty())
            out.push_back({0, arrived});
        MaybeUnsolicited(out);
        Shape(answer, m_faults.latencyMs + m_faults.submitLatencyMs, out);
    }
    // A stall starting with this body applies only after its answer, unless failBeforeVerdict
    // already withheld that answer.
    m_stalled = m_stalled || stallNow;
}

// Runs each command on one AT line in order and joins their response lines; the first failure
// stops the line and becomes its final result. A command that opens a prompt ends the line with no
// final result, and the body is awaited instead.
QByteArray CSimModem::Execute(const QString &line, bool overflow)
{
    if (!line.startsWith(QStringLiteral("AT"), Qt::CaseInsensitive))
        return FinalOnly(QStringLiteral("ERROR"));

    std::vector<SimCommand> commands;
    QByteArray answer;
    SimResult final = SimResult::Ok();
    // An overlong or unparsable line runs no command and ends with the not-supported CME error.
    if (overflow || !ParseCommandBody(line.mid(2), commands)) {
        final = SimResult::CmeError(kCmeNotSupported);
        commands.clear();
    }
    SimPendingMessage pending;
    // Handlers get both the live and the starting profile, the message to fill for a prompt, and
    // the store.
    SimContext context{m_profile, m_start, &pending, &m_store};
    for (const SimCommand &command : commands) {
        const SimCommandHandlers *handlers = m_table.Find(command.name);
        const SimHandler *handler = handlers ? &handlers->For(command.form) : nullptr;
        // An unknown command, or one with no handler for this form, fails with not supported.
        const SimResult result = handler && *handler ? (*handler)(context, command)
                                                     : SimResult::CmeError(kCmeNotSupported);
        if (!result.lines.isEmpty())
            answer += Framed(result.lines.join(QStringLiteral("\r\n")));
        if (result.prompt && !result.Failed()) {
            // The body follows; the rest of the line is not run.
            m_pending = pending;
            m_body.clear();
            m_bodyOverflow = false;
            return m_faults.noPrompt ? answer : answer + Prompt();
        }
        if (result.Failed()) {
            final = result;
            break;
        }
    }
    return answer + FinalOnly(FinalResultLine(final, m_profile.cmee));
}

QByteArray CSimModem::FinalOnly(const QString &finalLine) const
{
    // The nulBytes fault puts a NUL before every final line.
    return (m_faults.nulBytes ? QByteArray(1, '\0') : QByteArray()) + Framed(finalLine);
}

bool CSimModem::Matches(const QString &prefix, const QString &line) const
{
    // An empty prefix never matches, so an empty key in a fault map has no effect.
    return !prefix.isEmpty() && FaultPrefixMatches(prefix, line);
}

void CSimModem::SetFaults(const SimFaults &faults)
{
    m_faults = faults;
}

const SimFaults &CSimModem::Faults() const
{
    return m_faults;
}

SimProfile &CSimModem::Profile()
{
    return m_profile;
}

const SimProfile &CSimModem::Profile() const
{
    return m_profile;
}

const SimProfile &CSimModem::StartProfile() const
{
    return m_start;
}

// The change goes to both profiles so the starting one carries it too; the store then takes the
// new capacity.
void CSimModem::UpdateProfile(const std::function<void(SimProfile &)> &change)
{
    change(m_profile);
    change(m_start);
    m_store.SetCapacity(m_profile.simCapacity);
}

QStringList CSimModem::Commands() const
{
    return m_commands;
}

QList<SimSubmission> CSimModem::Submissions() const
{
    return m_submissions;
}

QList<SimSubmission> CSimModem::Refused() const
{
    return m_refused;
}

bool CSimModem::AwaitingBody() const
{
    return m_pending.has_value();
}

// Puts the modem into awaiting a body, as if a send command had just prompted: text mode gets
// kStrangerNumber with type 145, PDU mode kStrangerPduLength. Any partly typed line is discarded.
void CSimModem::LeaveAtPrompt()
{
    if (m_profile.messageFormat == 1)
        m_pending = SimPendingMessage{false, 0, QString::fromLatin1(kStrangerNumber), 145};
    else
        m_pending = SimPendingMessage{true, kStrangerPduLength, QString(), 0};
    m_body.clear();
    m_bodyOverflow = false;
    m_line.clear();
    m_overflow = false;
    m_afterBody = false;
}

CSimCommandTable &CSimModem::CommandTable()
{
    return m_table;
}

QByteArray CSimModem::NextUnsolicited()
{
    const int count = int(std::size(kUnsolicitedLines));
    // Round-robin: the turn counter picks each line in order and starts over after the last.
    return Framed(QString::fromLatin1(kUnsolicitedLines[m_unsolicitedTurn++ % count]));
}

// A line comes before every answer under urcBeforeEveryAnswer, or, when urcEveryMs is set, before
// about one answer in three, chosen by a linear congruential step on m_random and its upper bits.
void CSimModem::MaybeUnsolicited(std::vector<Output> &out)
{
    bool now = m_faults.urcBeforeEveryAnswer;
    if (!now && m_profile.urcEveryMs > 0) {
        m_random = m_random * 1103515245u + 12345u;
        now = (m_random >> 16) % 3 == 0; // one answer in three
    }
    if (now && !m_faults.silent)
        out.push_back({0, NextUnsolicited()});
}

void CSimModem::SetNetwork(const SimNetwork &network)
{
    m_network = network;
}

const SimNetwork &CSimModem::Network() const
{
    return m_network;
}

void CSimModem::SetClock(std::function<QDateTime()> utcNow)
{
    m_clock = std::move(utcNow);
}

qint64 CSimModem::NowMs() const
{
    return m_clock().toMSecsSinceEpoch();
}

// Example: 21:00:00.750 UTC becomes 21:00:00.000, paired with the network's zone in minutes.
SimTimestamp CSimModem::Now() const
{
    // The centre stamps whole seconds.
    const QDateTime now = m_clock().toUTC();
    return {now.addMSecs(-now.time().msec()), m_network.zoneMinutes};
}

const CSimSmsStore &CSimModem::Store() const
{
    return m_store;
}

void CSimModem::Schedule(Arrival arrival)
{
    // Inserting after all entries due at the same time or earlier keeps m_scheduled sorted and
    // equal times in the order they were scheduled.
    const auto after = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), arrival.dueMs,
                                        [](qint64 due, const Arrival &a) { return due < a.dueMs; });
    m_scheduled.insert(after, std::move(arrival));
}

// Only a submission with TP-SRR set gets a report; the network picks the outcome from the count of
// reports asked so far and the destination.
void CSimModem::PlanReport(const SimSubmission &submission)
{
    if (!(submission.firstOctet & kStatusReportRequest))
        return;
    const SimReportOutcome outcome = m_network.OutcomeFor(++m_reportsAsked, submission.destination);
    if (outcome == SimReportOutcome::NoReport)
        return;
    Arrival arrival;
    arrival.isReport = true;
    arrival.dueMs = NowMs() + m_network.reportAfterMs;
    SimStatusReport &report = arrival.report;
    report.serviceCentre = m_profile.serviceCentre;
    report.reference = submission.messageReference;
    report.recipient = m_network.OtherForm(submission.destination);
    report.submittedAt = Now();
    switch (outcome) {
    case SimReportOutcome::Delivered:
        report.status = kSimStatusDelivered;
        break;
    case SimReportOutcome::Failed:
        report.status = kSimStatusFailed;
        break;
    default:
        report.status = kSimStatusPending;
        break;
    }
    Schedule(arrival);
    // report refers into arrival, and the first Schedule took its own copy, so this second one, a
    // further reportAfterMs later, carries the final status while the first stays pending.
    if (outcome == SimReportOutcome::PendingThenDelivered || outcome == SimReportOutcome::PendingThenFailed) {
        arrival.dueMs += m_network.reportAfterMs;
        report.status = outcome == SimReportOutcome::PendingThenDelivered ? kSimStatusDelivered : kSimStatusGaveUp;
        Schedule(arrival);
    }
}

// The modem's counters supply a reference, 8-bit wrapping at 256 and 16-bit at 65536; they advance
// only for a multi-part message that named no reference of its own.
bool CSimModem::SplitFor(const SimIncomingMessage &message, std::vector<SimDeliverPart> &parts, QString *error)
{
    const int reference = message.reference16Bit ? m_nextConcat16 : m_nextConcat8;
    if (!SplitIncoming(message, reference, m_profile.serviceCentre, Now(), parts, error))
        return false;
    if (parts.size() > 1 && message.reference < 0)
        (message.reference16Bit ? m_nextConcat16 = (m_nextConcat16 + 1) % 65536
                                : m_nextConcat8 = (m_nextConcat8 + 1) % 256);
    return true;
}

int CSimModem::Receive(const SimIncomingMessage &message, QString *error)
{
    std::vector<SimDeliverPart> parts;
    if (!SplitFor(message, parts, error))
        return 0;
    // Parts are due from now on, gapMs apart, but only show up at the next DueUnsolicited.
    qint64 due = NowMs();
    for (const SimDeliverPart &part : parts) {
        Arrival arrival;
        arrival.dueMs = due;
        arrival.part = part;
        Schedule(arrival);
        due += message.gapMs;
    }
    return int(parts.size());
}

// Stores every part at once with no announcement; a part that does not fit counts as rejected and
// waits in m_heldBack.
int CSimModem::Preload(const SimIncomingMessage &message, QString *error)
{
    std::vector<SimDeliverPart> parts;
    if (!SplitFor(message, parts, error))
        return 0;
    for (const SimDeliverPart &part : parts) {
        Arrival arrival;
        arrival.part = part;
        int index = 0;
        Keep(arrival, index);
    }
    return int(parts.size());
}

QByteArray CSimModem::DueUnsolicited()
{
    // Nothing arrives while a body is awaited; arrivals keep waiting for the next call.
    if (m_pending)
        return {};
    QByteArray out;
    // The network tries again what it held back once the storage has room.
    while (!m_heldBack.empty() && !m_store.Full()) {
        Arrival arrival = std::move(m_heldBack.front());
        m_heldBack.pop_front();
        out += Arrive(std::move(arrival));
    }
    const qint64 now = NowMs();
    while (!m_scheduled.empty() && m_scheduled.front().dueMs <= now) {
        Arrival arrival = std::move(m_scheduled.front());
        m_scheduled.erase(m_scheduled.begin());
        out += Arrive(std::move(arrival));
    }
    return out;
}

namespace {

// Text mode: a message's text as the modem gives it (UCS2 and 8-bit data as hex).
QString TextModeBody(const SimDeliverPart &part)
{
    switch (part.alphabet) {
    case SimAlphabet::Gsm7:
        return part.text;
    case SimAlphabet::Ucs2:
        return ToUcs2Hex(part.text);
    case SimAlphabet::EightBit:
        return QString::fromLatin1(part.data.toHex().toUpper());
    }
    return {};
}

// Text mode: the fields of a status report after "+CDS: " or a listing's <stat>.
QString TextModeReport(const SimStatusReport &report)
{
    return QStringLiteral("6,%1,\"%2\",%3,\"%4\",\"%5\",%6")
        .arg(report.reference)
        .arg(report.recipient)
        .arg(AddressType(report.recipient))
        .arg(TextModeTimestamp(report.submittedAt), TextModeTimestamp(report.dischargedAt))
        .arg(report.status);
}

// Both the PDU and the text-mode forms are prepared on storing, so either mode can list or read
// the message later.
SimStoredMessage StoredFor(const SimDeliverPart &part)
{
    SimStoredMessage stored;
    stored.pdu = EncodeDeliverPdu(part, &stored.tpduLength);
    stored.textFields = QStringLiteral("\"%1\",,\"%2\"").arg(part.sender, TextModeTimestamp(part.sentAt));
    stored.textBody = TextModeBody(part);
    return stored;
}

SimStoredMessage StoredFor(const SimStatusReport &report)
{
    SimStoredMessage stored;
    stored.kind = SimStoredKind::StatusReport;
    stored.pdu = EncodeStatusReportPdu(report, &stored.tpduLength);
    stored.textFields = TextModeReport(report);
    return stored;
}

} // namespace

// A full store counts the arrival as rejected and holds it back for DueUnsolicited to retry; index
// is set only on success.
bool CSimModem::Keep(const Arrival &arrival, int &index)
{
    const std::optional<int> place = m_store.Add(arrival.isReport ? StoredFor(arrival.report) : StoredFor(arrival.part));
    if (!place) {
        ++m_rejected;
        m_heldBack.push_back(arrival);
        return false;
    }
    index = *place;
    return true;
}

QByteArray CSimModem::Arrive(Arrival arrival)
{
    const bool pduMode = m_profile.messageFormat == 0;
    int index = 0;
    if (arrival.isReport) {
        // counted keeps a report retried from m_heldBack from getting a new discharge time or
        // being recorded twice.
        if (!arrival.counted) {
            arrival.report.dischargedAt = Now();
            arrival.counted = true;
            m_reports.append(arrival.report);
        }
        // cnmiDs 1 gives the report directly, 2 stores and announces it, any other value drops it.
        switch (m_profile.cnmiDs) {
        case 1: {
            if (!pduMode)
                return Framed(QStringLiteral("+CDS: ") + TextModeReport(arrival.report));
            int length = 0;
            const QByteArray pdu = EncodeStatusReportPdu(arrival.report, &length);
            // PDU mode gives the TPDU length on the +CDS line and the hex PDU on the next line.
            return Framed(QStringLiteral("+CDS: %1").arg(length)) + pdu + "\r\n";
        }
        case 2:
            return Keep(arrival, index) ? Framed(QStringLiteral("+CDSI: \"SM\",%1").arg(index)) : QByteArray();
        default:
            return {}; // not routed to the program: lost
        }
    }
    // cnmiMt 2 sends every message directly; 3 only class 3 ones. Others are stored.
    const bool direct = m_profile.cnmiMt == 2 || (m_profile.cnmiMt == 3 && arrival.part.messageClass == 3);
    if (direct) {
        if (!pduMode)
            return Framed(QStringLiteral("+CMT: \"%1\",,\"%2\"")
                              .arg(arrival.part.sender, TextModeTimestamp(arrival.part.sentAt)))
                   + TextModeBody(arrival.part).toUtf8() + "\r\n";
        int length = 0;
        const QByteArray pdu = EncodeDeliverPdu(arrival.part, &length);
        return Framed(QStringLiteral("+CMT: ,%1").arg(length)) + pdu + "\r\n";
    }
    // A message that did not fit gives nothing now and arrives later from m_heldBack; with cnmiMt
    // 0 it is stored without an announcement.
    if (!Keep(arrival, index) || m_profile.cnmiMt == 0)
        return {};
    return Framed(QStringLiteral("+CMTI: \"SM\",%1").arg(index));
}

// The profile's prompt names pick the bytes; any other name gives the usual CR LF, '>' and a
// blank.
QByteArray CSimModem::Prompt() const
{
    if (m_profile.prompt == QLatin1String("crlf"))
        return "\r\n>";
    if (m_profile.prompt == QLatin1String("blank"))
        return "> ";
    if (m_profile.prompt == QLatin1String("bare"))
        return ">";
    return "\r\n> ";
}

} // namespace velmo::sim
