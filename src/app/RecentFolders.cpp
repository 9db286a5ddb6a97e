/*
 * Keeps one folder per file kind in memory, falling back when none is known or that folder has
 * been removed.
 */
#include "app/RecentFolders.h"

#include <QFileInfo>

namespace velmo::app {

QString CRecentFolders::FolderFor(const QString &kind, const QString &fallback) const
{
    const QString folder = m_folders.value(kind);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void CRecentFolders::Remember(const QString &kind, const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // "/home/a/x.txt" stores "/home/a".
    m_folders.insert(kind, QFileInfo(chosenPath).absolutePath());
}

} // namespace velmo::app
