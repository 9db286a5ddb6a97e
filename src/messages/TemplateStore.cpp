/*
 * Reads and writes the template store, a text file with one escaped template per line and the
 * oldest first, and keeps the main window's sent-message list. Each public store function takes
 * the path's mutex from CStoreLocks before touching the file; ReadTemplates and WriteTemplates
 * assume it is held. Lists in memory run newest first, so reads reverse the file and rewrites
 * write the list from its end. CSentTemplates guards its list and known-set with its own mutex,
 * and takes it before the store lock when appending.
 */
#include "messages/TemplateStore.h"

#include "storage/CStdioFileEx.h"
#include "storage/LineBreakEscape.h"
#include "storage/StoreText.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace velmo::messages {
namespace {

QString RecordOf(const QString &text)
{
    // Escaping line breaks keeps a multi-line template on a single store line; the newline ends
    // the record.
    return storage::EscapeLineBreaks(text) + QLatin1Char('\n');
}

// Reads the store; the caller holds its lock.
TemplateLoad ReadTemplates(const QString &path)
{
    TemplateLoad load;
    QStringList oldestFirst;
    QSet<QString> seen;
    storage::StoreReadStats stats;
    load.ok = storage::ReadStoreLines(
        path,
        [&](const QString &line) {
            if (line.trimmed().isEmpty())
                return true;
            QString text = storage::UnescapeLineBreaks(line);
            // The first, oldest copy of a text is kept and later copies are skipped, so a text
            // appended twice stays at its older place.
            if (!seen.contains(text)) {
                seen.insert(text);
                oldestFirst.append(std::move(text));
            }
            return true;
        },
        &load.error, &stats);
    load.droppedLines = stats.droppedLines;
    if (!load.ok)
        return load;
    load.templates.reserve(oldestFirst.size());
    // The file runs oldest first, so reversing it gives the newest-first list: lines A, B, C load
    // as [C, B, A].
    std::copy(oldestFirst.crbegin(), oldestFirst.crend(), std::back_inserter(load.templates));
    return load;
}

bool WriteTemplates(const QString &path, const QStringList &newestFirst, QString *error)
{
    return storage::RewriteTextFile(path, true, [&newestFirst](storage::CStdioFileEx &file) {
        // Walking the list from its end writes the oldest template first, so [C, B, A] is stored
        // as A, B, C and loads back unchanged.
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
            if (!file.WriteString(RecordOf(*it)))
                return false;
        return true;
    }, error, platform::NewFileAccess::OwnerOnly);
}

} // namespace

bool EnsureTemplateStore(storage::CStoreLocks &locks, const QString &path, QString *error)
{
    error->clear();
    QMutexLocker lock(&locks.For(path));
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("The folder \"%1\" could not be created.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // Appending empty text creates the file without writing a template.
    return storage::AppendStoreText(path, QString(), error);
}

TemplateLoad LoadTemplates(storage::CStoreLocks &locks, const QString &path)
{
    QMutexLocker lock(&locks.For(path));
    return ReadTemplates(path);
}

bool AppendTemplates(storage::CStoreLocks &locks, const QString &path, const QStringList &texts, QString *error)
{
    QString records;
    for (const QString &text : texts)
        records += RecordOf(text);
    QMutexLocker lock(&locks.For(path));
    return storage::AppendStoreText(path, records, error);
}

bool RewriteTemplates(storage::CStoreLocks &locks, const QString &path, const QStringList &newestFirst,
                      QString *error)
{
    QMutexLocker lock(&locks.For(path));
    return WriteTemplates(path, newestFirst, error);
}

bool RewriteTemplatesKeepingOthers(storage::CStoreLocks &locks, const QString &path, const QStringList &newestFirst,
                                   const QSet<QString> &seen, QString *error, QStringList *kept)
{
    QMutexLocker lock(&locks.For(path));
    // A store that cannot be read now has nothing to keep; the rewrite
    // reports whatever is wrong with it.
    const TemplateLoad now = ReadTemplates(path);
    const QSet<QString> listed(newestFirst.cbegin(), newestFirst.cend());
    QStringList others;
    for (const QString &text : now.templates)
        if (!seen.contains(text) && !listed.contains(text))
            others << text;
    if (kept)
        *kept = others;
    // Example: seen {X, Y}, newestFirst [Y] and a store that now loads as [Z, X, Y] give others
    // [Z]. The store becomes [Z, Y], and X, which the window removed, is dropped.
    return WriteTemplates(path, others + newestFirst, error);
}

bool IsDuplicateTemplate(const QStringList &rows, const QString &text, int except)
{
    for (int i = 0; i < rows.size(); ++i)
        if (i != except && rows.at(i) == text)
            return true;
    return false;
}

QString ComposeWithTemplate(const QString &composer, int selectionStart, int selectionEnd, const QString &text)
{
    // A reversed selection is put in order and both ends are clamped to the text. Composer "Hello
    // world" with (11, 6) and "there" gives "Hello there"; (-3, 99) replaces the whole text.
    const int from = std::clamp(std::min(selectionStart, selectionEnd), 0, int(composer.size()));
    const int to = std::clamp(std::max(selectionStart, selectionEnd), from, int(composer.size()));
    return composer.left(from) + text + composer.mid(to);
}

CSentTemplates::CSentTemplates(storage::CStoreLocks &locks, QString path) : m_locks(locks), m_path(std::move(path)) {}

bool CSentTemplates::Reload(QString *error)
{
    // The store is read before m_mutex is taken; a failed read leaves the list and the known-set
    // empty.
    TemplateLoad load = LoadTemplates(m_locks, m_path);
    QMutexLocker lock(&m_mutex);
    m_templates = load.ok ? load.templates : QStringList();
    m_known = QSet<QString>(m_templates.cbegin(), m_templates.cend());
    if (error)
        *error = load.error;
    return load.ok;
}

CSentTemplates::Keep CSentTemplates::KeepSentMessage(const QString &message, QString *error)
{
    if (message.trimmed().isEmpty())
        return Keep::Skipped;
    // Held across the append, so two threads sending one text add it once.
    QMutexLocker lock(&m_mutex);
    if (m_known.contains(message))
        return Keep::Skipped;
    QString why;
    if (!AppendTemplates(m_locks, m_path, {message}, &why)) {
        if (error)
            *error = why;
        return Keep::Failed;
    }
    // The set and list change only after the append succeeds. Prepending keeps the newest-first
    // order, which matches a text appended at the end of the file.
    m_known.insert(message);
    m_templates.prepend(message);
    return Keep::Added;
}

QStringList CSentTemplates::Templates() const
{
    QMutexLocker lock(&m_mutex);
    return m_templates;
}

} // namespace velmo::messages
