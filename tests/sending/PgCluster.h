#pragma once
// A private PostgreSQL cluster for the tests: initdb and pg_ctl into a
// temporary folder, reached only through a Unix socket in that folder (no
// network port), stopped when the object goes. initdb refuses root, so as
// root the cluster runs as the packaged `postgres` account (or `nobody`),
// which owns the folder; trust on a socket only its owner and root can reach.

#include "modem/Pacing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmo::test {

class CPgCluster {
public:
    CPgCluster()
    {
        if (!m_dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return;
        }
        m_bin = BinDir();
        if (m_bin.isEmpty()) {
            error = QStringLiteral("initdb not found: install postgresql (bash scripts/setup.sh test does)");
            return;
        }
        if (::geteuid() == 0) {
            const struct passwd *account = ::getpwnam("postgres");
            if (!account)
                account = ::getpwnam("nobody");
            if (!account) {
                error = QStringLiteral("no unprivileged account to run the cluster as");
                return;
            }
            m_account = QString::fromUtf8(account->pw_name);
            if (::chown(QFile::encodeName(m_dir.path()).constData(), account->pw_uid, account->pw_gid) != 0) {
                error = QStringLiteral("cannot give the cluster's folder to %1").arg(m_account);
                return;
            }
        }
        if (!Run(QStringLiteral("initdb"), {QStringLiteral("-D"), DataDir(), QStringLiteral("-U"), Role(),
                                            QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                                            QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                                            QStringLiteral("--no-sync")}))
            return;
        const QString options = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -c fsync=off")
                                    .arg(m_dir.path());
        // -W: pg_ctl does not wait; the readiness is polled below.
        if (!Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), DataDir(), QStringLiteral("-l"),
                                            m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                                            QStringLiteral("-W"), QStringLiteral("start")}))
            return;
        m_started = true;
        const QByteArray probe = ConnInfo(QStringLiteral("postgres")).toUtf8();
        const QDeadlineTimer bound(60000 * modem::Pacing::kTestTimeScale);
        while (PQping(probe.constData()) != PQPING_OK) {
            if (bound.hasExpired()) {
                error = QStringLiteral("the cluster did not start: %1").arg(Log());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(modem::Pacing::ForTests().directPollMs));
        }
        ok = true;
    }
    ~CPgCluster()
    {
        if (m_started)
            Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), DataDir(), QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // A connection string to `database` over the cluster's socket.
    QString ConnInfo(const QString &database) const
    {
        return QStringLiteral("host=%1 port=5432 user=%2 dbname=%3").arg(m_dir.path(), Role(), database);
    }
    // Creates a fresh database and returns its connection string.
    QString NewDatabase()
    {
        const QString name = QStringLiteral("jobs_%1").arg(++m_databases);
        PGconn *conn = PQconnectdb(ConnInfo(QStringLiteral("postgres")).toUtf8().constData());
        PGresult *result = PQexec(conn, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
        const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!created)
            error = QString::fromUtf8(PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return created ? ConnInfo(name) : QString();
    }
    QString Folder() const { return m_dir.path(); }
    static QString Role() { return QStringLiteral("velmo"); }

    bool ok = false;
    QString error;

private:
    static QString BinDir()
    {
        // Debian keeps the server's programs per major version.
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto v = versions.rbegin(); v != versions.rend(); ++v) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v);
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return QString();
    }
    QString DataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString Log() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    bool Run(const QString &program, QStringList arguments)
    {
        QString path = m_bin + QLatin1Char('/') + program;
        if (!m_account.isEmpty()) {
            arguments.prepend(path);
            arguments.prepend(QStringLiteral("--"));
            arguments.prepend(m_account);
            arguments.prepend(QStringLiteral("-u"));
            path = QStringLiteral("runuser");
        }
        // A plain fork and exec rather than QProcess: QProcess starts its
        // child in a way ThreadSanitizer cannot follow, and the sanitizer's
        // view of this process's locks is wrong from then on.
        std::vector<QByteArray> argv{path.toLocal8Bit()};
        for (const QString &argument : arguments)
            argv.push_back(argument.toLocal8Bit());
        std::vector<char *> pointers;
        for (QByteArray &argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        const QByteArray folder = m_dir.path().toLocal8Bit();
        int output[2];
        if (pipe(output) != 0) {
            error = QStringLiteral("%1 failed: no pipe").arg(program);
            return false;
        }
        const pid_t child = fork();
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            close(output[0]);
            close(output[1]);
            if (chdir(folder.constData()) == 0)
                execvp(pointers[0], pointers.data());
            _exit(127);
        }
        close(output[1]);
        QByteArray said;
        char buffer[4096];
        // pg_ctl start returns once the server is forked; the server keeps no end of this pipe.
        for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;)
            if (got > 0)
                said.append(buffer, got);
            else if (errno != EINTR)
                break;
        close(output[0]);
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = QStringLiteral("%1 failed: %2 %3").arg(program, QString::fromUtf8(said), Log());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/velmo-pg-XXXXXX")};
    QString m_bin;
    QString m_account;
    bool m_started = false;
    int m_databases = 0;
};

} // namespace velmo::test
