// velmo-simmodem: the simulated modem on a pseudo-terminal, for trying the
// program without hardware and for end-to-end checks.

#include "SimFaults.h"
#include "SimModemServer.h"
#include "SimProfile.h"
#include "SimRecorder.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using velmo::sim::CSimModemServer;
using velmo::sim::CSimSubmissionRecorder;
using velmo::sim::SimFaults;
using velmo::sim::SimProfile;
using velmo::sim::SimSubmission;

namespace {

constexpr const char *kUsage =
    "usage: velmo-simmodem [--link PATH] [--profile key=value,...] [--record FILE]\n"
    "                      [--fail-message N=ERR]... [--fail-number NUM=ERR]... [--fail-always ERR]\n"
    "                      [--urc-every MS] [--command-ms MS] [--verdict-ms MS] [--at-prompt]\n"
    "                      [--chatty] [--quiet] [--stall-after N | --vanish-after N] [--before-verdict]\n"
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
    "The modem echoes by default (ATE1); echo=0 in the profile turns it off.\n"
    "Serves until SIGINT or SIGTERM.\n";

int UsageError(const QString &why)
{
    std::fprintf(stderr, "velmo-simmodem: %s\n%s", why.toLocal8Bit().constData(), kUsage);
    return 2;
}

// Control bytes of a logged line shown as \xNN, so garbage stays readable.
QByteArray Printable(const QString &line)
{
    QByteArray out;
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
    const qsizetype eq = text.indexOf('=');
    key = text.left(eq).trimmed();
    line = text.mid(eq + 1).trimmed();
    return eq > 0 && !key.isEmpty() && !line.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QString linkPath;
    QString profileText;
    QString recordPath;
    QString faultText;
    SimFaults faults;
    int urcEveryMs = 0;
    bool quiet = false;
    bool atPrompt = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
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
                                              "--command-ms", "--stall-after", "--vanish-after"};
        QString number;
        if (withValue.contains(arg) && i + 1 >= argc)
            return UsageError(arg + QStringLiteral(" needs a value"));
        if (arg == "--quiet")
            quiet = true;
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
    if (urcEveryMs > 0)
        profile.urcEveryMs = urcEveryMs;

    CSimSubmissionRecorder recorder;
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
    server->SetFaults(faults);
    if (atPrompt)
        server->LeaveAtPrompt();
    if (!quiet) {
        server->SetCommandLog([](const QString &line) {
            std::fprintf(stderr, "velmo-simmodem: < %s\n", Printable(line).constData());
        });
    }
    const bool recording = !recordPath.isEmpty();
    if (recording || !quiet) {
        server->SetSubmissionLog([&recorder, recording, quiet](const SimSubmission &submission) {
            if (recording && !recorder.Write(submission))
                std::fprintf(stderr, "velmo-simmodem: cannot write the record\n");
            if (!quiet)
                std::fprintf(stderr, "velmo-simmodem: sent %d to %s: %s\n", submission.messageReference,
                             submission.destination.toLocal8Bit().constData(),
                             Printable(submission.text).constData());
        });
    }
    if (linkPath.isEmpty())
        std::printf("%s\n", server->DevicePath().toLocal8Bit().constData());
    else
        std::printf("velmo-simmodem: serving %s at %s\n", server->DevicePath().toLocal8Bit().constData(),
                    linkPath.toLocal8Bit().constData());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.reset();
    return 0;
}
