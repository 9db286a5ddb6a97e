#pragma once
// Opt-out: a reply that is one of the opt-out words puts its sender in the
// exclusion list "Opted out", and "START" takes it out again. The list is an
// ordinary exclusion list, so a job excludes its numbers as it does any
// list's; it is created and put in force the first time it is needed, and a
// user who takes it out of force keeps it out.
//
// A list matches numbers by their text, and a reply's sender may come back
// in the other form than the one the job's list holds (international
// "+447700900123" or national "07700900123"). So a number goes into the list
// in each of its forms, made with the country code and the national prefix
// of the inbox settings, and leaves it in all of them.

#include "records/ExclusionLists.h"
#include "records/InboxStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velmo::records {

inline const char *const kOptedOutListName = "Opted out";
inline const char *const kOptInWord = "START";

// What a reply's text asks: the whole text, with blanks and punctuation
// around it, ignoring case, is one of `words` (out) or "START" (in).
OptOutChange OptOutChangeOf(const QString &text, const QStringList &words);

// The forms of a number a list may hold it in: the number as given, and with
// `countryCode` known, "+<cc><n>", "00<cc><n>", "<cc><n>" and the national
// form "<prefix><n>". An alphanumeric sender (not a number) gives nothing.
QStringList NumberForms(const QString &number, const QString &countryCode, const QString &nationalPrefix);

// Creates "Opted out" and puts it in force when it does not exist yet; a list
// that exists is left as the user has it (in force or not).
bool EnsureOptOutList(CExclusionStore &store, QString *error);

// Adds (OptedOut) or removes (OptedIn) every form of `number` in the list.
bool ApplyOptOutChange(CExclusionStore &store, OptOutChange change, const QString &number,
                       const InboxSettings &settings, QString *error);

struct OptOutPass {
    int optedOut = 0;
    int optedIn = 0;
    QString error; // the first failure; the message stays unjudged for the next pass
};

// Judges every complete message not yet judged, oldest first: applies its
// change to the list, then records it in the inbox (so a crash in between
// applies it again, which changes nothing). A list change reads and rewrites
// the list: passes that may run at once (sweeps of several devices) are
// serialised by the caller.
OptOutPass JudgeReplies(CInboxStore &inbox, CExclusionStore &exclusions, const QDateTime &now);

// The numbers of "Opted out" when it is in force; empty otherwise. A job
// excludes them even when "Use Exclusion Rules" is off: the user who wants
// them sent to takes the list out of force.
QStringList OptedOutNumbersInForce(const settings::CAppPaths &paths, CStoreLocks &locks);

} // namespace velmo::records
