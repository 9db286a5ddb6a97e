#pragma once
// Message templates: the store "Templates.kavri" (one template a line, line
// breaks escaped, the newest last), the rules its windows share, and the
// main window's own list that the send threads add sent messages to.
//
// The store is read newest first; a rewrite writes the list from its last
// row to its first, so the file order survives. Every write of the store
// (append or rewrite) holds the store's lock.

#include "storage/StoreFile.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmo::messages {

inline const char *const kTemplateExistsText = "Entered template already exists.";
inline const char *const kTypeTemplateText = "Please type template message.";
inline const char *const kTemplateListEmptyText = "Template list is empty.";
inline const char *const kSelectTemplateToUpdateText =
    "Please select a template message from the template list to continue.";
inline const char *const kSelectOneToUpdateText = "Please select only one record to update.";
inline const char *const kSelectAtLeastOneTemplateText =
    "Please select at least one record from the template list to continue.";
inline const char *const kClearAllTemplatesText =
    "This option will clear the entire list contents. Are you sure you want to continue clearing the entire list?";
inline const char *const kSelectOneToUseText = "Please select only one record to use template.";
inline const char *const kSelectTemplateToUseText = "Please select a template message to continue.";
inline const char *const kComposerLimitText =
    "Maximum characters limit is 1600.\n\nPress \u2018Yes\u2019 to continue to composer window and it will show first "
    "1600 characters of your message otherwise press \u2018No\u2019.";
inline const char *const kImportingTemplatesText = "Importing templates from file, Please wait ...";
inline const char *const kNoTemplateImportedText =
    "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nTemplates are skipped because "
    "of duplicate template already exits in the templates list.";
inline const char *const kTemplatesExportedText = "Template Message List has been exported successfully.";

constexpr int kTemplateMaxChars = 1600;

struct TemplateLoad {
    QStringList templates; // newest first, without duplicates
    bool ok = true;
    QString error;         // why the store could not be read
    qint64 droppedLines = 0;
};

// Creates the store (and its folder) empty when it is missing, as the
// program's start does; an existing file is left as it is.
bool EnsureTemplateStore(storage::CStoreLocks &locks, const QString &path, QString *error);
// Reads the store: blank lines ignored, escapes turned back into line breaks,
// later duplicates of a text skipped.
TemplateLoad LoadTemplates(storage::CStoreLocks &locks, const QString &path);
// Appends texts (oldest first) to the end of the store.
bool AppendTemplates(storage::CStoreLocks &locks, const QString &path, const QStringList &texts, QString *error);
// Replaces the store by `newestFirst` (an empty list leaves only the mark).
bool RewriteTemplates(storage::CStoreLocks &locks, const QString &path, const QStringList &newestFirst,
                      QString *error);
// The same for a window's working copy: texts in the store that the window
// never had (`seen`: every text it loaded, added, replaced or removed) were
// added meanwhile by the send threads; they are kept, newest first, above
// `newestFirst` and returned in *kept. Read and rewrite are one step under
// the store's lock, so no append falls between them.
bool RewriteTemplatesKeepingOthers(storage::CStoreLocks &locks, const QString &path, const QStringList &newestFirst,
                                   const QSet<QString> &seen, QString *error, QStringList *kept = nullptr);

// A text is a duplicate when a row other than `except` holds exactly it.
bool IsDuplicateTemplate(const QStringList &rows, const QString &text, int except = -1);

// The composer text after a template goes in place of the selection
// [selectionStart, selectionEnd) (at the caret when they are equal; in front
// of the text when that is 0).
QString ComposeWithTemplate(const QString &composer, int selectionStart, int selectionEnd, const QString &text);

// The main window's own list, for the send threads: a sent message is kept
// as a template unless it is blank or already known. Safe from any thread.
class CSentTemplates {
public:
    CSentTemplates(storage::CStoreLocks &locks, QString path);

    // Reads the store afresh (done when sending starts).
    bool Reload(QString *error);
    enum class Keep { Added, Skipped, Failed };
    // Added: appended to the store and put first in the list. Skipped: blank
    // or already a template. Failed: the store could not be written (*error).
    Keep KeepSentMessage(const QString &message, QString *error);
    QStringList Templates() const; // newest first

private:
    storage::CStoreLocks &m_locks;
    QString m_path;
    mutable QMutex m_mutex;
    QStringList m_templates;
    QSet<QString> m_known;
};

} // namespace velmo::messages
