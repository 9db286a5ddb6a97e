#pragma once
// Where the program keeps its stores: the folder VELMO_DATA and the fixed
// file names inside it.

#include "settings/AppPaths.h"

#include <QString>
#include <QStringList>

namespace velmo::app {

// The paths live below the application, where the lists and stores read them.
using settings::CAppPaths;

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

// Creates the data folder alone when it is missing, readable by its owner
// only (as PrepareDataFolder does); false with *problem when it cannot be.
bool EnsureDataFolder(const CAppPaths &paths, QString *problem);

// The stores created at start-up, in order.
QStringList StoreFilesOf(const CAppPaths &paths);

} // namespace velmo::app
