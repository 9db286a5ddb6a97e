/*
 * Decides where the program's data lives and creates the data folder, its empty stores and the
 * Exclusion folder where they are missing. ResolveAppPaths picks the application folder.
 * PrepareDataFolder then calls EnsureFolder and EnsureStore for each path and collects one
 * readable problem per failure instead of stopping. It stops early only when the data folder
 * itself cannot be made.
 */
#include "app/DataFolder.h"

#include "storage/CStdioFileEx.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtGlobal>

namespace velmo::app {
using storage::CStdioFileEx;


namespace {

bool IsWritableFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // QFileInfo::isWritable does not see read-only mounts; a real file does.
    QTemporaryFile probe(folder + QStringLiteral("/.velmo-write-probe-XXXXXX"));
    // The probe file is removed when it goes out of scope; only whether it could be created
    // counts.
    return probe.open();
}

// The system's program folders: writable for root, but never a place for data.
bool IsSystemProgramFolder(const QString &folder)
{
    static const QStringList system{QStringLiteral("/bin"), QStringLiteral("/usr/bin"),
                                    QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/games"),
                                    QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")};
    // Cleaning the path lets "/usr/bin/" or "/usr//bin" match too.
    return system.contains(QDir::cleanPath(folder));
}

QString XdgApplicationFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/velmo");
}

// Creates an empty Unicode store when missing; reports why not.
void EnsureStore(const QString &path, QStringList &problems)
{
    using storage::CStdioFileEx;
    const QFileInfo info(path);
    // An existing store is never rewritten: an ANSI file or a read-only one is only reported.
    if (info.exists()) {
        if (storage::DetectTextFile(path) == storage::TextFileKind::Ansi)
            problems << QStringLiteral("\"%1\" is not a Unicode text file; it was left unchanged, "
                                       "and records will not be added to it.")
                            .arg(QDir::toNativeSeparators(path));
        else if (!info.isWritable())
            problems << QStringLiteral("\"%1\" is read-only; records cannot be saved to it.")
                            .arg(QDir::toNativeSeparators(path));
        return;
    }
    CStdioFileEx file;
    if (!file.Open(path, CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::typeUnicode
                               | CStdioFileEx::modePrivate)
        || !file.WriteString(QString())) {
        problems << file.ErrorString();
        return;
    }
    file.Close();
}

// A new data folder is its owner's alone: its stores hold people's numbers
// and messages. One that exists keeps its mode (it may be shared on purpose).
void EnsureFolder(const QString &folder, QStringList &problems)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    // The parents get default permissions; only the last level is made owner-only.
    if (!QDir().mkpath(parent) || !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        problems << QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(folder));
}

} // namespace

CAppPaths ResolveAppPaths(const QString &programPath)
{
    CAppPaths paths;
    const qsizetype cut = programPath.lastIndexOf(QLatin1Char('/'));
    // "/opt/velmo/bin/velmo" gives "/opt/velmo/bin"; "/velmo" and a name with no slash at all give
    // "/".
    paths.programFolder = cut < 0 ? QStringLiteral("/") : (cut == 0 ? QStringLiteral("/") : programPath.left(cut));
    const QString home = qEnvironmentVariable("VELMO_HOME");
    // A relative VELMO_HOME is made absolute against the current directory and cleaned. With no
    // VELMO_HOME, a program in /usr/bin gets the XDG folder.
    if (!home.isEmpty())
        paths.applicationFolder = QDir::cleanPath(QDir(home).absolutePath());
    else if (!IsSystemProgramFolder(paths.programFolder) && IsWritableFolder(paths.programFolder))
        paths.applicationFolder = paths.programFolder;
    else
        paths.applicationFolder = XdgApplicationFolder();
    paths.dataFolder = paths.applicationFolder + QStringLiteral("/VELMO_DATA");
    return paths;
}

bool EnsureDataFolder(const CAppPaths &paths, QString *problem)
{
    QStringList problems;
    EnsureFolder(paths.dataFolder, problems);
    // `problem` may be null; the result alone still tells whether the folder is there.
    if (!problems.isEmpty() && problem)
        *problem = problems.join(QLatin1Char('\n'));
    return problems.isEmpty();
}

QStringList StoreFilesOf(const CAppPaths &paths)
{
    // The same order PrepareDataFolder creates them in, with the Exclusion index last.
    return {paths.TemplatesStore(),    paths.SentItemStore(), paths.SentItemWndStore(),
            paths.SentItemAndStore(),  paths.AppExclusionStore(), paths.ExclusionIndexStore()};
}

DataFolderReport PrepareDataFolder(const CAppPaths &paths)
{
    DataFolderReport report;
    EnsureFolder(paths.dataFolder, report.problems);
    if (!report.ok())
        return report; // every store below would fail for the same reason
    for (const QString &store : {paths.TemplatesStore(), paths.SentItemStore(), paths.SentItemWndStore(),
                                 paths.SentItemAndStore(), paths.AppExclusionStore()})
        EnsureStore(store, report.problems);
    EnsureFolder(paths.ExclusionFolder(), report.problems);
    // The index goes inside the Exclusion folder, so it is only tried when that folder exists; a
    // folder that could not be made is already reported.
    if (QFileInfo(paths.ExclusionFolder()).isDir())
        EnsureStore(paths.ExclusionIndexStore(), report.problems);
    return report;
}

} // namespace velmo::app
