// velmo-simmodem: the simulated modem on a pseudo-terminal, for trying the
// program without hardware and for end-to-end checks.

#include "SimModemServer.h"
#include "SimProfile.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using velmo::sim::CSimModemServer;
using velmo::sim::SimProfile;

namespace {

constexpr const char *kUsage =
    "usage: velmo-simmodem [--link PATH] [--profile key=value,...] [--quiet]\n"
    "  --link PATH      make PATH a symbolic link to the simulated modem's tty\n"
    "  --profile TEXT   what the modem reports, e.g. model=E173,formats=pdu,echo=0,cmee=1\n"
    "  --quiet          do not log received command lines on stderr\n"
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
    for (const char c : line.toLatin1()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QChar('0')).toLatin1();
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QString linkPath;
    QString profileText;
    bool quiet = false;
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
        if ((arg == "--link" || arg == "--profile") && i + 1 >= argc)
            return UsageError(arg + QStringLiteral(" needs a value"));
        if (arg == "--quiet")
            quiet = true;
        else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (value("--link", linkPath)) {
            if (linkPath.isEmpty())
                return UsageError(QStringLiteral("--link needs a path"));
        } else if (!value("--profile", profileText)) {
            return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        }
    }

    SimProfile profile = SimProfile::Default();
    QString error;
    if (!SimProfile::Parse(profileText, profile, &error))
        return UsageError(QStringLiteral("bad profile: ") + error);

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
    if (!quiet) {
        server->SetCommandLog([](const QString &line) {
            std::fprintf(stderr, "velmo-simmodem: < %s\n", Printable(line).constData());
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
