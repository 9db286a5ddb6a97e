#pragma once
// A file written by a library under a temporary name next to its target and
// moved over the target only when complete, so a failed export never leaves
// a half-written workbook under the name the user chose.

#include <QString>

namespace velmo::workbook::detail {

class CReplacingFile {
public:
    explicit CReplacingFile(const QString &target);
    ~CReplacingFile(); // removes the temporary file unless committed
    CReplacingFile(const CReplacingFile &) = delete;
    CReplacingFile &operator=(const CReplacingFile &) = delete;

    // False with *error when no temporary file can be made in the target's folder.
    bool Create(QString *error);
    QString TemporaryPath() const { return m_temporary; }
    QString Folder() const;
    // Renames the temporary file to the target.
    bool Commit(QString *error);

private:
    QString m_target;
    QString m_temporary;
    bool m_committed = false;
};

} // namespace velmo::workbook::detail
