/*
 * Keeps send jobs in one SQLite file: a jobs table of headers, a job_rows table with one row per
 * recipient and, from schema version 2, a report_parts table with one entry per sent part that
 * still awaits a delivery report. Open creates the file owner-only, sets up the connection,
 * registers the velmo_recipient_key SQL function, builds and migrates the schema, then opens a
 * side ".lock" file; one byte at offset equal to a job id, locked with an OFD lock, is that job's
 * claim across processes. Public methods take m_mutex and run their writes in BEGIN IMMEDIATE
 * transactions; the private helpers rely on the caller holding both. Apply records hand-overs and
 * settlements, and AwaitReports turns a settled send's references into report_parts entries.
 * ApplyReports matches a batch of modem status reports to those entries and SettleReachedRows
 * recomputes the delivery outcome of each row they reached.
 */
#include "sending/SqliteJobStore.h"

#include "platform/SystemError.h"
#include "sending/DeliveryReports.h"

#include <QFile>
#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <unordered_map>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::sending {
namespace {

// Each step takes the schema from version i + 1 to i + 2 (version 1 is kSchema),
// in one transaction.
const char *const kMigrations[] = {
    // Delivery reports: each part of a sent row that awaits one, found by the
    // device, reference and recipient key of a report, newest last. The
    // index leaves the state out, so a report written to a part changes the
    // part alone.
    R"(
ALTER TABLE job_rows ADD COLUMN delivery INTEGER NOT NULL DEFAULT 0;
CREATE TABLE report_parts(
  seq INTEGER PRIMARY KEY,
  job INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  part INTEGER NOT NULL,
  total INTEGER NOT NULL,
  device INTEGER NOT NULL,
  ref INTEGER NOT NULL,
  recipient_key INTEGER NOT NULL,
  number TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT -1,
  reported_ms INTEGER NOT NULL DEFAULT 0);
CREATE INDEX report_parts_match ON report_parts(device, ref, recipient_key, seq);
CREATE INDEX report_parts_row ON report_parts(job, idx);
)",
};
// Version 1 is kSchema and each migration adds one, so with one migration the current version is
// 2. Entries may only be appended: Migrate runs entry i on a store at version i + 1.
constexpr int kSchemaVersion = 1 + int(std::size(kMigrations));

// The version-1 tables, created only if absent, so running this on every open is harmless. Later
// columns belong in kMigrations: if added here, a fresh store would then fail the ALTER TABLE that
// adds them again. jobs.devices holds device names joined by newlines; options and message hold
// compact JSON.
const char *const kSchema = R"(
CREATE TABLE IF NOT EXISTS store_version(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_ms INTEGER NOT NULL,
  origin TEXT NOT NULL,
  options TEXT NOT NULL,
  devices TEXT NOT NULL,
  message TEXT NOT NULL,
  pass INTEGER NOT NULL DEFAULT 0,
  state INTEGER NOT NULL,
  row_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS job_rows(
  job INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  number TEXT NOT NULL,
  message TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  device INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT '',
  parts INTEGER NOT NULL DEFAULT 0,
  refs TEXT NOT NULL DEFAULT '',
  handed_over_ms INTEGER NOT NULL DEFAULT 0,
  settled_ms INTEGER NOT NULL DEFAULT 0,
  recorded INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(job, idx)) WITHOUT ROWID;
)";

// Slots in m_statements for statements cached by Prepared; kCount is the number of slots.
enum Statement { kHandOver, kSettle, kRecorded, kReset, kJobUpdate, kPartsDrop, kPartAdd, kRowAwaits, kMatch,
                 kPartReport, kRowParts, kRowDelivery, kCount };

void BindText(sqlite3_stmt *statement, int index, const QString &text)
{
    // The length is in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the text, so
    // a temporary QString such as a JsonText result may die right after binding.
    sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

QString ColumnText(sqlite3_stmt *statement, int column)
{
    // The byte count is read after the UTF-16 text, so it describes that conversion; it is halved
    // to get UTF-16 units. A NULL column gives a null QString.
    const void *text = sqlite3_column_text16(statement, column);
    const int bytes = sqlite3_column_bytes16(statement, column);
    return text ? QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2) : QString();
}

QString JsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject JsonOf(const QString &text)
{
    // Text that does not parse, or that holds something other than an object, yields an empty
    // object.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The store's own SQL function velmo_recipient_key(number): RecipientKey.
void RecipientKeyFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const void *text = sqlite3_value_text16(values[0]);
    const int bytes = sqlite3_value_bytes16(values[0]);
    // A NULL argument reaches RecipientKey as an empty string.
    const QString number = text ? QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2) : QString();
    sqlite3_result_int64(context, RecipientKey(number));
}

// Owns one prepared statement for a single call and finalizes it on scope exit; finalizing a null
// statement is a no-op in SQLite, so a failed prepare needs no special case.
struct Statement_ {
    sqlite3_stmt *s = nullptr;
    ~Statement_() { sqlite3_finalize(s); }
};

// Reads the columns in the order kHeaderColumns selects them; the two must change together. An
// empty devices column gives an empty list, and state is cast without a range check.
JobHeader HeaderOf(sqlite3_stmt *s)
{
    JobHeader header;
    header.id = sqlite3_column_int64(s, 0);
    header.created = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, 1));
    header.origin = ColumnText(s, 2);
    header.options = JsonOf(ColumnText(s, 3));
    header.devices = ColumnText(s, 4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    header.message = JsonOf(ColumnText(s, 5));
    header.pass = sqlite3_column_int(s, 6);
    header.state = JobState(sqlite3_column_int(s, 7));
    header.rowCount = sqlite3_column_int(s, 8);
    return header;
}

const char *const kHeaderColumns = "SELECT id, created_ms, origin, options, devices, message, pass, state, row_count FROM jobs";

} // namespace

std::unique_ptr<CSqliteJobStore> CSqliteJobStore::Open(const QString &path, QString *error, Durability durability)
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
    // Any early return from here destroys the store, and its destructor closes whatever was opened
    // so far.
    std::unique_ptr<CSqliteJobStore> store(new CSqliteJobStore);
    store->m_path = path;
    // With NOMUTEX SQLite does not serialize use of the connection, so every method that touches
    // m_db after Open must hold m_mutex.
    if (sqlite3_open_v2(name.constData(), &store->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(path, store->LastError());
        return nullptr;
    }
    // Another process's write transaction is waited on for up to 10000 ms before a statement fails
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(store->m_db, 10000);
    // Matching a batch of delivery reports reads parts and rows all over a
    // large store: pages read through a mapping, not copied one by one into
    // a small cache. Only what is touched takes memory.
    store->Exec("PRAGMA mmap_size=1073741824", nullptr);
    store->Exec("PRAGMA cache_size=-16384", nullptr);
    // Registered before the schema and any statement that calls velmo_recipient_key; DETERMINISTIC
    // lets SQLite reuse its result for the same argument.
    sqlite3_create_function(store->m_db, "velmo_recipient_key", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                            RecipientKeyFunction, nullptr, nullptr);
    QString why;
    if (!store->Exec("PRAGMA journal_mode=WAL", &why) || !store->Exec(durability == Durability::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", &why)
        || !store->Exec("PRAGMA foreign_keys=ON", &why) || !store->Exec(kSchema, &why)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a job store: %2").arg(path, why);
        return nullptr;
    }
    if (!store->Migrate(&why)) {
        if (error)
            *error = QStringLiteral("\"%1\" %2").arg(path, why);
        return nullptr;
    }
    // The lock file is opened last, so any store Open returns has a valid m_lockFd for Claim and
    // HeldElsewhere.
    const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
    store->m_lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (store->m_lockFd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2")
                         .arg(QFile::decodeName(lockName), platform::SystemErrorText(errno));
        return nullptr;
    }
    return store;
}

bool CSqliteJobStore::Migrate(QString *error)
{
    // The write lock is taken before the version is read, so two processes opening the same store
    // cannot both run a migration.
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    int version = 0;
    {
        Statement_ s;
        sqlite3_prepare_v2(m_db, "SELECT version FROM store_version", -1, &s.s, nullptr);
        // A missing row, or a failed prepare, leaves version at 0, which counts as a fresh store.
        if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
            version = sqlite3_column_int(s.s, 0);
    }
    bool ok = true;
    QString why;
    if (version > kSchemaVersion) {
        why = QStringLiteral("was written by a newer version of the program.");
        ok = false;
    } else if (version == 0) {
        // A fresh store already has the version-1 tables from kSchema, so it is marked 1 and then
        // migrated like any older store.
        ok = Exec("INSERT INTO store_version(version) VALUES (1)", &why);
        version = 1;
    }
    // Example: a store at version 1 with one migration runs kMigrations[0], version becomes 2 and
    // the loop stops. A store at kSchemaVersion runs nothing.
    for (; ok && version < kSchemaVersion; ++version)
        ok = Exec(kMigrations[version - 1], &why);
    if (ok) {
        const QByteArray set = "UPDATE store_version SET version = " + QByteArray::number(kSchemaVersion);
        ok = Exec(set.constData(), &why);
    }
    // Any failure rolls back the version row and every migration together, so the store stays at
    // its old version.
    if (!ok || !Exec("COMMIT", &why)) {
        Exec("ROLLBACK", nullptr);
        if (error)
            *error = QStringLiteral("cannot be brought up to date: %1").arg(why);
        return false;
    }
    return true;
}

CSqliteJobStore::~CSqliteJobStore()
{
    // Cached statements are finalized before the connection is closed, because sqlite3_close
    // refuses to close a connection with unfinalized statements.
    for (sqlite3_stmt *statement : m_statements)
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close(m_db);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString CSqliteJobStore::LastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

bool CSqliteJobStore::Exec(const char *sql, QString *error)
{
    char *message = nullptr;
    // sqlite3_exec runs every statement in the text in turn, which is what kSchema and the
    // migrations need.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : LastError();
    sqlite3_free(message);
    return false;
}

// Each slot is prepared once and the sql of later calls is ignored, so every caller of one slot
// must pass identical text. Reset and cleared bindings make each use start fresh, with unbound
// parameters NULL. A failed prepare returns null, and the next call tries again.
sqlite3_stmt *CSqliteJobStore::Prepared(int which, const char *sql)
{
    if (!m_statements[which])
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statements[which], nullptr);
    sqlite3_stmt *statement = m_statements[which];
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    return statement;
}

// Inserts the header and one job_rows entry per recipient, indexed 0 to rows.size() - 1, in one
// transaction, and returns the id of the new job. The row_count column always equals rows.size().
std::optional<qint64> CSqliteJobStore::CreateJob(const JobHeader &header, const QList<messages::RecipientRow> &rows,
                                                 QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!Exec("BEGIN IMMEDIATE", error))
        return std::nullopt;
    bool ok = false;
    qint64 id = 0;
    {
        Statement_ job;
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO jobs(created_ms, origin, options, devices, message, pass, state, row_count) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &job.s, nullptr);
        if (job.s) {
            sqlite3_bind_int64(job.s, 1, header.created.toMSecsSinceEpoch());
            BindText(job.s, 2, header.origin);
            BindText(job.s, 3, JsonText(header.options));
            BindText(job.s, 4, header.devices.join(QLatin1Char('\n')));
            BindText(job.s, 5, JsonText(header.message));
            sqlite3_bind_int(job.s, 6, header.pass);
            sqlite3_bind_int(job.s, 7, int(header.state));
            sqlite3_bind_int(job.s, 8, int(rows.size()));
            ok = sqlite3_step(job.s) == SQLITE_DONE;
            // The AUTOINCREMENT id of the job just inserted; the row inserts use it as their job
            // column.
            id = sqlite3_last_insert_rowid(m_db);
        }
        // The row statement is prepared afresh for each call rather than cached in m_statements.
        Statement_ row;
        if (ok)
            ok = sqlite3_prepare_v2(m_db, "INSERT INTO job_rows(job, idx, number, message) VALUES (?, ?, ?, ?)", -1,
                                    &row.s, nullptr)
                 == SQLITE_OK;
        // One message shared by many rows is converted once.
        QString lastMessage;
        QByteArray lastMessageUtf8;
        for (int i = 0; ok && i < rows.size(); ++i) {
            sqlite3_reset(row.s);
            sqlite3_bind_int64(row.s, 1, id);
            sqlite3_bind_int(row.s, 2, i);
            const QByteArray number = rows[i].Number.toUtf8();
            // SQLITE_STATIC does not copy, so the buffer must live until the step is done; number
            // lives to the end of the iteration and lastMessageUtf8 until the next conversion.
            sqlite3_bind_text(row.s, 3, number.constData(), int(number.size()), SQLITE_STATIC);
            // isSharedWith tests implicit sharing, not equality: the same text held in separate
            // copies is converted again, which costs time but changes nothing stored.
            if (i == 0 || !rows[i].Message.isSharedWith(lastMessage)) {
                lastMessage = rows[i].Message;
                lastMessageUtf8 = lastMessage.toUtf8();
            }
            sqlite3_bind_text(row.s, 4, lastMessageUtf8.constData(), int(lastMessageUtf8.size()), SQLITE_STATIC);
            ok = sqlite3_step(row.s) == SQLITE_DONE;
        }
    }
    // Any failed prepare or step lands here; the message is the connection's last error.
    if (!ok) {
        if (error)
            *error = LastError();
        Exec("ROLLBACK", nullptr);
        return std::nullopt;
    }
    if (!Exec("COMMIT", error)) {
        Exec("ROLLBACK", nullptr);
        return std::nullopt;
    }
    return id;
}

// Applies every change in order and then the optional job pass and state, all in one transaction:
// if any step fails, none of it is kept.
bool CSqliteJobStore::Apply(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
                            std::optional<JobState> state, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    bool ok = true;
    for (const RowChange &change : changes) {
        sqlite3_stmt *s = nullptr;
        switch (change.kind) {
        case RowChange::Kind::HandOver:
            s = Prepared(kHandOver, "UPDATE job_rows SET state = ?1, device = ?2, attempts = attempts + 1, "
                                    "handed_over_ms = ?3 WHERE job = ?4 AND idx = ?5");
            if (!s)
                break;
            // A failed Prepared leaves s null; the break reaches the check after the switch, which
            // fails the whole call.
            sqlite3_bind_int(s, 1, int(change.state));
            sqlite3_bind_int(s, 2, change.device);
            sqlite3_bind_int64(s, 3, change.atMs);
            sqlite3_bind_int64(s, 4, job);
            sqlite3_bind_int(s, 5, change.index);
            break;
        case RowChange::Kind::Settle:
            s = Prepared(kSettle, "UPDATE job_rows SET state = ?1, last_error = ?2, parts = ?3, settled_ms = ?4, "
                                  "recorded = MAX(recorded, ?5), refs = ?8 WHERE job = ?6 AND idx = ?7");
            if (!s)
                break;
            sqlite3_bind_int(s, 1, int(change.state));
            BindText(s, 2, change.error);
            sqlite3_bind_int(s, 3, change.parts);
            sqlite3_bind_int64(s, 4, change.atMs);
            sqlite3_bind_int(s, 5, change.recorded ? 1 : 0);
            sqlite3_bind_int64(s, 6, job);
            sqlite3_bind_int(s, 7, change.index);
            BindText(s, 8, change.references);
            // AwaitReports runs inside this transaction after the row's state is written, so a
            // failure in either rolls back the settle too.
            if (sqlite3_step(s) != SQLITE_DONE || !AwaitReports(job, change)) {
                ok = false;
                break;
            }
            // Skips the common step below, because this statement has already been stepped.
            continue;
        case RowChange::Kind::Recorded:
            s = Prepared(kRecorded, "UPDATE job_rows SET recorded = 1 WHERE job = ?1 AND idx = ?2");
            if (!s)
                break;
            sqlite3_bind_int64(s, 1, job);
            sqlite3_bind_int(s, 2, change.index);
            break;
        case RowChange::Kind::Reset:
            s = Prepared(kReset, "UPDATE job_rows SET state = ?1 WHERE job = ?2 AND idx = ?3");
            if (!s)
                break;
            sqlite3_bind_int(s, 1, int(change.state));
            sqlite3_bind_int64(s, 2, job);
            sqlite3_bind_int(s, 3, change.index);
            break;
        }
        // Zero rows updated still counts as SQLITE_DONE, so a change naming an index that does not
        // exist passes silently.
        if (!s || sqlite3_step(s) != SQLITE_DONE) {
            ok = false;
            break;
        }
    }
    if (ok && (pass || state)) {
        // Prepared clears bindings, so a parameter left unbound is NULL and COALESCE keeps the
        // column's current value.
        sqlite3_stmt *s = Prepared(kJobUpdate, "UPDATE jobs SET pass = COALESCE(?1, pass), state = COALESCE(?2, state) "
                                               "WHERE id = ?3");
        if (s) {
            if (pass)
                sqlite3_bind_int(s, 1, *pass);
            if (state)
                sqlite3_bind_int(s, 2, int(*state));
            sqlite3_bind_int64(s, 3, job);
        }
        ok = s && sqlite3_step(s) == SQLITE_DONE;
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

// Lists every job by ascending id, whether another process, or this store, has claimed it, and how
// many rows it has in each state.
std::vector<JobListing> CSqliteJobStore::ListJobs(QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<JobListing> jobs;
    Statement_ headers;
    if (sqlite3_prepare_v2(m_db, (QByteArray(kHeaderColumns) + " ORDER BY id").constData(), -1, &headers.s, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = LastError();
        return jobs;
    }
    while (sqlite3_step(headers.s) == SQLITE_ROW) {
        JobListing listing;
        listing.header = HeaderOf(headers.s);
        // HeldElsewhere reads m_claimed, which is guarded by the m_mutex held here.
        listing.runningElsewhere = HeldElsewhere(listing.header.id);
        jobs.push_back(listing);
    }
    Statement_ counts;
    // Counts for states outside 0 to kJobRowStateCount - 1 are dropped; each group is matched to
    // its job by a linear search of the listing.
    sqlite3_prepare_v2(m_db, "SELECT job, state, COUNT(*) FROM job_rows GROUP BY job, state", -1, &counts.s, nullptr);
    while (counts.s && sqlite3_step(counts.s) == SQLITE_ROW) {
        const qint64 job = sqlite3_column_int64(counts.s, 0);
        const int state = sqlite3_column_int(counts.s, 1);
        for (JobListing &listing : jobs)
            if (listing.header.id == job && state >= 0 && state < kJobRowStateCount)
                listing.counts.counts[state] = sqlite3_column_int(counts.s, 2);
    }
    return jobs;
}

std::optional<JobHeader> CSqliteJobStore::LoadJob(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    Statement_ s;
    sqlite3_prepare_v2(m_db, (QByteArray(kHeaderColumns) + " WHERE id = ?").constData(), -1, &s.s, nullptr);
    if (!s.s) {
        if (error)
            *error = LastError();
        return std::nullopt;
    }
    sqlite3_bind_int64(s.s, 1, job);
    // Zero rows, and any failed step, are both reported as a missing job.
    if (sqlite3_step(s.s) != SQLITE_ROW) {
        if (error)
            *error = QStringLiteral("There is no job %1.").arg(job);
        return std::nullopt;
    }
    return HeaderOf(s.s);
}

std::vector<JobRowRecord> CSqliteJobStore::LoadRows(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<JobRowRecord> rows;
    Statement_ s;
    sqlite3_prepare_v2(m_db,
                       "SELECT idx, number, message, state, device, attempts, last_error, parts, refs, handed_over_ms, "
                       "settled_ms, recorded, delivery FROM job_rows WHERE job = ? ORDER BY idx",
                       -1, &s.s, nullptr);
    if (!s.s) {
        if (error)
            *error = LastError();
        return rows;
    }
    sqlite3_bind_int64(s.s, 1, job);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(s.s)) == SQLITE_ROW) {
        JobRowRecord row;
        row.index = sqlite3_column_int(s.s, 0);
        row.number = ColumnText(s.s, 1);
        row.message = ColumnText(s.s, 2);
        const int state = sqlite3_column_int(s.s, 3);
        // An out-of-range state becomes Unknown, and an out-of-range delivery becomes Awaiting,
        // rather than failing the load.
        row.state = state >= 0 && state < kJobRowStateCount ? JobRowState(state) : JobRowState::Unknown;
        row.device = sqlite3_column_int(s.s, 4);
        row.attempts = sqlite3_column_int(s.s, 5);
        row.lastError = ColumnText(s.s, 6);
        row.parts = sqlite3_column_int(s.s, 7);
        row.references = ColumnText(s.s, 8);
        row.handedOverMs = sqlite3_column_int64(s.s, 9);
        row.settledMs = sqlite3_column_int64(s.s, 10);
        row.recorded = sqlite3_column_int(s.s, 11) != 0;
        const int delivery = sqlite3_column_int(s.s, 12);
        row.delivery = delivery >= 0 && delivery < kDeliveryOutcomeCount ? DeliveryOutcome(delivery)
                                                                        : DeliveryOutcome::Awaiting;
        rows.push_back(std::move(row));
    }
    // On a failed step the rows read so far are still returned, with the error set.
    if (result != SQLITE_DONE && error)
        *error = LastError();
    return rows;
}

// True when this store holds the claim itself, or when another open file description holds a write
// lock on the job's byte. The own-claim check comes first, because OFD locks of the same
// description never conflict, so F_OFD_GETLK cannot see them. A failed fcntl gives false. Callers
// must hold m_mutex.
bool CSqliteJobStore::HeldElsewhere(qint64 job) const
{
    if (m_claimed.count(job))
        return true;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = off_t(job);
    probe.l_len = 1;
    // F_OFD_GETLK rewrites l_type to F_UNLCK when nothing would block the probe.
    return ::fcntl(m_lockFd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Takes a non-blocking OFD write lock on byte job of the lock file. The lock belongs to m_lockFd's
// open file description, so it ends when that descriptor closes, including at process exit.
// m_claimed is checked first because relocking through the same description would succeed.
bool CSqliteJobStore::Claim(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    struct flock claim {};
    claim.l_type = F_WRLCK;
    claim.l_whence = SEEK_SET;
    claim.l_start = off_t(job);
    claim.l_len = 1;
    if (m_claimed.count(job) || ::fcntl(m_lockFd, F_OFD_SETLK, &claim) != 0) {
        if (error)
            *error = QStringLiteral("Job %1 is being sent by another process.").arg(job);
        return false;
    }
    m_claimed.insert(job);
    return true;
}

void CSqliteJobStore::Release(qint64 job)
{
    std::lock_guard lock(m_mutex);
    // Only a claim held by this store is unlocked; the fcntl result is not checked.
    if (!m_claimed.erase(job))
        return;
    struct flock release {};
    release.l_type = F_UNLCK;
    release.l_whence = SEEK_SET;
    release.l_start = off_t(job);
    release.l_len = 1;
    ::fcntl(m_lockFd, F_OFD_SETLK, &release);
}

bool CSqliteJobStore::DeleteJob(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    // A claim held by this store blocks the delete as well.
    if (HeldElsewhere(job)) {
        if (error)
            *error = QStringLiteral("Job %1 is being sent by a process.").arg(job);
        return false;
    }
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    bool ok = true;
    // Children go first, then the job. Once ok is false the remaining statements are neither
    // prepared nor run.
    for (const char *sql : {"DELETE FROM report_parts WHERE job = ?", "DELETE FROM job_rows WHERE job = ?", "DELETE FROM jobs WHERE id = ?"}) {
        Statement_ s;
        ok = ok && sqlite3_prepare_v2(m_db, sql, -1, &s.s, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(s.s, 1, job);
            ok = sqlite3_step(s.s) == SQLITE_DONE;
        }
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

// Called only from Apply's Settle case, inside its transaction and under its lock. A change that
// does not await reports leaves report_parts untouched.
bool CSqliteJobStore::AwaitReports(qint64 job, const RowChange &change)
{
    if (!change.awaitReports)
        return true;
    // A row sent again (after an unknown verdict) awaits the reports of its last sending only.
    sqlite3_stmt *drop = Prepared(kPartsDrop, "DELETE FROM report_parts WHERE job = ?1 AND idx = ?2");
    if (!drop)
        return false;
    sqlite3_bind_int64(drop, 1, job);
    sqlite3_bind_int(drop, 2, change.index);
    if (sqlite3_step(drop) != SQLITE_DONE)
        return false;
    // A row settled in any state other than Sent keeps no parts, so no later report can reach it.
    if (change.state != JobRowState::Sent)
        return true;
    const QStringList references = change.references.split(QLatin1Char(','), Qt::SkipEmptyParts);
    sqlite3_stmt *add = Prepared(kPartAdd, "INSERT INTO report_parts(job, idx, part, total, device, ref, "
                                           "recipient_key, number) SELECT ?1, ?2, ?3, ?4, device, ?5, velmo_recipient_key(number), number "
                                           "FROM job_rows WHERE job = ?1 AND idx = ?2");
    // Part numbers are positions in the reference list, so a skipped non-numeric entry leaves a
    // gap. Example: references "12, x, 13" with parts 2 give parts 0 and 2 with refs 12 and 13,
    // both with total 3.
    for (int part = 0; part < references.size(); ++part) {
        bool isNumber = false;
        const int reference = references[part].trimmed().toInt(&isNumber);
        if (!add || !isNumber)
            continue;
        sqlite3_reset(add);
        sqlite3_bind_int64(add, 1, job);
        sqlite3_bind_int(add, 2, change.index);
        sqlite3_bind_int(add, 3, part);
        sqlite3_bind_int(add, 4, std::max(change.parts, int(references.size())));
        // Only the low 8 bits are kept, the same masking used when matching: 300 is stored as 44.
        sqlite3_bind_int(add, 5, reference & 0xFF);
        if (sqlite3_step(add) != SQLITE_DONE)
            return false;
    }
    // Marks the row as awaiting reports once its parts are written.
    sqlite3_stmt *awaits = Prepared(kRowAwaits, "UPDATE job_rows SET delivery = ?1 WHERE job = ?2 AND idx = ?3");
    if (!awaits)
        return false;
    sqlite3_bind_int(awaits, 1, int(DeliveryOutcome::Awaiting));
    sqlite3_bind_int64(awaits, 2, job);
    sqlite3_bind_int(awaits, 3, change.index);
    return sqlite3_step(awaits) == SQLITE_DONE;
}

namespace {

PartDelivery PartOf(const modem::StatusReport &report)
{
    // Failed, and any value the switch does not list, map to Failed.
    switch (report.State()) {
    case modem::DeliveryState::Delivered: return PartDelivery::Delivered;
    case modem::DeliveryState::Pending: return PartDelivery::Pending;
    case modem::DeliveryState::Failed: break;
    }
    return PartDelivery::Failed;
}

qint64 ReportedAt(const modem::StatusReport &report)
{
    // The discharge time from the report when it has one, otherwise the time of writing.
    return report.dischargedAt.isValid() ? report.dischargedAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

bool CSqliteJobStore::WritePart(qint64 seq, PartDelivery part, const modem::StatusReport &report)
{
    // Writes one report's outcome onto one part; the match queries take only parts whose state is
    // below 2.
    sqlite3_stmt *set = Prepared(kPartReport, "UPDATE report_parts SET state = ?1, status = ?2, reported_ms = ?3 "
                                              "WHERE seq = ?4");
    if (!set)
        return false;
    sqlite3_bind_int(set, 1, int(part));
    sqlite3_bind_int(set, 2, report.status);
    sqlite3_bind_int64(set, 3, ReportedAt(report));
    sqlite3_bind_int64(set, 4, seq);
    return sqlite3_step(set) == SQLITE_DONE;
}

// Matches each report with one look-up on the report_parts_match index, newest part first.
// RecipientKey only narrows the candidates; SameRecipient on the stored number confirms them, and
// the first confirmed part is taken. Each match is written at once, so a later report in the batch
// finds that part only while its new state is still below 2.
bool CSqliteJobStore::MatchBySeeking(unsigned port, const std::vector<modem::StatusReport> &reports,
                                     ReportsApplied &applied, std::vector<ReachedRow> &reached)
{
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const modem::StatusReport &report = reports[i];
        // A negative reference cannot match any part and is passed over.
        if (report.reference < 0)
            continue;
        sqlite3_stmt *match = Prepared(kMatch, "SELECT seq, job, idx, number, total FROM report_parts "
                                               "WHERE device = ?1 AND ref = ?2 AND recipient_key = ?3 AND state < 2 "
                                               "ORDER BY seq DESC");
        if (!match)
            return false;
        sqlite3_bind_int(match, 1, int(port));
        sqlite3_bind_int(match, 2, report.reference & 0xFF);
        sqlite3_bind_int64(match, 3, RecipientKey(report.recipient));
        qint64 seq = -1;
        ReachedRow row;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(match)) == SQLITE_ROW) {
            if (SameRecipient(ColumnText(match, 3), report.recipient)) {
                seq = sqlite3_column_int64(match, 0);
                row = {sqlite3_column_int64(match, 1), sqlite3_column_int(match, 2), sqlite3_column_int(match, 4),
                       PartOf(report), i};
                break;
            }
        }
        // SQLITE_ROW here means the loop broke on a match; anything other than that or SQLITE_DONE
        // is an error.
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            return false;
        // Reset before writing, so the next report starts the query from the top.
        sqlite3_reset(match);
        if (seq < 0)
            continue;
        if (!WritePart(seq, row.part, report))
            return false;
        reached.push_back(row);
        applied.matchedEach[i] = true;
        ++applied.matched;
    }
    return true;
}

bool CSqliteJobStore::MatchByScanning(unsigned port, const std::vector<modem::StatusReport> &reports,
                                      ReportsApplied &applied, std::vector<ReachedRow> &reached)
{
    // Every unreported part of the device, read in one pass of the table,
    // then matched in memory: a large batch costs one write per report
    // instead of a look-up and a write.
    struct Part {
        qint64 seq;
        qint64 job;
        int index;
        int total;
        PartDelivery state;
        QString number;
    };
    std::vector<Part> parts;
    std::vector<std::pair<qint64, std::size_t>> byKey; // (ref and recipient key, part), sorted; oldest first within a key
    // Packs the masked reference above bit 40 and XORs in the recipient key. Example: reference
    // 261 masks to 5, giving (5 << 40) ^ key. Stored refs are masked the same way, so report and
    // part keys agree.
    const auto keyOf = [](int reference, qint64 recipientKey) { return (qint64(reference & 0xFF) << 40) ^ recipientKey; };
    {
        Statement_ scan;
        // NOT INDEXED makes SQLite read the table straight through instead of going through an
        // index.
        sqlite3_prepare_v2(m_db,
                           "SELECT seq, ref, recipient_key, job, idx, total, state, number FROM report_parts NOT INDEXED "
                           "WHERE device = ?1 AND state < 2 ORDER BY seq",
                           -1, &scan.s, nullptr);
        if (!scan.s)
            return false;
        sqlite3_bind_int(scan.s, 1, int(port));
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(scan.s)) == SQLITE_ROW) {
            byKey.emplace_back(keyOf(sqlite3_column_int(scan.s, 1), sqlite3_column_int64(scan.s, 2)), parts.size());
            parts.push_back({sqlite3_column_int64(scan.s, 0), sqlite3_column_int64(scan.s, 3),
                             sqlite3_column_int(scan.s, 4), sqlite3_column_int(scan.s, 5),
                             PartDelivery(std::clamp(sqlite3_column_int(scan.s, 6), 0, 3)), ColumnText(scan.s, 7)});
        }
        if (result != SQLITE_DONE)
            return false;
    }
    std::sort(byKey.begin(), byKey.end()); // read in order of seq: within a key, oldest first
    // The part each report goes to; the last report of a part is the one written.
    std::vector<std::size_t> lastReportOf(parts.size(), std::size_t(-1));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const modem::StatusReport &report = reports[i];
        if (report.reference < 0)
            continue;
        const qint64 key = keyOf(report.reference, RecipientKey(report.recipient));
        // Compares keys only, so the range holds every part with the report's key, in positions
        // sorted oldest first.
        const auto [first, last] = std::equal_range(byKey.begin(), byKey.end(), std::pair<qint64, std::size_t>(key, 0),
                                                    [](const auto &a, const auto &b) { return a.first < b.first; });
        // Walked backwards, so the newest part is tried first, the same order MatchBySeeking uses.
        // The updated in-memory state means a later report of the batch skips a part this one
        // settled.
        for (auto it = std::make_reverse_iterator(last); it != std::make_reverse_iterator(first); ++it) {
            const std::size_t at = it->second;
            Part &part = parts[at];
            if (part.state == PartDelivery::Delivered || part.state == PartDelivery::Failed
                || !SameRecipient(part.number, report.recipient))
                continue;
            part.state = PartOf(report);
            lastReportOf[at] = i;
            reached.push_back({part.job, part.index, part.total, part.state, i});
            applied.matchedEach[i] = true;
            ++applied.matched;
            break;
        }
    }
    // One write per part reached, with its final state and the status and time of the last report
    // that reached it.
    for (std::size_t p = 0; p < parts.size(); ++p)
        if (lastReportOf[p] != std::size_t(-1) && !WritePart(parts[p].seq, parts[p].state, reports[lastReportOf[p]]))
            return false;
    return true;
}

// Recomputes the delivery outcome of every row a report reached and records in applied.rows only
// those whose outcome changed.
bool CSqliteJobStore::SettleReachedRows(std::vector<ReachedRow> &reached, ReportsApplied &applied)
{
    // Each row once, in row order, with the last part state a report wrote.
    std::stable_sort(reached.begin(), reached.end(), [](const ReachedRow &a, const ReachedRow &b) {
        // The stable sort by report index puts a row's entries in report order, so the last of
        // them comes from its latest report.
        return std::tie(a.job, a.index, a.report) < std::tie(b.job, b.index, b.report);
    });
    for (std::size_t i = 0; i < reached.size(); ++i) {
        // Skips all but the last entry of each row.
        if (i + 1 < reached.size() && reached[i + 1].job == reached[i].job && reached[i + 1].index == reached[i].index)
            continue;
        const ReachedRow &row = reached[i];
        std::vector<PartDelivery> parts;
        if (row.total <= 1) {
            parts.push_back(row.part); // the common case: no second look-up
        } else {
            // These reads see the WritePart updates made earlier in the same transaction.
            sqlite3_stmt *rowParts = Prepared(kRowParts, "SELECT state FROM report_parts WHERE job = ?1 AND idx = ?2");
            if (!rowParts)
                return false;
            sqlite3_bind_int64(rowParts, 1, row.job);
            sqlite3_bind_int(rowParts, 2, row.index);
            int result = SQLITE_ROW;
            while ((result = sqlite3_step(rowParts)) == SQLITE_ROW)
                parts.push_back(PartDelivery(std::clamp(sqlite3_column_int(rowParts, 0), 0, 3)));
            if (result != SQLITE_DONE)
                return false;
        }
        const DeliveryOutcome delivery = RowDeliveryOf(parts, row.total);
        sqlite3_stmt *update = Prepared(kRowDelivery, "UPDATE job_rows SET delivery = ?1 WHERE job = ?2 AND idx = ?3 "
                                                      "AND delivery <> ?1");
        if (!update)
            return false;
        sqlite3_bind_int(update, 1, int(delivery));
        sqlite3_bind_int64(update, 2, row.job);
        sqlite3_bind_int(update, 3, row.index);
        if (sqlite3_step(update) != SQLITE_DONE)
            return false;
        if (sqlite3_changes(m_db) > 0)
            applied.rows.push_back({row.job, row.index, delivery});
    }
    return true;
}

// Applies a batch of status reports from one device in one transaction. A batch of kScanFrom or
// more reports is matched by one table scan, a smaller one by per-report look-ups. matchedEach has
// one flag per report, and out is written only when the transaction commits.
bool CSqliteJobStore::ApplyReports(unsigned port, const std::vector<modem::StatusReport> &reports,
                                   ReportsApplied *out, QString *error)
{
    std::lock_guard lock(m_mutex);
    ReportsApplied applied;
    applied.matchedEach.assign(reports.size(), false);
    if (!Exec("BEGIN IMMEDIATE", error))
        return false;
    std::vector<ReachedRow> reached;
    const bool ok = (reports.size() >= kScanFrom ? MatchByScanning(port, reports, applied, reached)
                                                 : MatchBySeeking(port, reports, applied, reached))
                    && SettleReachedRows(reached, applied);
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
    if (out)
        *out = std::move(applied);
    return true;
}

} // namespace velmo::sending
