#include "sending/PgJobStore.h"

#include <QJsonDocument>

#include <libpq-fe.h>

#include <cstdlib>

namespace velmo::sending {
namespace {

// The first key of every advisory lock this program takes ("VELM"); the
// second is the job's id (0: the schema's migration).
constexpr int kLockClass = 0x56454C4D;

// Each step takes the schema from version i to i + 1, in one transaction.
const char *const kMigrations[] = {
    R"(
CREATE TABLE velmo_jobs(
  id BIGSERIAL PRIMARY KEY,
  created_ms BIGINT NOT NULL,
  origin TEXT NOT NULL,
  options TEXT NOT NULL,
  devices TEXT NOT NULL,
  message TEXT NOT NULL,
  pass INTEGER NOT NULL DEFAULT 0,
  state SMALLINT NOT NULL,
  row_count INTEGER NOT NULL);
CREATE TABLE velmo_job_rows(
  job BIGINT NOT NULL REFERENCES velmo_jobs(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  number TEXT NOT NULL,
  message TEXT NOT NULL,
  state SMALLINT NOT NULL DEFAULT 0,
  device INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT '',
  parts INTEGER NOT NULL DEFAULT 0,
  refs TEXT NOT NULL DEFAULT '',
  handed_over_ms BIGINT NOT NULL DEFAULT 0,
  settled_ms BIGINT NOT NULL DEFAULT 0,
  recorded BOOLEAN NOT NULL DEFAULT FALSE,
  PRIMARY KEY(job, idx));
)",
};
constexpr int kSchemaVersion = int(std::size(kMigrations));

QByteArray Number(qint64 value)
{
    return QByteArray::number(value);
}

// A text parameter: never SQL's NULL, which only a null QByteArray stands for.
QByteArray Utf8(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("") : bytes;
}

QString JsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject JsonOf(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString Text(const PGresult *result, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(result, row, column));
}

qint64 Integer(const PGresult *result, int row, int column)
{
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

// One field of COPY's text format: its escapes for the characters it gives
// meaning to.
void AppendCopyField(QByteArray &out, const QByteArray &utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: out.append(c);
        }
    }
}

JobHeader HeaderOf(const PGresult *r, int row)
{
    JobHeader header;
    header.id = Integer(r, row, 0);
    header.created = QDateTime::fromMSecsSinceEpoch(Integer(r, row, 1));
    header.origin = Text(r, row, 2);
    header.options = JsonOf(PQgetvalue(r, row, 3));
    header.devices = Text(r, row, 4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    header.message = JsonOf(PQgetvalue(r, row, 5));
    header.pass = int(Integer(r, row, 6));
    header.state = JobState(Integer(r, row, 7));
    header.rowCount = int(Integer(r, row, 8));
    return header;
}

#define VELMO_HEADER_COLUMNS "SELECT id, created_ms, origin, options, devices, message, pass, state, row_count FROM velmo_jobs"

// Where the store points, for error texts: the parts that name a database,
// never a password.
QString DescribeTarget(const QByteArray &target, QByteArray *password)
{
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(target.constData(), &why);
    PQfreemem(why);
    // libpq's words about a string it cannot read may quote a piece of it,
    // which may be the password: neither is repeated.
    if (!options)
        return QString();
    QStringList parts;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const QByteArray keyword(o->keyword);
        if (keyword == "password")
            *password = o->val;
        else if (keyword == "service" || keyword == "host" || keyword == "hostaddr" || keyword == "port"
                 || keyword == "dbname" || keyword == "user")
            parts.append(QStringLiteral("%1=%2").arg(QString::fromUtf8(keyword), QString::fromUtf8(o->val)));
    }
    PQconninfoFree(options);
    return parts.isEmpty() ? QStringLiteral("the default database") : parts.join(QLatin1Char(' '));
}

QString WithoutPassword(QString text, const QByteArray &password)
{
    if (!password.isEmpty())
        text.replace(QString::fromUtf8(password), QStringLiteral("********"));
    return text.trimmed();
}

void IgnoreNotice(void *, const char *) {}

} // namespace

void CPgJobStore::ResultDeleter::operator()(pg_result *result) const
{
    PQclear(result);
}

int CPgJobStore::SchemaVersion()
{
    return kSchemaVersion;
}

std::unique_ptr<CPgJobStore> CPgJobStore::Open(const QString &target, QString *error)
{
    // A bare word is a service name; anything else a connection string or URI.
    QByteArray conninfo = target.trimmed().toUtf8();
    const bool isService = !conninfo.isEmpty() && !conninfo.contains('=')
                           && !conninfo.startsWith("postgresql://") && !conninfo.startsWith("postgres://");
    if (isService)
        conninfo = "service='" + conninfo.replace("\\", "\\\\").replace("'", "\\'") + "'";
    std::unique_ptr<CPgJobStore> store(new CPgJobStore);
    const QString where = DescribeTarget(conninfo, &store->m_password);
    if (where.isNull()) {
        if (error)
            *error = QStringLiteral("Cannot reach the job database: its connection string cannot be read.");
        return nullptr;
    }
    const char *keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
    const char *values[] = {conninfo.constData(), "velmo", "UTF8", nullptr};
    store->m_conn = PQconnectdbParams(keywords, values, 1);
    if (!store->m_conn || PQstatus(store->m_conn) != CONNECTION_OK) {
        if (error)
            *error = QStringLiteral("Cannot reach the job database (%1): %2")
                         .arg(where, store->m_conn ? store->ErrorText() : QStringLiteral("out of memory"));
        return nullptr;
    }
    // The server's notices ("already exists, skipping", ...) are not the user's business.
    PQsetNoticeProcessor(store->m_conn, IgnoreNotice, nullptr);
    QString why;
    if (!store->Migrate(&why)) {
        if (error)
            *error = QStringLiteral("The job database (%1) cannot be used: %2").arg(where, why);
        return nullptr;
    }
    return store;
}

CPgJobStore::~CPgJobStore()
{
    if (!m_conn)
        return;
    // Let go of the held jobs before the connection goes, so another store
    // sees them free at once rather than when the server notices the close.
    if (!m_claimed.empty())
        Exec("SELECT pg_advisory_unlock_all()", nullptr);
    PQfinish(m_conn);
}

QString CPgJobStore::ErrorText(const pg_result *result) const
{
    const char *message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(m_conn);
    return WithoutPassword(QString::fromUtf8(message), m_password);
}

bool CPgJobStore::Exec(const char *sql, QString *error)
{
    Result result(PQexec(m_conn, sql));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    if (error)
        *error = ErrorText(result.get());
    return false;
}

CPgJobStore::Result CPgJobStore::Query(const char *sql, const std::vector<QByteArray> &parameters, QString *error)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &p : parameters)
        values.push_back(p.isNull() ? nullptr : p.constData()); // null: SQL's NULL
    Result result(PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    if (error)
        *error = ErrorText(result.get());
    return nullptr;
}

bool CPgJobStore::Migrate(QString *error)
{
    // Two programs opening a new database at once: the lock lets one create
    // the tables and the other find them made.
    if (!Exec("BEGIN", error))
        return false;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return false;
    };
    if (!Query("SELECT pg_advisory_xact_lock($1, 0)", {Number(kLockClass)}, error)
        || !Exec("CREATE TABLE IF NOT EXISTS velmo_store_version(version INTEGER NOT NULL)", error))
        return fail();
    Result version = Query("SELECT version FROM velmo_store_version", {}, error);
    if (!version)
        return fail();
    const bool fresh = PQntuples(version.get()) == 0;
    const int from = fresh ? 0 : int(Integer(version.get(), 0, 0));
    if (from > kSchemaVersion) {
        if (error)
            *error = QStringLiteral("it was written by a newer version of the program.");
        return fail();
    }
    for (int step = from; step < kSchemaVersion; ++step)
        if (!Exec(kMigrations[step], error))
            return fail();
    if (from != kSchemaVersion
        && !Query(fresh ? "INSERT INTO velmo_store_version(version) VALUES ($1)"
                        : "UPDATE velmo_store_version SET version = $1",
                  {Number(kSchemaVersion)}, error))
        return fail();
    return Exec("COMMIT", error) || fail();
}

std::optional<qint64> CPgJobStore::CreateJob(const JobHeader &header, const QList<messages::RecipientRow> &rows,
                                             QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!Exec("BEGIN", error))
        return std::nullopt;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return std::nullopt;
    };
    Result inserted = Query("INSERT INTO velmo_jobs(created_ms, origin, options, devices, message, pass, state, "
                            "row_count) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                            {Number(header.created.toMSecsSinceEpoch()), Utf8(header.origin),
                             Utf8(JsonText(header.options)), Utf8(header.devices.join(QLatin1Char('\n'))),
                             Utf8(JsonText(header.message)), Number(header.pass), Number(int(header.state)),
                             Number(rows.size())},
                            error);
    if (!inserted || PQntuples(inserted.get()) != 1)
        return fail();
    const qint64 id = Integer(inserted.get(), 0, 0);
    // The rows go in by COPY, in chunks: a large job is one stream, not a
    // statement per row.
    {
        Result copy(PQexec(m_conn, "COPY velmo_job_rows(job, idx, number, message) FROM STDIN"));
        if (!copy || PQresultStatus(copy.get()) != PGRES_COPY_IN) {
            if (error)
                *error = ErrorText(copy.get());
            return fail();
        }
    }
    const QByteArray jobField = Number(id) + '\t';
    QByteArray chunk;
    QString lastMessage;
    QByteArray lastMessageField;
    bool ok = true;
    for (int i = 0; ok && i < rows.size(); ++i) {
        chunk.append(jobField);
        chunk.append(Number(i));
        chunk.append('\t');
        AppendCopyField(chunk, rows[i].Number.toUtf8());
        chunk.append('\t');
        // One message shared by many rows is converted once.
        if (i == 0 || !rows[i].Message.isSharedWith(lastMessage)) {
            lastMessage = rows[i].Message;
            lastMessageField.clear();
            AppendCopyField(lastMessageField, lastMessage.toUtf8());
        }
        chunk.append(lastMessageField);
        chunk.append('\n');
        if (chunk.size() >= 256 * 1024 || i + 1 == rows.size()) {
            ok = PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) == 1;
            chunk.clear();
        }
    }
    if (PQputCopyEnd(m_conn, ok ? nullptr : "the rows could not be sent") != 1)
        ok = false;
    // The COPY's own verdict, then whatever follows it.
    while (Result result{PQgetResult(m_conn)}) {
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            if (ok && error)
                *error = ErrorText(result.get());
            ok = false;
        }
    }
    if (!ok) {
        if (error && error->isEmpty())
            *error = ErrorText();
        return fail();
    }
    if (!Exec("COMMIT", error))
        return fail();
    return id;
}

bool CPgJobStore::Apply(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
                        std::optional<JobState> state, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!Exec("BEGIN", error))
        return false;
    const QByteArray jobId = Number(job);
    bool ok = true;
    for (const RowChange &change : changes) {
        Result done;
        switch (change.kind) {
        case RowChange::Kind::HandOver:
            done = Query("UPDATE velmo_job_rows SET state = $1, device = $2, attempts = attempts + 1, "
                         "handed_over_ms = $3 WHERE job = $4 AND idx = $5",
                         {Number(int(change.state)), Number(change.device), Number(change.atMs), jobId,
                          Number(change.index)},
                         error);
            break;
        case RowChange::Kind::Settle:
            done = Query("UPDATE velmo_job_rows SET state = $1, last_error = $2, parts = $3, settled_ms = $4, "
                         "recorded = recorded OR $5, refs = $6 WHERE job = $7 AND idx = $8",
                         {Number(int(change.state)), Utf8(change.error), Number(change.parts),
                          Number(change.atMs), change.recorded ? "true" : "false", Utf8(change.references),
                          jobId, Number(change.index)},
                         error);
            break;
        case RowChange::Kind::Recorded:
            done = Query("UPDATE velmo_job_rows SET recorded = TRUE WHERE job = $1 AND idx = $2",
                         {jobId, Number(change.index)}, error);
            break;
        case RowChange::Kind::Reset:
            done = Query("UPDATE velmo_job_rows SET state = $1 WHERE job = $2 AND idx = $3",
                         {Number(int(change.state)), jobId, Number(change.index)}, error);
            break;
        }
        if (!done) {
            ok = false;
            break;
        }
    }
    if (ok && (pass || state))
        ok = bool(Query("UPDATE velmo_jobs SET pass = COALESCE($1::integer, pass), "
                        "state = COALESCE($2::smallint, state) WHERE id = $3",
                        {pass ? Number(*pass) : QByteArray(), state ? Number(int(*state)) : QByteArray(), jobId},
                        error));
    if (!ok || !Exec("COMMIT", error)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

std::vector<JobListing> CPgJobStore::ListJobs(QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<JobListing> jobs;
    // A job is held when its advisory lock is granted to any session.
    Result headers = Query("SELECT id, created_ms, origin, options, devices, message, pass, state, row_count, "
                           "EXISTS(SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND classid = $1::oid "
                           "AND objid = velmo_jobs.id::oid AND objsubid = 2 AND granted) FROM velmo_jobs ORDER BY id",
                           {Number(kLockClass)}, error);
    if (!headers)
        return jobs;
    for (int i = 0; i < PQntuples(headers.get()); ++i) {
        JobListing listing;
        listing.header = HeaderOf(headers.get(), i);
        listing.runningElsewhere = m_claimed.count(listing.header.id) || *PQgetvalue(headers.get(), i, 9) == 't';
        jobs.push_back(listing);
    }
    Result counts = Query("SELECT job, state, COUNT(*) FROM velmo_job_rows GROUP BY job, state", {}, error);
    for (int i = 0; counts && i < PQntuples(counts.get()); ++i) {
        const qint64 job = Integer(counts.get(), i, 0);
        const qint64 state = Integer(counts.get(), i, 1);
        for (JobListing &listing : jobs)
            if (listing.header.id == job && state >= 0 && state < kJobRowStateCount)
                listing.counts.counts[state] = int(Integer(counts.get(), i, 2));
    }
    return jobs;
}

std::optional<JobHeader> CPgJobStore::LoadJob(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    Result r = Query(VELMO_HEADER_COLUMNS " WHERE id = $1", {Number(job)}, error);
    if (!r)
        return std::nullopt;
    if (PQntuples(r.get()) != 1) {
        if (error)
            *error = QStringLiteral("There is no job %1.").arg(job);
        return std::nullopt;
    }
    return HeaderOf(r.get(), 0);
}

std::vector<JobRowRecord> CPgJobStore::LoadRows(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    std::vector<JobRowRecord> rows;
    Result r = Query("SELECT idx, number, message, state, device, attempts, last_error, parts, refs, "
                     "handed_over_ms, settled_ms, recorded FROM velmo_job_rows WHERE job = $1 ORDER BY idx",
                     {Number(job)}, error);
    if (!r)
        return rows;
    const int count = PQntuples(r.get());
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        JobRowRecord row;
        row.index = int(Integer(r.get(), i, 0));
        row.number = Text(r.get(), i, 1);
        row.message = Text(r.get(), i, 2);
        const qint64 state = Integer(r.get(), i, 3);
        row.state = state >= 0 && state < kJobRowStateCount ? JobRowState(state) : JobRowState::Unknown;
        row.device = int(Integer(r.get(), i, 4));
        row.attempts = int(Integer(r.get(), i, 5));
        row.lastError = Text(r.get(), i, 6);
        row.parts = int(Integer(r.get(), i, 7));
        row.references = Text(r.get(), i, 8);
        row.handedOverMs = Integer(r.get(), i, 9);
        row.settledMs = Integer(r.get(), i, 10);
        row.recorded = *PQgetvalue(r.get(), i, 11) == 't';
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CPgJobStore::HeldElsewhere(qint64 job, QString *error)
{
    if (m_claimed.count(job))
        return true;
    Result r = Query("SELECT EXISTS(SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND classid = $1::oid "
                     "AND objid = $2::oid AND objsubid = 2 AND granted)",
                     {Number(kLockClass), Number(job)}, error);
    // Not knowing counts as held: nothing is deleted on a guess.
    return !r || *PQgetvalue(r.get(), 0, 0) == 't';
}

bool CPgJobStore::Claim(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    QString why;
    Result r;
    if (!m_claimed.count(job))
        r = Query("SELECT pg_try_advisory_lock($1, $2::integer)", {Number(kLockClass), Number(job)}, &why);
    if (!r || *PQgetvalue(r.get(), 0, 0) != 't') {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Job %1 is being sent by another process.").arg(job) : why;
        return false;
    }
    m_claimed.insert(job);
    return true;
}

void CPgJobStore::Release(qint64 job)
{
    std::lock_guard lock(m_mutex);
    if (m_claimed.erase(job))
        Query("SELECT pg_advisory_unlock($1, $2::integer)", {Number(kLockClass), Number(job)}, nullptr);
}

bool CPgJobStore::DeleteJob(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    QString why;
    if (HeldElsewhere(job, &why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Job %1 is being sent by a process.").arg(job) : why;
        return false;
    }
    if (!Exec("BEGIN", error))
        return false;
    // The rows go with the job (ON DELETE CASCADE).
    if (!Query("DELETE FROM velmo_jobs WHERE id = $1", {Number(job)}, error) || !Exec("COMMIT", error)) {
        Exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

} // namespace velmo::sending
