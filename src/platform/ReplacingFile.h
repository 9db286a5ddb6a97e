#pragma once
// A file written under a temporary name next to its target and moved over
// the target only when complete, so a failed or interrupted write never leaves
// a half-written file under the name the user (or a store) relies on.

#include <QString>

namespace velmo::platform {

// The permissions of a file that did not exist before. A file that is
// replaced always keeps the permissions it had.
enum class NewFileAccess {
    Usual,     // as the user's umask allows (exports)
    OwnerOnly, // 0600: the stores, which hold people's numbers and messages
};

class CReplacingFile {
public:
    explicit CReplacingFile(const QString &target, NewFileAccess access = NewFileAccess::Usual);
    ~CReplacingFile(); // removes the temporary file unless committed
    CReplacingFile(const CReplacingFile &) = delete;
    CReplacingFile &operator=(const CReplacingFile &) = delete;

    // False with *error when no temporary file can be made in the target's folder.
    bool Create(QString *error);
    QString TemporaryPath() const { return m_temporary; }
    QString Folder() const;
    // Flushes the finished temporary file to disk, renames it to the target
    // and flushes the folder, so after a crash the target is the old file or
    // the new one, never a partial one.
    bool Commit(QString *error);

private:
    QString m_target;
    NewFileAccess m_access;
    QString m_temporary;
    bool m_committed = false;
};

} // namespace velmo::platform
