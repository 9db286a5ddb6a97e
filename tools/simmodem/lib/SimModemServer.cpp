/*
 * Serves one CSimModem over a CSimLink with two threads sharing m_modem, m_injected, m_stop and
 * the log callbacks under m_mutex. Run blocks in WaitRead without the lock, feeds what came to the
 * modem under the lock, then writes the outputs outside it, keeping their delays. Tick wakes every
 * few milliseconds and queues unsolicited lines, due arrivals and chatter in m_injected for Run or
 * SleepPassingOn to send. m_changed is notified on every change so that the Wait methods re-check
 * their conditions and the sleeping threads see m_stop. Every accessor takes the same mutex and
 * forwards to the modem.
 */
#include "SimModemServer.h"

#include "SimControl.h"
#include "SimMemoryLine.h"
#include "SimPtyLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::sim {

namespace {

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
QString ErrnoText(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Points linkPath at target, replacing a symbolic link but nothing else.
bool PlaceLink(const QString &linkPath, const QString &target, QString *error)
{
    // lstat looks at the link itself rather than its target, so a dangling link is found and
    // replaced too. When nothing is there, lstat fails and symlink is tried at once.
    const QByteArray link = linkPath.toLocal8Bit();
    struct stat st{};
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            if (error)
                *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
            return false;
        }
        ::unlink(link.constData());
    }
    // If the unlink above failed, the path still exists, symlink fails and its errno becomes the
    // error text.
    if (::symlink(target.toLocal8Bit().constData(), link.constData()) != 0) {
        if (error)
            *error = ErrnoText(QStringLiteral("cannot create %1").arg(linkPath));
        return false;
    }
    return true;
}

// Removes our link only: another simulator may have taken the path over.
void RemoveLink(const QString &linkPath, const QString &target)
{
    const QByteArray link = linkPath.toLocal8Bit();
    char buffer[4096];
    // readlink does not terminate the buffer, so only its n bytes are compared. A missing path or
    // a non-link gives -1, and nothing is removed.
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n > 0 && QString::fromLocal8Bit(buffer, n) == target)
        ::unlink(link.constData());
}

} // namespace

// The pty is opened before the link is placed. If PlaceLink fails, the returned nullptr lets the
// unique_ptr close the pty again.
std::unique_ptr<CSimModemServer> CSimModemServer::StartOnPty(const SimProfile &profile, const QString &linkPath,
                                                             QString *error)
{
    std::unique_ptr<CSimPtyLink> pty = CSimPtyLink::Open(error);
    if (!pty)
        return nullptr;
    const QString device = pty->SlavePath();
    if (!linkPath.isEmpty() && !PlaceLink(linkPath, device, error))
        return nullptr;
    // The constructor is private, so make_unique cannot reach it; plain new is used instead.
    return std::unique_ptr<CSimModemServer>(new CSimModemServer(profile, std::move(pty), device, linkPath));
}

std::unique_ptr<CSimModemServer> CSimModemServer::StartInMemory(
    const SimProfile &profile, std::unique_ptr<velmo::platform::CSerialDevice> *programSide)
{
    // Both ends share one state object. Without programSide, only the modem's end is made.
    auto state = std::make_shared<SimMemoryLineState>();
    if (programSide)
        *programSide = std::make_unique<CSimMemorySerial>(state);
    return std::unique_ptr<CSimModemServer>(
        new CSimModemServer(profile, std::make_unique<CSimMemoryLink>(state), QString(), QString()));
}

CSimModemServer::CSimModemServer(const SimProfile &profile, std::unique_ptr<CSimLink> link, QString devicePath,
                                 QString linkPath)
    : m_modem(profile)
    , m_link(std::move(link))
    , m_devicePath(std::move(devicePath))
    , m_linkPath(std::move(linkPath))
{
    // The threads start last, once every member they use is set up.
    m_thread = std::thread([this] { Run(); });
    m_ticker = std::thread([this] { Tick(); });
}

CSimModemServer::~CSimModemServer()
{
    // The threads are joined before the link is removed and the members are destroyed.
    StopThread();
    if (!m_linkPath.isEmpty())
        RemoveLink(m_linkPath, m_devicePath);
}

void CSimModemServer::StopThread()
{
    {
        // m_stop is set under the lock so that every predicate wait sees it; notify_all then wakes
        // Tick and SleepPassingOn.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // Comes before the joins: Run spends most of its time in WaitRead, outside the lock, and
    // checks m_stop only once that returns.
    m_link->Stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_ticker.joinable())
        m_ticker.join();
}

// Its own xorshift state keeps the pauses between unsolicited lines varying. For example,
// urcEveryMs = 1000 gives pauses of 500 to 1500 ms, each measured from the last one sent and first
// from the start of the thread.
void CSimModemServer::Tick()
{
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    quint32 random = 2463534242u;
    Clock::time_point lastUnsolicited = Clock::now();
    Clock::time_point lastChatter = Clock::now();
    qint64 nextUnsolicited = -1;
    int chatter = 0;
    constexpr int kStepMs = 5;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // With a predicate, wait_for returns true only when m_stop is set; a plain timeout
            // just starts the next step.
            if (m_changed.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return m_stop; }))
                return;
            const qint64 sinceUnsolicited = msSince(lastUnsolicited);
            const qint64 sinceChatter = msSince(lastChatter);
            const int every = m_modem.Profile().urcEveryMs;
            // -1 means no pause has been drawn yet. A pause stays drawn until its line goes out,
            // so a changed urcEveryMs takes effect from the next draw.
            if (every > 0 && nextUnsolicited < 0) {
                random ^= random << 13;
                random ^= random >> 17;
                random ^= random << 5;
                nextUnsolicited = every / 2 + qint64(random % quint32(every + 1)); // every/2 .. 3*every/2
            }
            // Not while a body is typed: the modem is in its prompt state then.
            if (every > 0 && sinceUnsolicited >= nextUnsolicited && !m_modem.AwaitingBody()) {
                m_injected.append(m_modem.NextUnsolicited());
                lastUnsolicited = Clock::now();
                nextUnsolicited = -1;
            }
            // Not while a body is typed either (DueUnsolicited keeps them till then).
            if (m_modem.ArrivalsWaiting()) {
                if (QByteArray arrived = m_modem.DueUnsolicited(); !arrived.isEmpty())
                    m_injected.append(std::move(arrived));
                m_changed.notify_all(); // the storage may have changed without a word (WaitFor)
            }
            const int chattyEvery = m_modem.Faults().chattyEveryMs;
            // Checked every 5 ms step, so with chattyEveryMs = 200 a chatter line goes out about
            // every 200 to 205 ms.
            if (chattyEvery > 0 && sinceChatter >= chattyEvery) {
                const QByteArray &line = m_modem.Faults().chattyLine;
                // Without a chattyLine, the default sentence's time field counts up by one per
                // line, starting at 120000.
                m_injected.append(!line.isEmpty()
                                      ? line + "\r\n"
                                      : QStringLiteral("$GPGGA,%1,5130.000,N,00007.000,W,1,08,0.9,45.0,M,,,,*47\r\n")
                                            .arg(120000 + chatter++)
                                            .toLatin1());
                lastChatter = Clock::now();
            }
            // The continue leaves the scope and releases the lock, skipping the notify and the
            // wake when nothing is queued.
            if (m_injected.isEmpty())
                continue;
        }
        m_changed.notify_all(); // a late answer's wait passes it on (SleepPassingOn)
        // The way queued bytes reach Run while the program writes nothing, as in Inject.
        m_link->Wake();
    }
}

void CSimModemServer::Disconnect()
{
    StopThread();
    m_link->Hangup();
}

// Each turn takes the input, the modem's answers, the new commands and submissions and the
// callbacks under the lock, then logs and writes outside it. This way a callback can call this
// server's methods without locking the non-recursive mutex twice.
void CSimModemServer::Run()
{
    for (;;) {
        const QByteArray input = m_link->WaitRead();
        std::vector<CSimModem::Output> outputs;
        QStringList arrived;
        QList<SimSubmission> accepted;
        std::function<void(const QString &)> log;
        std::function<void(const SimSubmission &)> submissionLog;
        bool vanish = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // Queued unsolicited bytes go out before the answers to this input, with no delay, and
            // m_injected is left empty.
            for (const QByteArray &bytes : std::exchange(m_injected, {}))
                outputs.push_back({0, bytes});
            if (!input.isEmpty()) {
                // The lists are compared by size before and after the feed. For example, 3
                // commands before and 5 after make mid(3) the two new lines.
                const qsizetype before = m_modem.Commands().size();
                const qsizetype acceptedBefore = m_modem.Submissions().size();
                for (CSimModem::Output &output : m_modem.Feed(input))
                    outputs.push_back(std::move(output));
                arrived = m_modem.Commands().mid(before);
                accepted = m_modem.Submissions().mid(acceptedBefore);
            }
            log = m_log;
            submissionLog = m_submissionLog;
            // Read after the feed, so the answers to this same input still go out before the
            // hang-up.
            vanish = m_modem.VanishDue();
        }
        // Wakes WaitForCommands, WaitForSubmissions and WaitFor, whose conditions may now hold.
        if (!input.isEmpty())
            m_changed.notify_all();
        if (log)
            for (const QString &line : arrived)
                log(line);
        if (submissionLog)
            for (const SimSubmission &submission : accepted)
                submissionLog(submission);
        for (const CSimModem::Output &output : outputs) {
            // Never inside a line: a chunked answer's later chunks wait plainly.
            const bool betweenLines = m_lastWritten == '\r' || m_lastWritten == '\n';
            // False means the server was stopped during the wait; the remaining outputs are not
            // sent.
            if (output.delayMs > 0 && !SleepPassingOn(output.delayMs, betweenLines))
                return;
            // Done after the delay, so bytes the program sent while the modem waited are the ones
            // thrown away.
            if (output.dropInputFirst)
                m_link->DropPending();
            if (!output.bytes.isEmpty()) {
                m_link->Write(output.bytes);
                m_lastWritten = output.bytes.back();
            }
        }
        // StopThread cannot be used here: it joins m_thread, which is this thread. The ticker sees
        // m_stop and ends, and the destructor joins both.
        if (vanish) {
            // As Disconnect, from the serving thread itself.
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_link->Hangup();
            return;
        }
    }
}

bool CSimModemServer::SleepPassingOn(int ms, bool passOn)
{
    // The deadline is absolute, so passing on bytes does not lengthen the wait. For example, with
    // ms = 300 and an injection at 100 ms, it writes that injection and then waits the remaining
    // 200 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        QList<QByteArray> meanwhile;
        {
            std::unique_lock lock(m_mutex);
            const bool woken =
                m_changed.wait_until(lock, until, [&] { return m_stop || (passOn && !m_injected.isEmpty()); });
            // Stop is checked first, so it wins even when the deadline and the stop come together.
            if (m_stop)
                return false;
            // On a plain timeout, bytes injected while passOn was false stay queued for Run's next
            // turn, after the answer.
            if (!woken)
                return true;
            meanwhile = std::exchange(m_injected, {});
        }
        for (const QByteArray &bytes : meanwhile) {
            m_link->Write(bytes);
            if (!bytes.isEmpty())
                m_lastWritten = bytes.back();
        }
    }
}

QString CSimModemServer::DevicePath() const
{
    return m_devicePath;
}

QString CSimModemServer::LinkPath() const
{
    return m_linkPath;
}

void CSimModemServer::SetFaults(const SimFaults &faults)
{
    std::lock_guard lock(m_mutex);
    m_modem.SetFaults(faults);
}

SimFaults CSimModemServer::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Faults();
}

void CSimModemServer::UpdateProfile(const std::function<void(SimProfile &)> &change)
{
    std::lock_guard lock(m_mutex);
    m_modem.UpdateProfile(change);
}

SimProfile CSimModemServer::Profile() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Profile();
}

QStringList CSimModemServer::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Commands();
}

// Counts every command since the server started, not since the call; it returns true at once if
// enough have already come.
bool CSimModemServer::WaitForCommands(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_modem.Commands().size() >= count; });
}

QList<SimSubmission> CSimModemServer::Submissions() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Submissions();
}

QList<SimSubmission> CSimModemServer::Refused() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Refused();
}

bool CSimModemServer::AwaitingBody() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.AwaitingBody();
}

void CSimModemServer::LeaveAtPrompt()
{
    std::lock_guard lock(m_mutex);
    m_modem.LeaveAtPrompt();
}

bool CSimModemServer::WaitForSubmissions(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_modem.Submissions().size() >= count; });
}

void CSimModemServer::Inject(const QByteArray &bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // After a stop nothing drains m_injected, so the bytes are not queued.
        if (m_stop)
            return;
        m_injected.append(bytes);
    }
    m_link->Wake();
}

void CSimModemServer::SetCommandLog(std::function<void(const QString &)> log)
{
    std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

void CSimModemServer::SetNetwork(const SimNetwork &network)
{
    std::lock_guard lock(m_mutex);
    m_modem.SetNetwork(network);
}

SimNetwork CSimModemServer::Network() const
{
    std::lock_guard lock(m_mutex);
    return m_modem.Network();
}

int CSimModemServer::Receive(const SimIncomingMessage &message, QString *error)
{
    std::lock_guard lock(m_mutex);
    return m_modem.Receive(message, error);
}

int CSimModemServer::Preload(const SimIncomingMessage &message, QString *error)
{
    std::lock_guard lock(m_mutex);
    const int parts = m_modem.Preload(message, error);
    m_changed.notify_all();
    return parts;
}

QString CSimModemServer::Control(const QString &line)
{
    std::lock_guard lock(m_mutex);
    const QString answer = RunControlCommand(m_modem, line);
    // A control command may change anything a WaitFor condition looks at.
    m_changed.notify_all();
    return answer;
}

// `look` runs under the mutex, so it must not call this server's methods, which would lock the
// same mutex again; the same holds for WaitFor's `condition`.
void CSimModemServer::Inspect(const std::function<void(const CSimModem &)> &look) const
{
    std::lock_guard lock(m_mutex);
    look(m_modem);
}

bool CSimModemServer::WaitFor(const std::function<bool(const CSimModem &)> &condition, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(m_modem); });
}

void CSimModemServer::SetSubmissionLog(std::function<void(const SimSubmission &)> log)
{
    std::lock_guard lock(m_mutex);
    m_submissionLog = std::move(log);
}

} // namespace velmo::sim
