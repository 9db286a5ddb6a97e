/*
 * Keeps received SMS parts in a SQLite database, joins the parts of long messages into message
 * rows, and records opt-out judgements and settings. Keep runs KeepOne for each part inside one
 * transaction. KeepOne inserts the part row, and only a new part goes on to JoinPart, which finds
 * or creates its message, links and counts the part, then rebuilds the message text through
 * RebuildText. Open must succeed first: it creates the file, sets WAL and full sync, applies the
 * schema and checks the stored version. Each public method after Open takes m_mutex, because the
 * connection is opened without SQLite's own mutex.
 */
#include "records/InboxStore.h"

#include "platform/SystemError.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace velmo::records {
namespace {

// Open refuses a store whose store_version row holds a larger number than this.
constexpr int kSchemaVersion = 1;

// Applied on every Open through one multi-statement exec, so each statement is IF NOT EXISTS. A
// part that stands alone is stored with ref -1 and seq 0. A message counts its parts in here
// against total, and parts.message stays null until JoinPart links it. The UNIQUE key on parts is
// what makes a re-read part a duplicate. The two partial indexes match the waiting-message lookup
// in JoinPart and the query in Unjudged.
const char *const kSchema = R"(
CREATE TABLE IF NOT EXISTS store_version(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device TEXT NOT NULL,
  sender TEXT NOT NULL,
  sent_ms INTEGER NOT NULL,
  sent_offset INTEGER NOT NULL,
  received_ms INTEGER NOT NULL,
  coding INTEGER NOT NULL,
  ref INTEGER NOT NULL,
  sixteen INTEGER NOT NULL,
  total INTEGER NOT NULL,
  here INTEGER NOT NULL,
  text TEXT NOT NULL,
  judged INTEGER NOT NULL DEFAULT 0,
  optout INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_waiting ON messages(device, sender, ref) WHERE here < total;
CREATE INDEX IF NOT EXISTS messages_unjudged ON messages(sent_ms, id) WHERE judged = 0 AND here = total;
CREATE TABLE IF NOT EXISTS parts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device TEXT NOT NULL,
  sender TEXT NOT NULL,
  sent_ms INTEGER NOT NULL,
  sent_offset INTEGER NOT NULL,
  ref INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  pdu_hash TEXT NOT NULL,
  text TEXT NOT NULL,
  pdu TEXT NOT NULL,
  received_ms INTEGER NOT NULL,
  message INTEGER REFERENCES messages(id),
  UNIQUE(device, sender, sent_ms, ref, seq, pdu_hash));
CREATE INDEX IF NOT EXISTS parts_message ON parts(message, seq);
CREATE TABLE IF NOT EXISTS optouts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at_ms INTEGER NOT NULL,
  number TEXT NOT NULL,
  change INTEGER NOT NULL,
  message INTEGER NOT NULL,
  device TEXT NOT NULL);
)";

// The column order here is what MessageOf reads by index, so the two must change together.
const char *const kMessageColumns =
    "SELECT id, device, sender, sent_ms, sent_offset, received_ms, coding, total, here, text, optout FROM messages";

// Owns one prepared statement and finalizes it on destruction; a failed prepare leaves the handle
// null, which operator bool reports, so callers test it before stepping.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr); }
    ~Statement() { sqlite3_finalize(m_s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return m_s != nullptr; }
    sqlite3_stmt *get() const { return m_s; }

    Statement &Bind(int at, const QString &text)
    {
        // The length is given in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes SQLite copy
        // the text, so a temporary QString may go away after the call.
        sqlite3_bind_text16(m_s, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &Bind(int at, qint64 value)
    {
        sqlite3_bind_int64(m_s, at, value);
        return *this;
    }
    Statement &Bind(int at, int value) { return Bind(at, qint64(value)); }
    int Step() { return sqlite3_step(m_s); }
    // Clears both the step state and the bindings, so the same statement can be bound and run
    // again, as Load and WriteSettings do for each item.
    void Reset()
    {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
    qint64 Int(int column) const { return sqlite3_column_int64(m_s, column); }
    QString Text(int column) const
    {
        const void *text = sqlite3_column_text16(m_s, column);
        const int bytes = sqlite3_column_bytes16(m_s, column);
        // The byte count is halved to get UTF-16 units; a NULL column gives a null QString.
        return text ? QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2) : QString();
    }

private:
    sqlite3_stmt *m_s = nullptr;
};

// An invalid time is stored as 0 ms with offset 0, and TimeOf reads 0 back as an invalid time, so
// that case round-trips.
qint64 MsOf(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

int OffsetOf(const QDateTime &time)
{
    return time.isValid() ? time.offsetFromUtc() : 0;
}

// Rebuilds the time with the stored fixed UTC offset, so a service-centre time keeps the zone it
// was sent in.
QDateTime TimeOf(qint64 ms, int offsetSeconds)
{
    if (ms == 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSeconds);
}

InboxMessage MessageOf(const Statement &s)
{
    InboxMessage message;
    message.id = s.Int(0);
    message.device = s.Text(1);
    message.sender = s.Text(2);
    message.sentAt = TimeOf(s.Int(3), int(s.Int(4)));
    // received_ms is stored without an offset, so it comes back in local time.
    message.receivedAt = QDateTime::fromMSecsSinceEpoch(s.Int(5));
    message.coding = modem::IncomingCoding(s.Int(6));
    message.partsTotal = int(s.Int(7));
    message.partsHere = int(s.Int(8));
    message.text = s.Text(9);
    message.optOut = OptOutChange(s.Int(10));
    return message;
}

// A part that does not fit a long message (no header, one part, a sequence
// outside its count) stands alone.
bool StandsAlone(const modem::DeliverMessage &message)
{
    // For example, a header with total 2 and sequence 3 makes the part stand alone, and it is kept
    // as its own one-part message.
    return !message.concat || message.concat->total <= 1 || message.concat->sequence < 1
        || message.concat->sequence > message.concat->total;
}

} // namespace

// Fields not set here keep the struct's initializers; ReadSettings starts from this and overrides
// it with stored keys.
InboxSettings InboxSettings::Defaults()
{
    InboxSettings settings;
    settings.optOutWords = {QStringLiteral("STOP"),   QStringLiteral("STOPALL"), QStringLiteral("UNSUBSCRIBE"),
                            QStringLiteral("CANCEL"), QStringLiteral("END"),     QStringLiteral("QUIT")};
    return settings;
}

MessageCompleteness InboxMessage::CompletenessAt(const QDateTime &now, int incompleteAfterMinutes) const
{
    // When partsHere is at or above partsTotal, the message is complete. Otherwise its age is
    // measured from the last part's arrival: with 60 minutes the limit is 3,600,000 ms, so a
    // message last added to at 10:00 is Waiting at 10:59 and Incomplete from 11:00.
    if (partsHere >= partsTotal)
        return MessageCompleteness::Complete;
    return receivedAt.msecsTo(now) >= qint64(incompleteAfterMinutes) * 60 * 1000 ? MessageCompleteness::Incomplete
                                                                                 : MessageCompleteness::Waiting;
}

std::unique_ptr<CInboxStore> CInboxStore::Open(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Created here, owner-only, so SQLite's own files beside it take that mode.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(path, platform::SystemErrorText(errno));
        return nullptr;
    }
    ::close(fd);
    // Made with new because the constructor is private; the unique_ptr closes any handle on each
    // early return.
    std::unique_ptr<CInboxStore> store(new CInboxStore);
    // Opened without SQLITE_OPEN_CREATE, so the file made just above is the one used; NOMUTEX
    // leaves serialising this connection to m_mutex.
    if (sqlite3_open_v2(name.constData(), &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(path, store->LastError());
        return nullptr;
    }
    // The sweep and the window write and read it from their own connections.
    sqlite3_busy_timeout(store->m_db, 10000);
    QString why;
    // A failure in any of these three, for instance on a file that is not a SQLite database, is
    // reported as not being an inbox store.
    if (!store->Exec("PRAGMA journal_mode=WAL", &why) || !store->Exec("PRAGMA synchronous=FULL", &why)
        || !store->Exec(kSchema, &why)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an inbox store: %2").arg(path, why);
        return nullptr;
    }
    Statement version(store->m_db, "SELECT version FROM store_version");
    // A store with a version row is checked; one without it is taken as new and given version 1.
    if (version && version.Step() == SQLITE_ROW) {
        if (version.Int(0) > kSchemaVersion) {
            if (error)
                *error = QStringLiteral("\"%1\" was written by a newer version of the program.").arg(path);
            return nullptr;
        }
    } else if (!store->Exec("INSERT INTO store_version(version) VALUES (1)", &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return store;
}

CInboxStore::~CInboxStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

QString CInboxStore::LastError() const
{
    // sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the
    // out-of-memory text.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

bool CInboxStore::Exec(const char *sql, QString *error)
{
    char *message = nullptr;
    // Runs every statement in sql in turn, so the whole schema goes through one call. SQLite's own
    // message is preferred over the connection's last error, and it is freed after being copied.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : LastError();
    sqlite3_free(message);
    return false;
}

KeepResult CInboxStore::Keep(const std::vector<ReceivedPart> &parts)
{
    std::lock_guard lock(m_mutex);
    KeepResult result;
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout for the other
    // connection, so the whole batch is written or none of it is.
    if (!Exec("BEGIN IMMEDIATE", &result.error))
        return result;
    for (const ReceivedPart &part : parts) {
        bool duplicate = false;
        if (!KeepOne(part, &duplicate, &result.error)) {
            // One failing part rolls back the batch and zeroes the counts; ok stays false, so the
            // caller sees nothing kept.
            Exec("ROLLBACK", nullptr);
            result.kept = result.duplicates = 0;
            return result;
        }
        ++(duplicate ? result.duplicates : result.kept);
    }
    // Only a successful COMMIT sets ok; with synchronous=FULL, that is when the parts are on the
    // disk.
    if (!Exec("COMMIT", &result.error)) {
        Exec("ROLLBACK", nullptr);
        result.kept = result.duplicates = 0;
        return result;
    }
    result.ok = true;
    return result;
}

bool CInboxStore::KeepOne(const ReceivedPart &part, bool *duplicate, QString *error)
{
    const modem::DeliverMessage &m = part.message;
    const bool alone = StandsAlone(m);
    // The hash is over the upper-cased hex, so the same PDU read as lower- or upper-case hex gives
    // one key.
    const QByteArray hash = QCryptographicHash::hash(part.pdu.toUpper(), QCryptographicHash::Sha1).toHex();
    // OR IGNORE turns a clash with the UNIQUE key into a no-op, which sqlite3_changes then reports
    // as zero rows.
    Statement insert(m_db, "INSERT OR IGNORE INTO parts(device, sender, sent_ms, sent_offset, ref, seq, pdu_hash, "
                           "text, pdu, received_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A part that stands alone is stored with ref -1 and seq 0, so two single messages from one
    // sender at one time differ only by their PDU hash.
    insert.Bind(1, part.device)
        .Bind(2, m.sender)
        .Bind(3, MsOf(m.sentAt))
        .Bind(4, OffsetOf(m.sentAt))
        .Bind(5, alone ? -1 : m.concat->reference)
        .Bind(6, alone ? 0 : m.concat->sequence)
        .Bind(7, QString::fromLatin1(hash))
        .Bind(8, m.text)
        .Bind(9, QString::fromLatin1(part.pdu))
        .Bind(10, MsOf(part.receivedAt));
    if (!insert || insert.Step() != SQLITE_DONE) {
        *error = LastError();
        return false;
    }
    *duplicate = sqlite3_changes(m_db) == 0;
    if (*duplicate)
        return true;
    // Only a new part is joined into a message, so a duplicate never raises a message's count
    // twice.
    return JoinPart(sqlite3_last_insert_rowid(m_db), part, error);
}

bool CInboxStore::JoinPart(qint64 part, const ReceivedPart &received, QString *error)
{
    const modem::DeliverMessage &m = received.message;
    const bool alone = StandsAlone(m);
    qint64 message = 0;
    if (!alone) {
        // The latest message of this sender's reference that still lacks this
        // part: references come round again, and an older message with the
        // same one was complete or is given up on.
        Statement find(m_db, "SELECT id FROM messages WHERE device = ? AND sender = ? AND ref = ? AND sixteen = ? "
                             "AND total = ? AND here < total AND NOT EXISTS (SELECT 1 FROM parts p WHERE "
                             "p.message = messages.id AND p.seq = ?) ORDER BY id DESC LIMIT 1");
        find.Bind(1, received.device)
            .Bind(2, m.sender)
            .Bind(3, m.concat->reference)
            .Bind(4, int(m.concat->sixteenBit))
            .Bind(5, m.concat->total)
            .Bind(6, m.concat->sequence);
        // A statement that failed to prepare is handled like a failed step.
        const int step = find ? find.Step() : SQLITE_ERROR;
        // No row (SQLITE_DONE) leaves message at 0, which starts a new message below.
        if (step == SQLITE_ROW)
            message = find.Int(0);
        else if (step != SQLITE_DONE) {
            *error = LastError();
            return false;
        }
    }
    if (message == 0) {
        // A new message starts with here 0 and empty text; the count and text are filled by the
        // steps below, as for an existing message. A part that stands alone gets total 1.
        Statement insert(m_db, "INSERT INTO messages(device, sender, sent_ms, sent_offset, received_ms, coding, ref, "
                               "sixteen, total, here, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '')");
        insert.Bind(1, received.device)
            .Bind(2, m.sender)
            .Bind(3, MsOf(m.sentAt))
            .Bind(4, OffsetOf(m.sentAt))
            .Bind(5, MsOf(received.receivedAt))
            .Bind(6, int(m.coding))
            .Bind(7, alone ? -1 : m.concat->reference)
            .Bind(8, alone ? 0 : int(m.concat->sixteenBit))
            .Bind(9, alone ? 1 : m.concat->total);
        if (!insert || insert.Step() != SQLITE_DONE) {
            *error = LastError();
            return false;
        }
        message = sqlite3_last_insert_rowid(m_db);
    }
    Statement link(m_db, "UPDATE parts SET message = ? WHERE id = ?");
    link.Bind(1, message).Bind(2, part);
    // max keeps received_ms at the latest arrival even when parts are read out of order, and
    // CompletenessAt measures from that.
    Statement count(m_db, "UPDATE messages SET here = here + 1, received_ms = max(received_ms, ?) WHERE id = ?");
    count.Bind(1, MsOf(received.receivedAt)).Bind(2, message);
    if (!link || link.Step() != SQLITE_DONE || !count || count.Step() != SQLITE_DONE) {
        *error = LastError();
        return false;
    }
    // A standalone message's text is its one part's text, so there is no rebuild.
    if (alone) {
        Statement text(m_db, "UPDATE messages SET text = ? WHERE id = ?");
        text.Bind(1, m.text).Bind(2, message);
        if (!text || text.Step() != SQLITE_DONE) {
            *error = LastError();
            return false;
        }
        return true;
    }
    // A long message's text and sent time are recomputed from all its linked parts each time one
    // joins.
    return RebuildText(message, error);
}

bool CInboxStore::RebuildText(qint64 message, QString *error)
{
    Statement parts(m_db, "SELECT seq, text, sent_ms, sent_offset FROM parts WHERE message = ? ORDER BY seq");
    Statement total(m_db, "SELECT total FROM messages WHERE id = ?");
    total.Bind(1, message);
    if (!parts || !total || total.Step() != SQLITE_ROW) {
        *error = LastError();
        return false;
    }
    const int count = int(total.Int(0));
    parts.Bind(1, message);
    QString text;
    int next = 1;
    qint64 sentMs = -1;
    int sentOffset = 0;
    // Parts come in seq order. Each gap before a seq is filled with kMissingPartText, and gaps
    // after the last part up to total are filled by the loop below. With total 3 and parts 1 and 3
    // present as "A" and "C", the text is "A[...]C".
    while (parts.Step() == SQLITE_ROW) {
        const int seq = int(parts.Int(0));
        for (; next < seq; ++next)
            text += QLatin1String(kMissingPartText);
        text += parts.Text(1);
        next = seq + 1;
        if (sentMs < 0) { // the earliest part present tells when the message was sent
            sentMs = parts.Int(2);
            sentOffset = int(parts.Int(3));
        }
    }
    for (; next <= count; ++next)
        text += QLatin1String(kMissingPartText);
    Statement update(m_db, "UPDATE messages SET text = ?, sent_ms = ?, sent_offset = ? WHERE id = ?");
    // With no part rows, sentMs stays -1 and 0 is stored, which TimeOf reads back as no time.
    update.Bind(1, text).Bind(2, qMax<qint64>(sentMs, 0)).Bind(3, sentOffset).Bind(4, message);
    if (!update || update.Step() != SQLITE_DONE) {
        *error = LastError();
        return false;
    }
    return true;
}

std::vector<InboxMessage> CInboxStore::Unjudged(QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<InboxMessage> messages;
    // The condition matches the messages_unjudged partial index; the order gives the oldest sent
    // first, with ties broken by id.
    Statement s(m_db, (QByteArray(kMessageColumns) + " WHERE judged = 0 AND here = total ORDER BY sent_ms, id").constData());
    if (!s) {
        if (error)
            *error = LastError();
        return messages;
    }
    while (s.Step() == SQLITE_ROW)
        messages.push_back(MessageOf(s));
    return messages;
}

bool CInboxStore::RecordJudgement(const InboxMessage &message, OptOutChange change, const QDateTime &at, QString *error,
                                  bool *recorded)
{
    std::lock_guard lock(m_mutex);
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    // judged = 0 in the WHERE makes the mark conditional. If another connection judged the message
    // first, no row changes and nothing is logged, and the call still commits and returns true
    // with *recorded false.
    Statement mark(m_db, "UPDATE messages SET judged = 1, optout = ? WHERE id = ? AND judged = 0");
    mark.Bind(1, int(change)).Bind(2, message.id);
    bool ok = mark && mark.Step() == SQLITE_DONE;
    const bool marked = ok && sqlite3_changes(m_db) > 0;
    if (recorded)
        *recorded = marked;
    // Only a message this call marked, with an actual change, gets a log row, so each message is
    // logged at most once.
    if (marked && change != OptOutChange::None) {
        Statement log(m_db, "INSERT INTO optouts(at_ms, number, change, message, device) VALUES (?, ?, ?, ?, ?)");
        log.Bind(1, MsOf(at)).Bind(2, message.sender).Bind(3, int(change)).Bind(4, message.id).Bind(5, message.device);
        ok = log && log.Step() == SQLITE_DONE;
    }
    if (!ok) {
        if (error)
            *error = LastError();
        Exec("ROLLBACK", nullptr);
        return false;
    }
    if (!Exec("COMMIT", error)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

std::vector<OptOutRecord> CInboxStore::OptOutLog(QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<OptOutRecord> log;
    Statement s(m_db, "SELECT at_ms, number, change, message, device FROM optouts ORDER BY id");
    if (!s) {
        if (error)
            *error = LastError();
        return log;
    }
    while (s.Step() == SQLITE_ROW)
        log.push_back({QDateTime::fromMSecsSinceEpoch(s.Int(0)), s.Text(1), OptOutChange(s.Int(2)), s.Int(3), s.Text(4)});
    return log;
}

qint64 CInboxStore::Count(QString *error)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT count(*) FROM messages");
    if (!s || s.Step() != SQLITE_ROW) {
        if (error)
            *error = LastError();
        return 0;
    }
    return s.Int(0);
}

std::vector<qint64> CInboxStore::MessageIds(const QString &search, QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<qint64> ids;
    // A search of only whitespace lists every message.
    const bool all = search.trimmed().isEmpty();
    // LIKE ignores the case of ASCII letters; '\' escapes the pattern's own characters.
    Statement s(m_db, all ? "SELECT id FROM messages ORDER BY id DESC"
                          : "SELECT id FROM messages WHERE sender LIKE ?1 ESCAPE '\\' OR device LIKE ?1 ESCAPE '\\' "
                            "OR text LIKE ?1 ESCAPE '\\' ORDER BY id DESC");
    if (!s) {
        if (error)
            *error = LastError();
        return ids;
    }
    if (!all) {
        QString pattern = search.trimmed();
        // The backslash is doubled first, so the escapes then added for % and _ are not escaped
        // again. For example, 50%_off becomes %50\%\_off%, matched anywhere in the sender, device
        // or text.
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        // ?1 appears three times in the query and is bound once.
        s.Bind(1, QLatin1Char('%') + pattern + QLatin1Char('%'));
    }
    while (s.Step() == SQLITE_ROW)
        ids.push_back(s.Int(0));
    return ids;
}

std::vector<InboxMessage> CInboxStore::Load(const std::vector<qint64> &ids, QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<InboxMessage> messages;
    messages.reserve(ids.size());
    Statement s(m_db, (QByteArray(kMessageColumns) + " WHERE id = ?").constData());
    if (!s) {
        if (error)
            *error = LastError();
        return messages;
    }
    // Reset between ids reuses one prepared statement; an id with no row is skipped, and the
    // others keep the given order.
    for (const qint64 id : ids) {
        s.Reset();
        s.Bind(1, id);
        if (s.Step() == SQLITE_ROW)
            messages.push_back(MessageOf(s));
    }
    return messages;
}

InboxSettings CInboxStore::ReadSettings(QString *error)
{
    std::lock_guard lock(m_mutex);
    // Starts from Defaults, so keys that are absent, unknown or unparsable leave the default value
    // in place.
    InboxSettings settings = InboxSettings::Defaults();
    Statement s(m_db, "SELECT key, value FROM settings");
    if (!s) {
        if (error)
            *error = LastError();
        return settings;
    }
    while (s.Step() == SQLITE_ROW) {
        const QString key = s.Text(0);
        const QString value = s.Text(1);
        bool ok = false;
        // Opt-out words are stored one per line, matching the join in WriteSettings; empty lines
        // are dropped.
        if (key == QLatin1String("optout_words"))
            settings.optOutWords = value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("country_code"))
            settings.countryCode = value;
        else if (key == QLatin1String("national_prefix"))
            settings.nationalPrefix = value;
        else if (key == QLatin1String("incomplete_after_minutes")) {
            // A negative or non-numeric value is ignored; zero is accepted here, but
            // sweep_every_minutes must be positive.
            const int minutes = value.toInt(&ok);
            if (ok && minutes >= 0)
                settings.incompleteAfterMinutes = minutes;
        } else if (key == QLatin1String("sweep_every_minutes")) {
            const int minutes = value.toInt(&ok);
            if (ok && minutes > 0)
                settings.sweepEveryMinutes = minutes;
        }
    }
    return settings;
}

bool CInboxStore::WriteSettings(const InboxSettings &settings, QString *error)
{
    std::lock_guard lock(m_mutex);
    // All five keys are written every time, so the stored rows always reflect one whole settings
    // object.
    const std::map<QString, QString> values{
        {QStringLiteral("optout_words"), settings.optOutWords.join(QLatin1Char('\n'))},
        {QStringLiteral("country_code"), settings.countryCode},
        {QStringLiteral("national_prefix"), settings.nationalPrefix},
        {QStringLiteral("incomplete_after_minutes"), QString::number(settings.incompleteAfterMinutes)},
        {QStringLiteral("sweep_every_minutes"), QString::number(settings.sweepEveryMinutes)},
    };
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    Statement s(m_db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)");
    bool ok = bool(s);
    for (auto it = values.begin(); ok && it != values.end(); ++it) {
        s.Reset();
        s.Bind(1, it->first).Bind(2, it->second);
        ok = s.Step() == SQLITE_DONE;
    }
    // When a statement failed, its SQLite error is reported; a failed COMMIT keeps the error Exec
    // wrote.
    if (!ok || !Exec("COMMIT", error)) {
        if (!ok && error)
            *error = LastError();
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

QString SentAtText(const QDateTime &sentAt)
{
    if (!sentAt.isValid())
        return {};
    // offsetFromUtc is in seconds: -12600 gives 210 minutes, printed as -03:30, and 3600 is
    // printed as +01:00.
    const int offset = sentAt.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return sentAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString CompletenessText(const InboxMessage &message, MessageCompleteness completeness)
{
    // Complete gives an empty string, as do values outside the enum.
    switch (completeness) {
    case MessageCompleteness::Complete:
        return {};
    case MessageCompleteness::Waiting:
        return QStringLiteral("Waiting for parts (%1 of %2)").arg(message.partsHere).arg(message.partsTotal);
    case MessageCompleteness::Incomplete:
        return QStringLiteral("Incomplete (%1 of %2 parts)").arg(message.partsHere).arg(message.partsTotal);
    }
    return {};
}

QString OptOutChangeText(OptOutChange change)
{
    switch (change) {
    case OptOutChange::None:
        return {};
    case OptOutChange::OptedOut:
        return QStringLiteral("Opted out");
    case OptOutChange::OptedIn:
        return QStringLiteral("Opted in");
    }
    return {};
}

} // namespace velmo::records
