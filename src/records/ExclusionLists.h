#pragma once
// Exclusion lists: named lists of numbers never to send to. Three kinds of
// files below the data folder, all Unicode text, one entry a line:
//   Exclusion/ExListIndex.kavri  the names of all lists, in creation order
//   Exclusion/<name>.kavri       the numbers of one list, in list order
//   AppExclusion.kavri           the names of the lists in force
// Every write replaces its file in one step under the file's lock.

#include "settings/AppPaths.h"
#include "storage/StoreFile.h"

#include <QString>
#include <QStringList>

namespace velmo::records {
using storage::CStoreLocks;


inline const char *const kEnterListNameText = "Please enter exclusion list name.";
inline const char *const kValidListNameText = "Please enter a valid name.";
inline const char *const kAnotherListNameText = "Please enter the another name.";
inline const char *const kListNameExistsText = "Entered exclusion list name already exists.";
inline const char *const kFileAccessErrorText = "Error in file accessing.";
inline const char *const kExclusionNumberEmptyText = "Exclusion number list is empty.";
inline const char *const kNumbersSkippedText =
    "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nNumbers are skipped because of "
    "duplicate number already exits in the exclusion list.";
inline const char *const kExclusionExportedText = "Exclusion Number List has been exported successfully.";

constexpr int kListNameMaxChars = 50;
constexpr int kExclusionNumberMaxChars = 20;

enum class ListNameCheck { Ok, Empty, Invalid, Reserved, Exists };

// The name rules in their order; `others` are the names it must not repeat
// (whole name, ignoring case).
ListNameCheck CheckListName(const QString &name, const QStringList &others);
// The message of a refused name (empty for Ok).
QString ListNameCheckText(ListNameCheck check);

// A number fit for a list: normalised and valid by the one number rule, or
// empty when it is not.
QString ExclusionNumberOf(const QString &text);
// Whether `numbers` holds `number` (whole text, ignoring case).
bool HasNumber(const QStringList &numbers, const QString &number);

class CExclusionStore {
public:
    CExclusionStore(const settings::CAppPaths &paths, CStoreLocks &locks);

    QString ListPath(const QString &name) const;
    const settings::CAppPaths &Paths() const { return m_paths; }

    // Each false with *error (the file's error text) when a file cannot be read.
    bool ReadAvailable(QStringList *names, QString *error) const;
    bool ReadInForce(QStringList *names, QString *error) const;
    bool ReadNumbers(const QString &name, QStringList *numbers, QString *error) const;

    // A new list: its file, then its name at the end of the index.
    bool SaveNewList(const QString &name, const QStringList &numbers, QString *error);
    // An existing list's numbers, replacing the old ones.
    bool SaveList(const QString &name, const QStringList &numbers, QString *error);
    bool WriteInForce(const QStringList &names, QString *error);
    // Deletes lists: both name files are written with what remains first,
    // then the list files go (a file already gone is no error).
    bool DeleteLists(const QStringList &names, const QStringList &remainingAvailable,
                     const QStringList &remainingInForce, QString *error);
    // Renames a list's file and its name in the index and the in-force file.
    // On failure everything is as before.
    bool RenameList(const QString &from, const QString &to, QString *error);

private:
    bool ReadNames(const QString &path, QStringList *names, QString *error) const;
    bool WriteLines(const QString &path, const QStringList &lines, QString *error);

    settings::CAppPaths m_paths;
    CStoreLocks &m_locks;
};

} // namespace velmo::records
