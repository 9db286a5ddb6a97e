// velmo-simmodem: the simulated modem on a pseudo-terminal, for trying the
// program without hardware and for end-to-end checks.

#include "SimControl.h"
#include "SimFaults.h"
#include "SimIncoming.h"
#include "SimModemServer.h"
#include "SimProfile.h"
#include "SimRecorder.h"

#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using velmo::sim::CSimModemServer;
using velmo::sim::SimIncomingMessage;
using velmo::sim::CSimSubmissionRecorder;
using velmo::sim::SimFaults;
using velmo::sim::SimProfile;
using velmo::sim::SimSubmission;

namespace {

// Printed after the reason for a usage error on stderr, and alone on stdout for --help.
constexpr const char *kUsage =
    "usage: velmo-simmodem [--link PATH] [--profile key=value,...] [--record FILE]\n"
    "                      [--fail-message N=ERR]... [--fail-number NUM=ERR]... [--fail-always ERR]\n"
    "                      [--urc-every MS] [--command-ms MS] [--verdict-ms MS] [--at-prompt]\n"
    "                      [--chatty] [--quiet] [--stall-after N | --vanish-after N] [--before-verdict]\n"
    "                      [--report-after MS] [--report-fail PCT] [--report-pending PCT]\n"
    "                      [--report-pending-then OUTCOME] [--report-message N=OUTCOME]...\n"
    "                      [--report-number NUM=OUTCOME]... [--country CC] [--report-national-prefix P]\n"
    "                      [--zone +HH:MM] [--sim-capacity N] [--incoming FILE] [--control FIFO]\n"
    "  --link PATH      make PATH a symbolic link to the simulated modem's tty\n"
    "  --profile TEXT   what the modem reports, e.g. model=E173,formats=pdu,echo=0,cmee=1\n"
    "  --record FILE    append one JSON line per accepted message to FILE\n"
    "  --fail-message N=ERR   answer the Nth message (from 1) with the final line ERR,\n"
    "                   e.g. --fail-message '2=+CMS ERROR: 330'\n"
    "  --fail-number NUM=ERR  answer every message to NUM (as +4477...) with ERR\n"
    "  --fail-always ERR      answer every message with ERR\n"
    "  --urc-every MS   unsolicited lines (+CMTI, RING, +CREG, ^RSSI, +CDSI) at random moments,\n"
    "                   about every MS milliseconds, also inside transactions (profile key urcEvery)\n"
    "  --command-ms MS  every answer (prompts and verdicts included) comes MS milliseconds after\n"
    "                   its command: a real modem's turnaround\n"
    "  --verdict-ms MS  the answer to a message body (\"+CMGS: <mr>\") comes MS milliseconds late\n"
    "                   (on top of --command-ms)\n"
    "  --at-prompt      start waiting for a message body, as a modem left at AT+CMGS's prompt:\n"
    "                   to +15559999999 in text mode, a PDU in PDU mode (the profile's messageFormat)\n"
    "  --chatty         a port that never stops talking (a line every 100 ms) and answers nothing\n"
    "  --stall-after N  after its Nth message the modem falls silent: no echo, no answer to anything\n"
    "  --vanish-after N after its Nth message the line goes away at the next byte written to it\n"
    "  --before-verdict with either, the Nth message gets no verdict: it may have gone out, nobody says\n"
    "  --quiet          do not log received command lines and messages on stderr\n"
    "Status reports and received messages (AT+CNMI routes them: <mt> 1 stores and announces\n"
    "+CMTI: \"SM\",<index>, 2 gives +CMT at once; <ds> 1 gives +CDS at once, 2 stores and\n"
    "announces +CDSI: \"SM\",<index>, 0 drops them; the modem starts at 2,1,0,0,0):\n"
    "  --report-after MS      a message that asks for a status report (TP-SRR, or AT+CSMP's\n"
    "                   <fo> with 0x20) gets it MS after its \"+CMGS: <mr>\" (default 100)\n"
    "  --report-fail PCT      this share of those messages fails for good (TP-ST 0x41), spread\n"
    "                   evenly: with 10, the 10th, 20th, ... fail\n"
    "  --report-pending PCT   this share gets a pending report (TP-ST 0x30)\n"
    "  --report-pending-then OUTCOME  what a pending one becomes another MS later: pending\n"
    "                   (nothing more, the default), pending-delivered (0x00) or pending-failed (0x60)\n"
    "  --report-message N=OUTCOME  the Nth message asking for a report (from 1) gets OUTCOME:\n"
    "                   delivered, failed, pending, pending-delivered, pending-failed or none\n"
    "  --report-number NUM=OUTCOME every message to NUM (as submitted, e.g. +4477...) gets OUTCOME\n"
    "  --country CC --report-national-prefix P  reports name the recipient in the other form\n"
    "                   than it was submitted in: +CC... <-> P..., e.g. --country 44\n"
    "                   --report-national-prefix 0\n"
    "  --zone +HH:MM    the service centre's time zone in its time stamps (default +01:00)\n"
    "  --sim-capacity N the SIM's message storage has N places (default 30); when it is full,\n"
    "                   arrivals and stored reports are refused and held back by the network until\n"
    "                   AT+CMGD frees a place (profile key simCapacity)\n"
    "  --incoming FILE  messages already on the SIM at start, unread, one a line (blank lines and\n"
    "                   lines starting with # skipped): SENDER|TEXT|FLAGS as for the control\n"
    "                   command incoming\n"
    "  --control FIFO   read control commands from the named pipe FIFO (made if missing), one a\n"
    "                   line; each answer goes to standard output as \"velmo-simmodem: control: ...\":\n"
    "      incoming SENDER|TEXT|FLAGS  a message arrives now. SENDER +4477... or digits or a name;\n"
    "                   in TEXT \\n, \\|, \\\\ escape; FLAGS blank-separated: ucs2, 8bit (TEXT as\n"
    "                   hex), class=N, ref=N, ref16 (16-bit reference), parts=N (split into N\n"
    "                   parts), order=3,1,2 or order=reverse (parts left out never come),\n"
    "                   time=2026-12-13T21:00:00+01:00, gap=MS (between parts). Texts the GSM\n"
    "                   alphabet lacks go as UCS2; long ones in parts (8-bit reference by default)\n"
    "      store        answers \"ok store used=U capacity=C unread=N rejected=R held=H reports=S\"\n"
    "      report-after MS, report-fail PCT, report-pending PCT, report-pending-then OUTCOME,\n"
    "      report-message N=OUTCOME, report-number NUM=OUTCOME, country CC,\n"
    "      report-national-prefix P, zone +HH:MM, sim-capacity N: as the options\n"
    "Profile keys for the message service: cnmiMt, cnmiDs (start values), cnmiMtOffered=0;1;2;3,\n"
    "cnmiDsOffered=0;1;2 (what AT+CNMI=? offers and accepts), firstReference=N (the first <mr>;\n"
    "references count up and wrap from 255 to 0).\n"
    "The modem echoes by default (ATE1); echo=0 in the profile turns it off.\n"
    "Serves until SIGINT or SIGTERM.\n";

int UsageError(const QString &why)
{
    // The reason comes first, then the full usage; main returns 2 for usage errors and 1 for
    // failures during setup.
    std::fprintf(stderr, "velmo-simmodem: %s\n%s", why.toLocal8Bit().constData(), kUsage);
    return 2;
}

// Control bytes of a logged line shown as \xNN, so garbage stays readable.
QByteArray Printable(const QString &line)
{
    QByteArray out;
    // Works on the UTF-8 bytes, so non-ASCII characters pass unchanged. Only bytes below 0x20 and
    // 0x7F are escaped, e.g. CR LF show as "\x0d\x0a" and Ctrl-Z as "\x1a".
    for (const char c : line.toUtf8()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QChar('0')).toLatin1();
        else
            out += c;
    }
    return out;
}

// "KEY=ERR" split at the first '='; false when either side is empty.
bool SplitFault(const QString &text, QString &key, QString &line)
{
    // With no '=' the index is -1, left and mid then both give the whole text, and eq > 0 rejects
    // it along with a leading '='. The error part may itself hold '=': "2=+CMS ERROR: 330" gives
    // key "2" and line "+CMS ERROR: 330".
    const qsizetype eq = text.indexOf('=');
    key = text.left(eq).trimmed();
    line = text.mid(eq + 1).trimmed();
    return eq > 0 && !key.isEmpty() && !line.isEmpty();
}

// The messages of an --incoming file: SENDER|TEXT|FLAGS a line.
bool ReadIncomingFile(const QString &path, std::vector<SimIncomingMessage> &messages, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    int number = 0;
    // number counts every line of the file, including skipped ones, so an error names the line as
    // it appears in the file. Trimming also drops a CR before the '\n', and the empty piece after
    // a final line end is skipped.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        SimIncomingMessage message;
        QString why;
        // The first bad line ends the read with its reason.
        if (!velmo::sim::ParseIncomingLine(line, message, &why)) {
            *error = QStringLiteral("%1 line %2: %3").arg(path).arg(number).arg(why);
            return false;
        }
        messages.push_back(message);
    }
    return true;
}

// Control commands from a named pipe, read on a thread of their own; each
// answer goes to standard output. The pipe is held open for writing too, so
// a writer that closes it is no end of input.
class CControlPipe {
public:
    static std::unique_ptr<CControlPipe> Open(const QString &path, CSimModemServer &server, QString *error)
    {
        // A missing path is made as a FIFO with mode 0600 and remembered, so it is removed on a
        // later failure or at the end. An existing FIFO is used as it is, and any other existing
        // file is refused.
        const QByteArray name = path.toLocal8Bit();
        struct stat st{};
        bool made = false;
        if (::stat(name.constData(), &st) != 0) {
            if (::mkfifo(name.constData(), 0600) != 0) {
                *error = QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                return nullptr;
            }
            made = true;
        } else if (!S_ISFIFO(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a named pipe").arg(path);
            return nullptr;
        }
        // Non-blocking, so a read on an empty pipe returns at once; Run waits in poll instead.
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            if (made)
                ::unlink(name.constData());
            return nullptr;
        }
        // Only a pipe made here is passed on by name; an existing one is never unlinked.
        return std::unique_ptr<CControlPipe>(new CControlPipe(made ? name : QByteArray(), fd, server));
    }
    ~CControlPipe()
    {
        // The thread sees the flag within one 50 ms poll, or after the command it is handling. The
        // descriptor is closed only after the join, so the thread never reads a closed descriptor.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
        if (!m_made.isEmpty())
            ::unlink(m_made.constData());
    }
    CControlPipe(const CControlPipe &) = delete;
    CControlPipe &operator=(const CControlPipe &) = delete;

private:
    CControlPipe(QByteArray made, int fd, CSimModemServer &server)
        : m_made(std::move(made)), m_fd(fd), m_server(server)
    {
        // The thread starts after every member is set, m_stop included, so Run sees a complete
        // object.
        m_thread = std::thread([this] { Run(); });
    }
    void Run()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms timeout makes the loop check m_stop at least that often; timeouts and poll
            // errors simply go round again.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // A read that finds nothing, or fails, is ignored in the same way.
            if (n <= 0)
                continue;
            pending.append(buffer, n);
            // Bytes build up across reads; each complete line is taken off the front, and a
            // partial last line waits for its end.
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QString line = QString::fromUtf8(pending.left(end)).trimmed();
                pending.remove(0, end + 1);
                if (line.isEmpty())
                    continue;
                const QString answer = m_server.Control(line);
                std::printf("velmo-simmodem: control: %s\n", answer.toLocal8Bit().constData());
                // Flushed after each answer, so a process reading stdout through a pipe gets it at
                // once.
                std::fflush(stdout);
            }
        }
    }

    // Empty when the pipe already existed.
    QByteArray m_made; // the pipe this program made, removed at the end
    int m_fd;
    CSimModemServer &m_server;
    // Atomic because the destructor sets it on another thread while Run reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QString linkPath;
    QString profileText;
    QString recordPath;
    QString faultText;
    SimFaults faults;
    int urcEveryMs = 0;
    QStringList controlLines; // network options, applied as control commands
    QString incomingPath;
    QString controlPath;
    // 0 means the option was not given, and the profile keeps its own value.
    int simCapacity = 0;
    bool quiet = false;
    bool atPrompt = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes "--opt=value", or "--opt value" by consuming the next argument; otherwise it
        // returns false and leaves target alone. "--opt=" yields an empty value, which each option
        // checks for itself.
        auto value = [&](const QString &option, QString &target) {
            if (arg.startsWith(option + '=')) {
                target = arg.mid(option.size() + 1);
                return true;
            }
            if (arg == option && i + 1 < argc) {
                target = QString::fromLocal8Bit(argv[++i]);
                return true;
            }
            return false;
        };
        static const QStringList withValue = {"--link",        "--profile",   "--record",    "--fail-message",
                                              "--fail-number", "--fail-always", "--urc-every", "--verdict-ms",
                                              "--command-ms", "--stall-after", "--vanish-after",
                                              "--report-after", "--report-fail", "--report-pending",
                                              "--report-pending-then", "--report-message", "--report-number",
                                              "--country", "--report-national-prefix", "--zone",
                                              "--sim-capacity", "--incoming", "--control"};
        static const QStringList networkOptions = {"--report-after", "--report-fail", "--report-pending",
                                                   "--report-pending-then", "--report-message", "--report-number",
                                                   "--country", "--report-national-prefix", "--zone"};
        QString number;
        // Catches a value option that comes last with nothing after it; the "--opt=value" form
        // never matches here, since the whole argument is compared.
        if (withValue.contains(arg) && i + 1 >= argc)
            return UsageError(arg + QStringLiteral(" needs a value"));
        QString optionValue;
        // The name before any '=', e.g. "--zone=+02:00" gives "--zone".
        const QString optionName = arg.section('=', 0, 0);
        if (networkOptions.contains(optionName) && value(optionName, optionValue)) {
            // For example, "--zone +02:00" becomes the control line "zone +02:00". These lines are
            // applied once the server runs, so their values are checked only then.
            controlLines.append(optionName.mid(2) + ' ' + optionValue);
            continue;
        }
        if (arg == "--quiet")
            quiet = true;
        else if (value("--incoming", incomingPath)) {
            if (incomingPath.isEmpty())
                return UsageError(QStringLiteral("--incoming needs a file"));
        } else if (value("--control", controlPath)) {
            if (controlPath.isEmpty())
                return UsageError(QStringLiteral("--control needs a path"));
        } else if (value("--sim-capacity", number)) {
            bool ok = false;
            simCapacity = number.toInt(&ok);
            // The capacity must be a whole number from 1.
            if (!ok || simCapacity < 1)
                return UsageError(QStringLiteral("--sim-capacity needs a number from 1"));
        }
        else if (arg == "--chatty")
            faults.chattyEveryMs = 100;
        else if (arg == "--at-prompt")
            atPrompt = true;
        else if (value("--command-ms", number)) {
            bool ok = false;
            faults.latencyMs = number.toInt(&ok);
            if (!ok || faults.latencyMs < 0)
                return UsageError(QStringLiteral("--command-ms needs a number of milliseconds"));
        }
        else if (value("--urc-every", number)) {
            bool ok = false;
            urcEveryMs = number.toInt(&ok);
            if (!ok || urcEveryMs < 1)
                return UsageError(QStringLiteral("--urc-every needs a number of milliseconds from 1"));
        } else if (value("--verdict-ms", number)) {
            bool ok = false;
            faults.submitLatencyMs = number.toInt(&ok);
            if (!ok || faults.submitLatencyMs < 0)
                return UsageError(QStringLiteral("--verdict-ms needs a number of milliseconds"));
        }
        else if (arg == "--before-verdict")
            faults.failBeforeVerdict = true;
        else if (value("--stall-after", number) || value("--vanish-after", number)) {
            bool ok = false;
            const int count = number.toInt(&ok);
            if (!ok || count < 1)
                return UsageError(arg + QStringLiteral(" needs a number of messages from 1"));
            (arg.startsWith(QStringLiteral("--stall")) ? faults.stallAfterMessages : faults.vanishAfterMessages) = count;
        }
        else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (value("--link", linkPath)) {
            if (linkPath.isEmpty())
                return UsageError(QStringLiteral("--link needs a path"));
        } else if (value("--record", recordPath)) {
            if (recordPath.isEmpty())
                return UsageError(QStringLiteral("--record needs a file"));
        } else if (value("--fail-message", faultText)) {
            QString key;
            QString line;
            bool ok = false;
            // The key must be a whole number from 1; a failed split leaves ok false.
            const int number = SplitFault(faultText, key, line) ? key.toInt(&ok) : 0;
            if (!ok || number < 1)
                return UsageError(QStringLiteral("--fail-message needs N=ERR with N from 1"));
            faults.errorForMessage.insert(number, line);
        } else if (value("--fail-number", faultText)) {
            QString key;
            QString line;
            if (!SplitFault(faultText, key, line))
                return UsageError(QStringLiteral("--fail-number needs NUMBER=ERR"));
            faults.errorForNumber.insert(key, line);
        } else if (value("--fail-always", faultText)) {
            if (faultText.trimmed().isEmpty())
                return UsageError(QStringLiteral("--fail-always needs a final line"));
            faults.errorAlways = faultText.trimmed();
        } else if (!value("--profile", profileText)) {
            return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        }
    }

    SimProfile profile = SimProfile::Default();
    QString error;
    if (!SimProfile::Parse(profileText, profile, &error))
        return UsageError(QStringLiteral("bad profile: ") + error);
    // Applied after Parse, so the command-line options win over the urcEvery and simCapacity
    // profile keys.
    if (urcEveryMs > 0)
        profile.urcEveryMs = urcEveryMs;
    if (simCapacity > 0)
        profile.simCapacity = simCapacity;
    std::vector<SimIncomingMessage> preloaded;
    // The file is read before the pty exists, so a bad line fails before anything is served.
    if (!incomingPath.isEmpty() && !ReadIncomingFile(incomingPath, preloaded, &error))
        return UsageError(error);

    CSimSubmissionRecorder recorder;
    // The record file is opened before the server starts, so failing to open it stops the program
    // before any client can connect.
    if (!recordPath.isEmpty() && !recorder.Open(recordPath, &error)) {
        std::fprintf(stderr, "velmo-simmodem: %s\n", error.toLocal8Bit().constData());
        return 1;
    }

    // Blocked before the serving thread starts, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<CSimModemServer> server = CSimModemServer::StartOnPty(profile, linkPath, &error);
    if (!server) {
        std::fprintf(stderr, "velmo-simmodem: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Faults and network settings are set before preloaded messages and the prompt state are
    // applied.
    server->SetFaults(faults);
    for (const QString &line : controlLines) {
        const QString answer = server->Control(line);
        // Any answer not starting with "ok" is fatal. Its text after the first word is shown with
        // "--" before it, and main returns 2.
        if (!answer.startsWith(QStringLiteral("ok")))
            return UsageError(QStringLiteral("--%1").arg(answer.mid(answer.indexOf(' ') + 1)));
    }
    for (const SimIncomingMessage &message : preloaded)
        server->Preload(message);
    std::unique_ptr<CControlPipe> control;
    if (!controlPath.isEmpty()) {
        control = CControlPipe::Open(controlPath, *server, &error);
        if (!control) {
            std::fprintf(stderr, "velmo-simmodem: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    if (atPrompt)
        server->LeaveAtPrompt();
    if (!quiet) {
        server->SetCommandLog([](const QString &line) {
            std::fprintf(stderr, "velmo-simmodem: < %s\n", Printable(line).constData());
        });
    }
    const bool recording = !recordPath.isEmpty();
    if (recording || !quiet) {
        // The recorder is captured by reference. It is declared before the server and outlives it,
        // because the server is reset before main returns.
        server->SetSubmissionLog([&recorder, recording, quiet](const SimSubmission &submission) {
            if (recording && !recorder.Write(submission))
                std::fprintf(stderr, "velmo-simmodem: cannot write the record\n");
            if (!quiet)
                std::fprintf(stderr, "velmo-simmodem: sent %d to %s: %s\n", submission.messageReference,
                             submission.destination.toLocal8Bit().constData(),
                             Printable(submission.text).constData());
        });
    }
    // Without --link, stdout carries only the device path, so a script can read it as one line.
    if (linkPath.isEmpty())
        std::printf("%s\n", server->DevicePath().toLocal8Bit().constData());
    else
        std::printf("velmo-simmodem: serving %s at %s\n", server->DevicePath().toLocal8Bit().constData(),
                    linkPath.toLocal8Bit().constData());
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; both were blocked above so that they end up here.
    sigwait(&signals, &received);
    // The control pipe goes first, because its thread calls into the server; the server is stopped
    // only once that thread has ended.
    control.reset();
    server.reset();
    return 0;
}
