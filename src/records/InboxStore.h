#pragma once
// The inbox: messages that arrived on the devices, kept in "Inbox.db" in the
// data folder (SQLite, WAL, synchronous=FULL, created 0600, like Jobs.db), so
// a keep that returned is on the disk and the sweep may then delete the
// message from the device.
//
// Each received part is kept once: a part is known by its device, sender,
// service-centre time, concatenation reference and sequence, and a hash of
// its PDU, so a part read again (after a crash between keep and delete) is
// recognised and not kept twice. Parts of a long message are joined into one
// message as they come, in any order and over any number of reads; a message
// still missing parts after `InboxSettings::incompleteAfterMinutes` is shown
// as incomplete. The opt-out log (who, when, which message) lives here too.
//
// One object is one connection, used by one thread at a time (its own lock
// makes a shared one safe, but a window and a sweep each open their own).

#include "modem/IncomingPdu.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace velmo::records {

// One part as a sweep read it from a device.
struct ReceivedPart {
    QString device;             // the device's label ("COM7"): parts join only within a device
    modem::DeliverMessage message;
    QByteArray pdu;             // the hex as read
    QDateTime receivedAt;       // when it was read
};

// What an opt-out word did (or would do) to the sender's number.
enum class OptOutChange { None = 0, OptedOut = 1, OptedIn = 2 };

// Whether all of a message is here.
enum class MessageCompleteness {
    Complete,
    Waiting,    // parts missing, and the last came less than the setting's while ago
    Incomplete, // parts missing for longer: shown as it is
};

struct InboxMessage {
    qint64 id = 0;
    QString device;
    QString sender;
    QDateTime sentAt;     // the first part's service-centre time, with its offset
    QDateTime receivedAt; // when its last part was read
    QString text;         // the parts in order; a missing part as kMissingPartText
    modem::IncomingCoding coding = modem::IncomingCoding::Gsm7;
    int partsHere = 1;
    int partsTotal = 1;
    OptOutChange optOut = OptOutChange::None;

    MessageCompleteness CompletenessAt(const QDateTime &now, int incompleteAfterMinutes) const;
};

inline const char *const kMissingPartText = "[...]";

// One entry of the opt-out log.
struct OptOutRecord {
    QDateTime at;
    QString number;   // the sender, as it came
    OptOutChange change = OptOutChange::OptedOut;
    qint64 message = 0;
    QString device;
};

// The inbox's settings, kept in the store itself.
struct InboxSettings {
    QStringList optOutWords;        // a reply that is one of these opts its sender out
    QString countryCode;            // digits, e.g. "44": joins national and international forms
    QString nationalPrefix = QStringLiteral("0");
    int incompleteAfterMinutes = 60;
    int sweepEveryMinutes = 5;      // while no job uses the device
    static InboxSettings Defaults();
    bool operator==(const InboxSettings &) const = default;
};

struct KeepResult {
    bool ok = false;
    QString error;
    int kept = 0;       // parts new to the store
    int duplicates = 0; // parts it already had
};

class CInboxStore {
public:
    // Opens (creating it 0600 when missing) the store at `path`; nothing with
    // *error when it cannot be opened or is not an inbox store.
    static std::unique_ptr<CInboxStore> Open(const QString &path, QString *error);
    ~CInboxStore();
    CInboxStore(const CInboxStore &) = delete;
    CInboxStore &operator=(const CInboxStore &) = delete;

    // Keeps the parts in one transaction, joining them into messages; when it
    // returns ok the parts are on the disk (each new or already there), and
    // only then may they leave the device.
    KeepResult Keep(const std::vector<ReceivedPart> &parts);

    // Complete messages whose text was not yet looked at for opt-out words,
    // oldest first.
    std::vector<InboxMessage> Unjudged(QString *error);
    // Marks a message judged, with its change; a change is logged (durable).
    // A message judged meanwhile (by another connection) is left as it is:
    // *recorded is then false.
    bool RecordJudgement(const InboxMessage &message, OptOutChange change, const QDateTime &at, QString *error,
                         bool *recorded = nullptr);
    std::vector<OptOutRecord> OptOutLog(QString *error);

    qint64 Count(QString *error = nullptr);
    // Message ids, newest first; `search` (empty for all) is found in the
    // sender, the device or the text, ignoring case.
    std::vector<qint64> MessageIds(const QString &search, QString *error);
    // The messages of `ids`, in that order (ids no longer there are left out).
    std::vector<InboxMessage> Load(const std::vector<qint64> &ids, QString *error);

    InboxSettings ReadSettings(QString *error = nullptr);
    bool WriteSettings(const InboxSettings &settings, QString *error);

private:
    CInboxStore() = default;
    bool Exec(const char *sql, QString *error);
    QString LastError() const;
    bool KeepOne(const ReceivedPart &part, bool *duplicate, QString *error);
    bool JoinPart(qint64 part, const ReceivedPart &received, QString *error);
    bool RebuildText(qint64 message, QString *error);

    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
};

// "2026-12-13 21:04:05 +01:00": the service centre's time in its own zone.
QString SentAtText(const QDateTime &sentAt);
// "Waiting for parts (2 of 3)", "Incomplete (2 of 3 parts)", or empty.
QString CompletenessText(const InboxMessage &message, MessageCompleteness completeness);
// "Opted out", "Opted in" or empty.
QString OptOutChangeText(OptOutChange change);

} // namespace velmo::records
