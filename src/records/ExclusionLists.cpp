/*
 * Checks exclusion list names and numbers, and stores the lists through CExclusionStore. The store
 * reads and writes the index, the in-force file and each list file under a mutex that CStoreLocks
 * gives for that path. Every read keeps only the file's non-empty lines, and every write replaces
 * the whole file through RewriteTextFile. Operations that touch several files order their writes
 * so a failure part-way leaves either an unnamed list file or the previous names. RenameList also
 * tries to put back what it changed.
 */
#include "records/ExclusionLists.h"

#include "messages/RecipientList.h"
#include "storage/CStdioFileEx.h"
#include "storage/StoreText.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>

namespace velmo::records {
using storage::CStdioFileEx;
using storage::CStoreLocks;
using storage::ReadStoreLines;
using storage::RewriteTextFile;

namespace {

// Compares the whole name in lower case: "con", "nul", "prn", "aux", or "com"/"lpt" followed by
// one digit 1–9, so "LPT3" is a device name but "com0" and "com10" are not.
bool IsDeviceName(const QString &name)
{
    static const QStringList fixed{QStringLiteral("con"), QStringLiteral("nul"), QStringLiteral("prn"),
                                   QStringLiteral("aux")};
    const QString lower = name.toLower();
    if (fixed.contains(lower))
        return true;
    return lower.size() == 4 && (lower.startsWith(QLatin1String("com")) || lower.startsWith(QLatin1String("lpt")))
        && lower[3] >= QLatin1Char('1') && lower[3] <= QLatin1Char('9');
}

bool HasForbiddenCharacter(const QString &name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Refuses path separators, the wildcard, colon, quote, angle bracket and bar characters,
        // control codes 1–31 and codes 128–255.
        if (forbidden.contains(c) || (u >= 1 && u <= 31) || (u >= 128 && u <= 255))
            return true;
    }
    return false;
}

// Non-empty lines; the caller holds the file's lock.
bool ReadNonEmptyLines(const QString &path, QStringList *lines, QString *error)
{
    // Cleared first so the caller's list holds only this file's lines, also after a failed read.
    lines->clear();
    return ReadStoreLines(path, [lines](const QString &line) {
        if (!line.isEmpty())
            lines->append(line);
        return true;
    }, error);
}

// The whole file anew; the caller holds its lock.
bool WriteAllLines(const QString &path, const QStringList &lines, QString *error)
{
    // Each entry is written with a trailing "\n", and a file created here is given owner-only
    // access.
    return RewriteTextFile(path, true, [&lines](CStdioFileEx &file) {
        for (const QString &line : lines)
            if (!file.WriteString(line + QLatin1Char('\n')))
                return false;
        return true;
    }, error, platform::NewFileAccess::OwnerOnly);
}

} // namespace

ListNameCheck CheckListName(const QString &name, const QStringList &others)
{
    // The rules run in a fixed order and the first one broken is the answer, so an empty name is
    // always Empty and never Invalid.
    if (name.isEmpty())
        return ListNameCheck::Empty;
    if (HasForbiddenCharacter(name) || IsDeviceName(name))
        return ListNameCheck::Invalid;
    if (name == QLatin1String("ExListIndex"))
        return ListNameCheck::Reserved;
    // Matching ignores case, so "Work" is refused when "work" exists.
    for (const QString &other : others)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return ListNameCheck::Exists;
    return ListNameCheck::Ok;
}

QString ListNameCheckText(ListNameCheck check)
{
    switch (check) {
    case ListNameCheck::Ok:
        return {};
    case ListNameCheck::Empty:
        return QString::fromLatin1(kEnterListNameText);
    case ListNameCheck::Invalid:
        return QString::fromLatin1(kValidListNameText);
    case ListNameCheck::Reserved:
        return QString::fromLatin1(kAnotherListNameText);
    case ListNameCheck::Exists:
        return QString::fromLatin1(kListNameExistsText);
    }
    return {};
}

QString ExclusionNumberOf(const QString &text)
{
    // Invalid input gives an empty string, which callers such as the importer treat as a refusal.
    const QString number = messages::NormalizeNumber(text);
    return messages::IsValidNumber(number) ? number : QString();
}

bool HasNumber(const QStringList &numbers, const QString &number)
{
    return numbers.contains(number, Qt::CaseInsensitive);
}

CExclusionStore::CExclusionStore(const settings::CAppPaths &paths, CStoreLocks &locks) : m_paths(paths), m_locks(locks) {}

QString CExclusionStore::ListPath(const QString &name) const
{
    // The name is used as given; the store does not check it here.
    return m_paths.ExclusionFolder() + QLatin1Char('/') + name + QStringLiteral(".kavri");
}

bool CExclusionStore::ReadNames(const QString &path, QStringList *names, QString *error) const
{
    // The lock is held for the whole read, so no write to the same path can run while the file is
    // read.
    QMutexLocker lock(&m_locks.For(path));
    return ReadNonEmptyLines(path, names, error);
}

bool CExclusionStore::ReadAvailable(QStringList *names, QString *error) const
{
    return ReadNames(m_paths.ExclusionIndexStore(), names, error);
}

bool CExclusionStore::ReadInForce(QStringList *names, QString *error) const
{
    return ReadNames(m_paths.AppExclusionStore(), names, error);
}

bool CExclusionStore::ReadNumbers(const QString &name, QStringList *numbers, QString *error) const
{
    return ReadNames(ListPath(name), numbers, error);
}

bool CExclusionStore::WriteLines(const QString &path, const QStringList &lines, QString *error)
{
    QMutexLocker lock(&m_locks.For(path));
    return WriteAllLines(path, lines, error);
}

bool CExclusionStore::SaveNewList(const QString &name, const QStringList &numbers, QString *error)
{
    // A file of that name left behind by an earlier run is replaced, not
    // added to: its numbers belong to no list.
    if (!WriteLines(ListPath(name), numbers, error))
        return false;
    // The name goes at the end of the index. The index is read and written
    // whole, under its lock, so one in an older encoding or with a damaged
    // end still takes the name.
    const QString index = m_paths.ExclusionIndexStore();
    // The index lock is held across both the read and the write, so another writer cannot add a
    // name in between and lose it. The list file's lock was already released when WriteLines
    // returned.
    QMutexLocker lock(&m_locks.For(index));
    QStringList names;
    // A data folder that never had a list has no index yet.
    if (QFile::exists(index) && !ReadNonEmptyLines(index, &names, error))
        return false;
    // If the index cannot be read, the list file written above stays in place without a name.
    names.append(name);
    return WriteAllLines(index, names, error);
}

bool CExclusionStore::SaveList(const QString &name, const QStringList &numbers, QString *error)
{
    return WriteLines(ListPath(name), numbers, error);
}

bool CExclusionStore::WriteInForce(const QStringList &names, QString *error)
{
    return WriteLines(m_paths.AppExclusionStore(), names, error);
}

bool CExclusionStore::DeleteLists(const QStringList &names, const QStringList &remainingAvailable,
                                  const QStringList &remainingInForce, QString *error)
{
    // The names first: a list file without a name is harmless, a name
    // without its file adds nothing.
    if (!WriteLines(m_paths.AppExclusionStore(), remainingInForce, error)
        || !WriteLines(m_paths.ExclusionIndexStore(), remainingAvailable, error))
        return false;
    for (const QString &name : names) {
        const QString path = ListPath(name);
        QMutexLocker lock(&m_locks.For(path));
        // Each list file is removed under its own lock, and the first file that cannot be removed
        // stops the loop, leaving later files in place.
        if (QFile::exists(path) && !QFile::remove(path)) {
            *error = QStringLiteral("Cannot delete \"%1\".").arg(path);
            return false;
        }
    }
    return true;
}

bool CExclusionStore::RenameList(const QString &from, const QString &to, QString *error)
{
    QStringList available, inForce;
    // Both name files are read before anything changes, so a read failure leaves everything as it
    // was.
    if (!ReadAvailable(&available, error) || !ReadInForce(&inForce, error))
        return false;
    const QString oldPath = ListPath(from);
    const QString newPath = ListPath(to);
    {
        QMutexLocker oldLock(&m_locks.For(oldPath));
        // An existing target counts only when it differs from the source by more than case, so
        // renaming "work" to "Work" is allowed.
        if (QFile::exists(newPath) && newPath.compare(oldPath, Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("Cannot rename \"%1\": \"%2\" exists.").arg(oldPath, newPath);
            return false;
        }
        // When the old list file is missing there is nothing to rename, but the names are still
        // updated.
        if (QFile::exists(oldPath)
            && std::rename(QFile::encodeName(oldPath).constData(), QFile::encodeName(newPath).constData()) != 0) {
            *error = QStringLiteral("Cannot rename \"%1\".").arg(oldPath);
            return false;
        }
    }
    // Works on a copy and replaces only names that match from exactly, with case.
    auto renamed = [&from, &to](QStringList names) {
        for (QString &name : names)
            if (name == from)
                name = to;
        return names;
    };
    if (WriteLines(m_paths.ExclusionIndexStore(), renamed(available), error)) {
        if (WriteLines(m_paths.AppExclusionStore(), renamed(inForce), error))
            return true;
        // The in-force write failed, so the index is put back to its old names; the restore's own
        // error is dropped, so *error keeps the first failure.
        QString ignored;
        WriteLines(m_paths.ExclusionIndexStore(), available, &ignored);
    }
    // Back as it was.
    std::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(oldPath).constData());
    return false;
}

} // namespace velmo::records
