#include "SimModem.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmo::sim {

namespace {

// Longer lines are refused whole, as a modem's command buffer would.
constexpr qsizetype kMaxLineBytes = 4096;
// A longer message body is refused once it ends.
constexpr qsizetype kMaxBodyBytes = 4096;

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

constexpr const char *kUnsolicitedLines[] = {
    "+CMTI: \"SM\",3", "RING", "+CREG: 1", "^RSSI: 17", "+CDSI: \"SR\",5",
};

QByteArray Framed(const QString &text)
{
    return "\r\n" + text.toLatin1() + "\r\n";
}

} // namespace

CSimModem::CSimModem(SimProfile profile)
    : m_profile(profile)
    , m_start(std::move(profile))
    , m_table(StandardCommands())
{
}

std::vector<CSimModem::Output> CSimModem::Feed(QByteArrayView input)
{
    std::vector<Output> out;
    if (m_vanishArmed && !input.isEmpty())
        m_vanish = true;
    if (m_vanish)
        return out; // gone: nothing is read, nothing answered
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
        if (m_afterBody && (byte == '\r' || byte == '\n'))
            continue;
        m_afterBody = false;
        if (m_profile.echo && !m_faults.silent && !m_stalled && m_faults.chattyEveryMs <= 0)
            echo.append(byte);
        if (byte != '\r') {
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
        if (std::exchange(m_dropRestOfInput, false))
            return out; // written before the prompt went out: lost
    }
    if (!echo.isEmpty())
        out.push_back({0, echo});
    return out;
}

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
    if (!injected)
        answer = Execute(text, overflow);

    int delay = 0;
    for (auto it = m_faults.commandLatencyMs.cbegin(); it != m_faults.commandLatencyMs.cend(); ++it)
        if (Matches(it.key(), text))
            delay = std::max(delay, it.value());
    MaybeUnsolicited(out);
    const std::size_t first = out.size();
    Shape(answer, delay + m_faults.latencyMs, out);
    AfterAnswer(text, answer, first, out);
}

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

void CSimModem::Shape(QByteArray answer, int delayMs, std::vector<Output> &out) const
{
    answer.prepend(m_faults.garbage);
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
    if (m_body.size() < kMaxBodyBytes)
        m_body.append(byte);
    else
        m_bodyOverflow = true;
}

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
    const SimPendingMessage pending = *std::exchange(m_pending, std::nullopt);
    const QByteArray body = std::exchange(m_body, {});
    ++m_bodiesReceived;
    // The faults of a modem that goes wrong part-way: from this body on.
    const bool stallNow = m_faults.stallAfterMessages > 0 && m_bodiesReceived >= m_faults.stallAfterMessages;
    const bool vanishNow = m_faults.vanishAfterMessages > 0 && m_bodiesReceived >= m_faults.vanishAfterMessages;
    const bool noVerdict = m_stalled || ((stallNow || vanishNow) && m_faults.failBeforeVerdict);
    if (vanishNow) {
        m_vanishArmed = true;
        m_vanish = m_faults.failBeforeVerdict;
    }

    SimSubmission submission;
    SimResult checked = FinishSubmission(pending, body, m_profile, submission);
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
        m_nextReference = (m_nextReference + 1) % 256;
        answer = Framed(QStringLiteral("+CMGS: %1").arg(submission.messageReference)) + FinalOnly("OK");
    }
    (submission.accepted ? m_submissions : m_refused).append(submission);
    if (!answer.isEmpty()) {
        MaybeUnsolicited(out);
        Shape(answer, m_faults.latencyMs + m_faults.submitLatencyMs, out);
    }
    m_stalled = m_stalled || stallNow;
}

QByteArray CSimModem::Execute(const QString &line, bool overflow)
{
    if (!line.startsWith(QStringLiteral("AT"), Qt::CaseInsensitive))
        return FinalOnly(QStringLiteral("ERROR"));

    std::vector<SimCommand> commands;
    QByteArray answer;
    SimResult final = SimResult::Ok();
    if (overflow || !ParseCommandBody(line.mid(2), commands)) {
        final = SimResult::CmeError(kCmeNotSupported);
        commands.clear();
    }
    SimPendingMessage pending;
    SimContext context{m_profile, m_start, &pending};
    for (const SimCommand &command : commands) {
        const SimCommandHandlers *handlers = m_table.Find(command.name);
        const SimHandler *handler = handlers ? &handlers->For(command.form) : nullptr;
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
    return (m_faults.nulBytes ? QByteArray(1, '\0') : QByteArray()) + Framed(finalLine);
}

bool CSimModem::Matches(const QString &prefix, const QString &line) const
{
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

void CSimModem::UpdateProfile(const std::function<void(SimProfile &)> &change)
{
    change(m_profile);
    change(m_start);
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
    return Framed(QString::fromLatin1(kUnsolicitedLines[m_unsolicitedTurn++ % count]));
}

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
