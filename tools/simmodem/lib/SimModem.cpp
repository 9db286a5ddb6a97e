#include "SimModem.h"

#include <algorithm>
#include <utility>

namespace velmo::sim {

namespace {

// Longer lines are refused whole, as a modem's command buffer would.
constexpr qsizetype kMaxLineBytes = 4096;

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
    QByteArray echo;
    for (const char byte : input) {
        if (m_afterCr && byte == '\n') {
            m_afterCr = false;
            continue;
        }
        m_afterCr = byte == '\r';
        if (m_profile.echo && !m_faults.silent)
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
    if (m_faults.silent)
        return;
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
    answer.prepend(m_faults.garbage);

    int delay = 0;
    for (auto it = m_faults.commandLatencyMs.cbegin(); it != m_faults.commandLatencyMs.cend(); ++it)
        if (Matches(it.key(), text))
            delay = std::max(delay, it.value());
    delay += m_faults.latencyMs;

    if (m_faults.chunkBytes <= 0) {
        out.push_back({delay, answer});
        return;
    }
    for (qsizetype at = 0; at < answer.size(); at += m_faults.chunkBytes)
        out.push_back({at == 0 ? delay : m_faults.chunkGapMs, answer.mid(at, m_faults.chunkBytes)});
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
    SimContext context{m_profile, m_start};
    for (const SimCommand &command : commands) {
        const SimCommandHandlers *handlers = m_table.Find(command.name);
        const SimHandler *handler = handlers ? &handlers->For(command.form) : nullptr;
        const SimResult result = handler && *handler ? (*handler)(context, command)
                                                     : SimResult::CmeError(kCmeNotSupported);
        if (!result.lines.isEmpty())
            answer += Framed(result.lines.join(QStringLiteral("\r\n")));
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

CSimCommandTable &CSimModem::CommandTable()
{
    return m_table;
}

} // namespace velmo::sim
