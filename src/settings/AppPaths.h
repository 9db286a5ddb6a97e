#pragma once
// Where the program keeps its stores: the folder VELMO_DATA and the fixed
// file names inside it. The application resolves them at start-up
// (app/DataFolder.h); the lists and stores only read them.

#include <QString>

namespace velmo::settings {

struct CAppPaths {
    QString programFolder;     // where the executable is (screenshots for the manual)
    QString applicationFolder; // the folder that holds VELMO_DATA and scratch files
    QString dataFolder;        // applicationFolder + "/VELMO_DATA"

    QString Store(const QString &fileName) const { return dataFolder + QLatin1Char('/') + fileName; }
    QString TemplatesStore() const { return Store(QStringLiteral("Templates.kavri")); }
    QString SentItemStore() const { return Store(QStringLiteral("SentItem.kavri")); }
    // The job store (SQLite), with its -wal, -shm and .lock files beside it.
    QString JobStore() const { return Store(QStringLiteral("Jobs.db")); }
    // The inbox (SQLite): messages read from the devices and the opt-out log.
    QString InboxStore() const { return Store(QStringLiteral("Inbox.db")); }
    QString SentItemWndStore() const { return Store(QStringLiteral("SentItemWnd.kavri")); }
    QString SentItemAndStore() const { return Store(QStringLiteral("SentItemAnd.kavri")); }
    QString AppExclusionStore() const { return Store(QStringLiteral("AppExclusion.kavri")); }
    QString ExclusionFolder() const { return Store(QStringLiteral("Exclusion")); }
    QString ExclusionIndexStore() const { return ExclusionFolder() + QStringLiteral("/ExListIndex.kavri"); }
};

} // namespace velmo::settings
