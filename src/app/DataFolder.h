#pragma once
// Where the program keeps its stores: the folder VELMO_DATA and the fixed
// file names inside it.

#include <QString>
#include <QStringList>

namespace velmo::app {

struct CAppPaths {
    QString programFolder;     // where the executable is (screenshots for the manual)
    QString applicationFolder; // the folder that holds VELMO_DATA and scratch files
    QString dataFolder;        // applicationFolder + "/VELMO_DATA"

    QString Store(const QString &fileName) const { return dataFolder + QLatin1Char('/') + fileName; }
    QString TemplatesStore() const { return Store(QStringLiteral("Templates.kavri")); }
    QString SentItemStore() const { return Store(QStringLiteral("SentItem.kavri")); }
    QString SentItemWndStore() const { return Store(QStringLiteral("SentItemWnd.kavri")); }
    QString SentItemAndStore() const { return Store(QStringLiteral("SentItemAnd.kavri")); }
    QString AppExclusionStore() const { return Store(QStringLiteral("AppExclusion.kavri")); }
    QString ExclusionFolder() const { return Store(QStringLiteral("Exclusion")); }
    QString ExclusionIndexStore() const { return ExclusionFolder() + QStringLiteral("/ExListIndex.kavri"); }
};

// The application folder: $VELMO_HOME when set; else the program's folder
// when it is writable and not a system program folder such as /usr/bin;
// else $XDG_DATA_HOME/velmo (default ~/.local/share/velmo).
CAppPaths ResolveAppPaths(const QString &programPath);

// Problems met while preparing the data folder, one readable line each.
struct DataFolderReport {
    QStringList problems;
    bool ok() const { return problems.isEmpty(); }
};

// Creates the data folder, the empty stores (a Unicode text file holding only
// the byte-order mark) and the Exclusion folder with its index, where missing.
// Existing files are never touched. Stores that cannot be created or written,
// and stores that are not Unicode text files, are reported.
DataFolderReport PrepareDataFolder(const CAppPaths &paths);

// The stores created at start-up, in order.
QStringList StoreFilesOf(const CAppPaths &paths);

} // namespace velmo::app
