#pragma once
// The folder each kind of file was last chosen in, so a file dialog opens
// where the user was last time for that kind (the filter names the kind).
// Lives as long as the program; nothing of it is stored.

#include <QHash>
#include <QString>

namespace velmo::app {

class CRecentFolders {
public:
    // The folder of the last file of this kind, while it still exists;
    // otherwise `fallback`.
    QString FolderFor(const QString &kind, const QString &fallback) const;
    // Remembers the folder of `chosenPath`; an empty path (a cancelled dialog) changes nothing.
    void Remember(const QString &kind, const QString &chosenPath);

private:
    QHash<QString, QString> m_folders;
};

} // namespace velmo::app
