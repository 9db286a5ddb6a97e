#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <set>
#include <sys/types.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

QByteArray ReadSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(8192); // /proc files report size 0; read what is there
}

QString FileNamePart(QString path)
{
    // argv[0] of a Windows program run under a compatibility layer uses '\'
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? path.mid(cut + 1) : path;
}

bool IsPid(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

// "pid (comm) state ppid ...": comm may itself hold spaces and parentheses,
// so it runs up to the last ')'.
bool ParseStat(const QByteArray &stat, QString &comm, long &parentPid)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    comm = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    const QList<QByteArray> rest = stat.mid(close + 1).simplified().split(' ');
    if (rest.size() < 2)
        return false;
    bool ok = false;
    parentPid = rest[1].toLong(&ok);
    return ok;
}

QString ExecutableName(const QString &folder, const QString &comm)
{
    QString exe = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    const QString exeName = FileNamePart(exe);

    const QByteArray cmdline = ReadSmall(folder + QStringLiteral("/cmdline"));
    const QString argv0Name = FileNamePart(QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0') >= 0
                                                                                     ? cmdline.indexOf('\0')
                                                                                     : cmdline.size())));

    // A Windows program under a compatibility layer: the executable is the
    // loader, the real name is only in argv[0].
    if (argv0Name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return argv0Name;
    if (!exeName.isEmpty())
        return exeName;
    // comm is cut to 15 characters; argv[0] has the whole name.
    if (comm.size() >= 15 && argv0Name.startsWith(comm))
        return argv0Name;
    return comm.isEmpty() ? argv0Name : comm;
}

// The name as it stands: "adb.exe" is a Windows program under a compatibility
// layer, never the user's own native "adb".
bool NameMatches(const QString &executable, const QString &name)
{
    return !executable.isEmpty() && executable.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

std::vector<ProcessInfo> CLinuxProcessControl::List() const
{
    std::vector<ProcessInfo> processes;
    const QDir proc(m_procRoot);
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!IsPid(name))
            continue;
        const QString folder = proc.filePath(name);
        QString comm;
        long parentPid = 0;
        // A process that ended while we looked has no stat any more: skip it.
        if (!ParseStat(ReadSmall(folder + QStringLiteral("/stat")), comm, parentPid))
            continue;
        ProcessInfo info;
        info.pid = name.toLong();
        info.parentPid = parentPid;
        info.executableName = ExecutableName(folder, comm);
        processes.push_back(std::move(info));
    }
    return processes;
}

void CLinuxProcessControl::KillTree(long pid)
{
    const long self = long(::getpid());
    if (pid <= 1 || pid == self)
        return;

    std::multimap<long, long> children;
    for (const ProcessInfo &p : List())
        children.emplace(p.parentPid, p.pid);

    // Breadth-first, so that reversing the order ends the deepest first.
    std::vector<long> order{pid};
    std::set<long> seen{pid};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [first, last] = children.equal_range(order[i]);
        for (auto it = first; it != last; ++it) {
            if (it->second > 1 && it->second != self && seen.insert(it->second).second)
                order.push_back(it->second);
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        ::kill(pid_t(*it), SIGKILL); // ESRCH: it ended by itself meanwhile
}

int KillProcessesNamed(CProcessControl &control, const QString &name)
{
    if (name.isEmpty())
        return 0;
    const long self = long(::getpid());
    const std::vector<ProcessInfo> processes = control.List();

    std::map<long, long> parentOf;
    std::set<long> matching;
    for (const ProcessInfo &p : processes) {
        parentOf[p.pid] = p.parentPid;
        if (p.pid != self && NameMatches(p.executableName, name))
            matching.insert(p.pid);
    }

    // A match below another match goes with that tree; end only the tops.
    int ended = 0;
    for (long pid : matching) {
        bool underAnother = false;
        long up = parentOf.count(pid) ? parentOf[pid] : 0;
        for (std::size_t guard = 0; up > 0 && guard < processes.size(); ++guard) {
            if (matching.count(up)) {
                underAnother = true;
                break;
            }
            const auto it = parentOf.find(up);
            up = it == parentOf.end() ? 0 : it->second;
        }
        if (underAnother)
            continue;
        control.KillTree(pid);
        ++ended;
    }
    return ended;
}

} // namespace velmo::platform
