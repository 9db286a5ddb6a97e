/*
 * Decides whether a reply opts its sender out or back in, expands the sender into the number forms
 * the exclusion list may hold, and keeps the opted-out list in step. JudgeReplies drives it: for
 * each unjudged complete message it finds the change and applies it to the list. Only then does it
 * record the judgement in the inbox, so a message whose list update failed stays unjudged for the
 * next pass.
 */
#include "records/OptOut.h"

#include "messages/RecipientList.h"

#include <QDir>
#include <QFile>

namespace velmo::records {
namespace {

// Empty text is not digits, so an empty country code or national part stops the expansion.
bool IsDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

OptOutChange OptOutChangeOf(const QString &text, const QStringList &words)
{
    // The whole reply must be the word once leading and trailing spaces, punctuation and symbols
    // are cut: " Stop!! " matches STOP, but "please stop" does not.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto around = [](QChar c) { return c.isSpace() || c.isPunct() || c.isSymbol(); };
    while (begin < end && around(text[begin]))
        ++begin;
    while (end > begin && around(text[end - 1]))
        --end;
    const QString word = text.mid(begin, end - begin);
    if (word.isEmpty())
        return OptOutChange::None;
    // Opt-out words are tried before the opt-in word, compared trimmed and ignoring case; blank
    // words never match.
    for (const QString &w : words)
        if (!w.trimmed().isEmpty() && word.compare(w.trimmed(), Qt::CaseInsensitive) == 0)
            return OptOutChange::OptedOut;
    if (word.compare(QLatin1String(kOptInWord), Qt::CaseInsensitive) == 0)
        return OptOutChange::OptedIn;
    return OptOutChange::None;
}

QStringList NumberForms(const QString &number, const QString &countryCode, const QString &nationalPrefix)
{
    const QString given = messages::NormalizeNumber(number.trimmed());
    if (!messages::IsValidNumber(given))
        return {};
    // The normalized number is always the first form; an invalid one gives an empty list, which
    // ApplyOptOutChange treats as no number.
    QStringList forms{given};
    if (!IsDigits(countryCode))
        return forms;
    // The subscriber's number within the country, when the form tells it.
    QString national;
    // With country code 44 and prefix 0, a normalized +44123456789 gives the national part
    // 123456789 and the forms +44123456789, 0044123456789, 44123456789 and 0123456789.
    if (given.startsWith(QLatin1Char('+') + countryCode))
        national = given.mid(1 + countryCode.size());
    else if (given.startsWith(QStringLiteral("00") + countryCode))
        national = given.mid(2 + countryCode.size());
    else if (!nationalPrefix.isEmpty() && given.startsWith(nationalPrefix) && !given.startsWith(QStringLiteral("00")))
        national = given.mid(nationalPrefix.size());
    else if (given.startsWith(countryCode) && given.size() > countryCode.size() + 6)
        national = given.mid(countryCode.size()); // international digits without their "+"
    if (!IsDigits(national))
        return forms; // another country's number, or one whose form cannot be told
    for (const QString &form : {QLatin1Char('+') + countryCode + national, QStringLiteral("00") + countryCode + national,
                                countryCode + national, nationalPrefix + national})
        if (!forms.contains(form))
            forms << form;
    return forms;
}

bool EnsureOptOutList(CExclusionStore &store, QString *error)
{
    // Missing name files are empty, as in a fresh data folder.
    QStringList available;
    if (QFile::exists(store.Paths().ExclusionIndexStore()) && !store.ReadAvailable(&available, error))
        return false;
    const QString name = QString::fromLatin1(kOptedOutListName);
    // Nothing is written when the name is already available; otherwise an empty list is saved and
    // its name is added to those in force.
    if (HasNumber(available, name))
        return true;
    QStringList inForce;
    if (QFile::exists(store.Paths().AppExclusionStore()) && !store.ReadInForce(&inForce, error))
        return false;
    if (!QDir().mkpath(store.Paths().ExclusionFolder())) {
        *error = QStringLiteral("Cannot make the folder \"%1\".").arg(store.Paths().ExclusionFolder());
        return false;
    }
    if (!store.SaveNewList(name, {}, error))
        return false;
    inForce << name;
    return store.WriteInForce(inForce, error);
}

bool ApplyOptOutChange(CExclusionStore &store, OptOutChange change, const QString &number,
                       const InboxSettings &settings, QString *error)
{
    if (change == OptOutChange::None)
        return true;
    const QStringList forms = NumberForms(number, settings.countryCode, settings.nationalPrefix);
    if (forms.isEmpty())
        return true; // an alphanumeric sender: there is no number to exclude
    if (!EnsureOptOutList(store, error))
        return false;
    const QString name = QString::fromLatin1(kOptedOutListName);
    QStringList numbers;
    if (QFile::exists(store.ListPath(name)) && !store.ReadNumbers(name, &numbers, error))
        return false;
    const QStringList before = numbers;
    // Opting out adds each form not yet listed, and opting in removes every copy of each form.
    // Repeating either changes nothing further, so a retry after a failed RecordJudgement is
    // harmless.
    for (const QString &form : forms) {
        if (change == OptOutChange::OptedOut && !HasNumber(numbers, form))
            numbers << form;
        else if (change == OptOutChange::OptedIn)
            numbers.removeAll(form);
    }
    // The list file is rewritten only when its numbers changed.
    return numbers == before || store.SaveList(name, numbers, error);
}

OptOutPass JudgeReplies(CInboxStore &inbox, CExclusionStore &exclusions, const QDateTime &now)
{
    OptOutPass pass;
    const InboxSettings settings = inbox.ReadSettings(&pass.error);
    for (const InboxMessage &message : inbox.Unjudged(&pass.error)) {
        const OptOutChange change = OptOutChangeOf(message.text, settings.optOutWords);
        QString why;
        bool recorded = false;
        if (!ApplyOptOutChange(exclusions, change, message.sender, settings, &why)
            || !inbox.RecordJudgement(message, change, now, &why, &recorded)) {
            // why is kept only while pass.error is empty; the message stays unjudged when
            // RecordJudgement did not commit.
            if (pass.error.isEmpty())
                pass.error = why;
            continue;
        }
        if (!recorded)
            continue; // judged by another pass meanwhile
        if (change == OptOutChange::OptedOut)
            ++pass.optedOut;
        else if (change == OptOutChange::OptedIn)
            ++pass.optedIn;
    }
    return pass;
}

QStringList OptedOutNumbersInForce(const settings::CAppPaths &paths, CStoreLocks &locks)
{
    CExclusionStore store(paths, locks);
    QStringList inForce;
    QString error;
    // Empty when there is no exclusion store, it cannot be read, or the opted-out list is not in
    // force; a failed read of the list's numbers is not reported.
    if (!QFile::exists(paths.AppExclusionStore()) || !store.ReadInForce(&inForce, &error))
        return {};
    const QString name = QString::fromLatin1(kOptedOutListName);
    if (!HasNumber(inForce, name))
        return {};
    QStringList numbers;
    store.ReadNumbers(name, &numbers, &error);
    return numbers;
}

} // namespace velmo::records
