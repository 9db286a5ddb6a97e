#pragma once
// The running processes, and ending a process with its children (the exit
// routine ends stray helper processes that phone tools leave behind).

#include <QString>
#include <vector>

namespace velmo::platform {

struct ProcessInfo {
    long pid = 0;
    long parentPid = 0;
    QString executableName; // file name of the executable, without folder
};

class CProcessControl {
public:
    virtual ~CProcessControl() = default;
    virtual std::vector<ProcessInfo> List() const = 0;
    // Forcibly ends `pid` and every descendant of it.
    virtual void KillTree(long pid) = 0;
};

// /proc and signals.
class CLinuxProcessControl : public CProcessControl {
public:
    explicit CLinuxProcessControl(QString procRoot = QStringLiteral("/proc")) : m_procRoot(std::move(procRoot)) {}
    std::vector<ProcessInfo> List() const override;
    void KillTree(long pid) override;

private:
    QString m_procRoot;
};

// Ends every process whose executable name equals `name` (letter case aside),
// with its children. Returns how many trees were ended.
int KillProcessesNamed(CProcessControl &control, const QString &name);

} // namespace velmo::platform
