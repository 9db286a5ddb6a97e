#include "sending/PgJobStore.h"

#include <QJsonDocument>

#include <libpq-fe.h>

#include "sending/DeliveryReports.h"

#include <algorithm>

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
    // Hosts sharing a job, and what a host needs to take rows and to learn
    // what the others changed: the partial indexes stay as small as the rows
    // waiting and the rows on their way.
    R"(
CREATE TABLE velmo_job_hosts(
  id BIGSERIAL PRIMARY KEY,
  job BIGINT NOT NULL REFERENCES velmo_jobs(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  devices TEXT NOT NULL,
  lease_until TIMESTAMPTZ NOT NULL,
  gone BOOLEAN NOT NULL DEFAULT FALSE);
CREATE INDEX velmo_job_hosts_job ON velmo_job_hosts(job);
ALTER TABLE velmo_job_rows
  ADD COLUMN host BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN changed xid8 NOT NULL DEFAULT pg_current_xact_id();
CREATE INDEX velmo_job_rows_changed ON velmo_job_rows(job, changed);
CREATE INDEX velmo_job_rows_waiting ON velmo_job_rows(job, idx) WHERE state = 0;
CREATE INDEX velmo_job_rows_on_their_way ON velmo_job_rows(job, host) WHERE state = 1;
)",
    // Delivery reports: each part of a sent row that awaits one, found by the
    // device, reference and recipient key of a report. The index holds only
    // the parts still unreported (awaiting or pending).
    R"(
ALTER TABLE velmo_job_rows ADD COLUMN delivery SMALLINT NOT NULL DEFAULT 0;
CREATE TABLE velmo_report_parts(
  seq BIGSERIAL PRIMARY KEY,
  job BIGINT NOT NULL REFERENCES velmo_jobs(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  part INTEGER NOT NULL,
  total INTEGER NOT NULL,
  device INTEGER NOT NULL,
  ref INTEGER NOT NULL,
  recipient_key BIGINT NOT NULL,
  number TEXT NOT NULL,
  state SMALLINT NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT -1,
  reported_ms BIGINT NOT NULL DEFAULT 0);
CREATE INDEX velmo_report_parts_open ON velmo_report_parts(device, ref, recipient_key, seq) WHERE state < 2;
CREATE INDEX velmo_report_parts_row ON velmo_report_parts(job, idx);
)",
};
constexpr int kSchemaVersion = int(std::size(kMigrations));

QByteArray Number(qint64 value)
{
    return QByteArray::number(value);
}

// The states a row may be in for a change to `to` to be made, as an array
// parameter: the rule is MayMove's, kept against the database's state.
QByteArray StatesBefore(JobRowState to)
{
    QByteArray list = "{";
    for (int from = 0; from < kJobRowStateCount; ++from) {
        if (!MayMove(JobRowState(from), to))
            continue;
        if (list.size() > 1)
            list.append(',');
        list.append(Number(from));
    }
    return list.append('}');
}

// The milliseconds since the epoch by the server's clock.
#define VELMO_SERVER_MS "(extract(epoch FROM clock_timestamp()) * 1000)::bigint"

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

#define VELMO_ROW_CHANGE_COLUMNS "idx, state, host, device, attempts, parts, last_error"

SharedRowChange RowChangeOf(const PGresult *r, int i)
{
    SharedRowChange row;
    row.index = int(Integer(r, i, 0));
    const qint64 state = Integer(r, i, 1);
    row.state = state >= 0 && state < kJobRowStateCount ? JobRowState(state) : JobRowState::Unknown;
    row.host = Integer(r, i, 2);
    row.device = int(Integer(r, i, 3));
    row.attempts = int(Integer(r, i, 4));
    row.parts = int(Integer(r, i, 5));
    row.lastError = Text(r, i, 6);
    return row;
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

template <typename F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};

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
    // A host that did not leave stays until its lease runs out.
    if (!m_claimed.empty() || !m_hosts.empty())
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
    return Succeeded(Result(PQexec(m_conn, sql)), error) != nullptr;
}

CPgJobStore::Result CPgJobStore::Succeeded(Result result, QString *error)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    if (PQstatus(m_conn) != CONNECTION_OK)
        m_broken = true;
    if (error)
        *error = ErrorText(result.get());
    return nullptr;
}

CPgJobStore::Result CPgJobStore::Query(const char *sql, const std::vector<QByteArray> &parameters, QString *error)
{
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &p : parameters)
        values.push_back(p.isNull() ? nullptr : p.constData()); // null: SQL's NULL
    return Succeeded(Result(PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)),
                     error);
}

bool CPgJobStore::Recovered()
{
    if (PQstatus(m_conn) == CONNECTION_OK)
        return false; // the statement failed, not the connection
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // The session's locks went with the old session. A job another process
    // took meanwhile is no longer this store's.
    for (auto job = m_claimed.begin(); job != m_claimed.end();) {
        Result r = Query("SELECT pg_try_advisory_lock($1, $2::integer)", {Number(kLockClass), Number(*job)}, nullptr);
        if (r && *PQgetvalue(r.get(), 0, 0) == 't')
            ++job;
        else
            job = m_claimed.erase(job);
    }
    // A host whose lease ran out meanwhile hears it from RenewLease.
    for (const auto &[job, host] : m_hosts)
        Query("SELECT pg_try_advisory_lock_shared($1, $2::integer)", {Number(kLockClass), Number(job)}, nullptr);
    return PQstatus(m_conn) == CONNECTION_OK;
}

template <typename Attempt>
auto CPgJobStore::Retrying(Attempt attempt) -> decltype(attempt())
{
    m_broken = false;
    auto result = attempt();
    if (m_broken && Recovered()) {
        m_broken = false;
        result = attempt();
    }
    return result;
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
    if (!Query("SELECT pg_advisory_xact_lock($1, 0)", {Number(kLockClass)}, error))
        return fail();
    // Looked for before anything is made: a role that may only use the
    // tables (not create any) opens a store its owner made.
    Result exists = Query("SELECT to_regclass('velmo_store_version') IS NOT NULL", {}, error);
    if (!exists)
        return fail();
    if (*PQgetvalue(exists.get(), 0, 0) != 't'
        && !Exec("CREATE TABLE velmo_store_version(version INTEGER NOT NULL)", error))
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
    // Not tried again after a reset: a commit that broke may have made the job.
    m_broken = false;
    AtExit reset{[&] {
        if (m_broken)
            Recovered();
    }};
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
    // Tried again after a reset: every change is conditional on the row's
    // state, so one that was committed before the break is refused the
    // second time, never made twice.
    if (!Retrying([&] { return ApplyOnce(job, changes, pass, state, error); }))
        return false;
    // Which of this host's rows are on their way, as its devices know them.
    if (m_hosts.count(job)) {
        std::set<int> &onTheirWay = m_onTheirWay[job];
        for (const RowChange &change : changes) {
            if (change.kind == RowChange::Kind::HandOver)
                onTheirWay.insert(change.index);
            else if (change.kind != RowChange::Kind::Recorded)
                onTheirWay.erase(change.index);
        }
    }
    return true;
}

bool CPgJobStore::ApplyOnce(qint64 job, const std::vector<RowChange> &changes, std::optional<int> pass,
                            std::optional<JobState> state, QString *error)
{
    if (!Exec("BEGIN", error))
        return false;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return false;
    };
    const QByteArray jobId = Number(job);
    const auto joined = m_hosts.find(job);
    const QByteArray host = joined == m_hosts.end() ? QByteArray() : Number(joined->second);
    if (!host.isNull()) {
        // A host that is gone writes nothing: the others have taken over its
        // rows. The lock keeps ExpireHosts waiting until this commit is done.
        Result live = Query("SELECT NOT gone FROM velmo_job_hosts WHERE id = $1 FOR SHARE", {host}, error);
        if (!live)
            return fail();
        if (PQntuples(live.get()) != 1 || *PQgetvalue(live.get(), 0, 0) != 't') {
            if (error)
                *error = LeaseRanOutText(job);
            return fail();
        }
    }
    // A change the rule refuses against the database's state changes no row
    // and is no error: another host decided first.
    for (const RowChange &change : changes) {
        Result done;
        switch (change.kind) {
        case RowChange::Kind::HandOver:
            done = Query("UPDATE velmo_job_rows SET state = $1, device = $2, attempts = attempts + 1, "
                         "handed_over_ms = $3, host = COALESCE($6::bigint, 0), changed = pg_current_xact_id() "
                         "WHERE job = $4 AND idx = $5 AND state = ANY($7::smallint[])",
                         {Number(int(change.state)), Number(change.device), Number(change.atMs), jobId,
                          Number(change.index), host, StatesBefore(change.state)},
                         error);
            break;
        case RowChange::Kind::Settle:
            // A row on its way is settled only by the host that holds it.
            done = Query("UPDATE velmo_job_rows SET state = $1, last_error = $2, parts = $3, settled_ms = $4, "
                         "recorded = recorded OR $5, refs = $6, changed = pg_current_xact_id() "
                         "WHERE job = $7 AND idx = $8 AND state = ANY($9::smallint[]) "
                         "AND (state <> 1 OR $10::bigint IS NULL OR host = $10::bigint)",
                         {Number(int(change.state)), Utf8(change.error), Number(change.parts),
                          Number(change.atMs), change.recorded ? "true" : "false", Utf8(change.references),
                          jobId, Number(change.index), StatesBefore(change.state), host},
                         error);
            // A settle the rule refused changed no row, and no part awaits a report for it.
            if (done && change.awaitReports && std::atoi(PQcmdTuples(done.get())) > 0
                && !AwaitReports(jobId, change, error))
                return fail();
            break;
        case RowChange::Kind::Recorded:
            done = Query("UPDATE velmo_job_rows SET recorded = TRUE, changed = pg_current_xact_id() "
                         "WHERE job = $1 AND idx = $2",
                         {jobId, Number(change.index)}, error);
            break;
        case RowChange::Kind::Reset:
            // Of a job worked by hosts, a refusal or failure comes back only
            // while the job's retries allow another try, whatever a host's
            // (perhaps older) copy of the row says.
            done = Query(host.isEmpty()
                             ? "UPDATE velmo_job_rows SET state = $1, changed = pg_current_xact_id() "
                               "WHERE job = $2 AND idx = $3 AND state = ANY($4::smallint[])"
                             : "UPDATE velmo_job_rows SET state = $1, changed = pg_current_xact_id() "
                               "WHERE job = $2 AND idx = $3 AND state = ANY($4::smallint[]) AND (state NOT IN (3, 4) "
                               "OR attempts <= (SELECT COALESCE((options::jsonb->>'retries')::integer, 0) "
                               "FROM velmo_jobs WHERE id = $2))",
                         {Number(int(change.state)), jobId, Number(change.index), StatesBefore(change.state)},
                         error);
            break;
        }
        if (!done)
            return fail();
    }
    // Hosts report passes in any order: the job's pass only moves on.
    if ((pass || state)
        && !Query("UPDATE velmo_jobs SET pass = GREATEST(pass, COALESCE($1::integer, pass)), "
                  "state = COALESCE($2::smallint, state) WHERE id = $3",
                  {pass ? Number(*pass) : QByteArray(), state ? Number(int(*state)) : QByteArray(), jobId}, error))
        return fail();
    return Exec("COMMIT", error) || fail();
}

std::vector<JobListing> CPgJobStore::ListJobs(QString *error)
{
    std::lock_guard lock(m_mutex);
    return Retrying([&] {
        std::vector<JobListing> jobs;
        // A job is held when its advisory lock is granted to any session,
        // exclusively (a lone process) or shared (the hosts working it).
        Result headers = Query("SELECT id, created_ms, origin, options, devices, message, pass, state, row_count, "
                               "EXISTS(SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND classid = $1::oid "
                               "AND objid = velmo_jobs.id::oid AND objsubid = 2 AND granted) FROM velmo_jobs "
                               "ORDER BY id",
                               {Number(kLockClass)}, error);
        if (!headers)
            return jobs;
        for (int i = 0; i < PQntuples(headers.get()); ++i) {
            JobListing listing;
            listing.header = HeaderOf(headers.get(), i);
            listing.runningElsewhere =
                m_claimed.count(listing.header.id) || *PQgetvalue(headers.get(), i, 9) == 't';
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
    });
}

std::optional<JobHeader> CPgJobStore::LoadJob(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    return Retrying([&]() -> std::optional<JobHeader> {
        Result r = Query(VELMO_HEADER_COLUMNS " WHERE id = $1", {Number(job)}, error);
        if (!r)
            return std::nullopt;
        if (PQntuples(r.get()) != 1) {
            if (error)
                *error = QStringLiteral("There is no job %1.").arg(job);
            return std::nullopt;
        }
        return HeaderOf(r.get(), 0);
    });
}

std::vector<JobRowRecord> CPgJobStore::LoadRows(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    return Retrying([&] {
        std::vector<JobRowRecord> rows;
        Result r = Query("SELECT idx, number, message, state, device, attempts, last_error, parts, refs, "
                         "handed_over_ms, settled_ms, recorded, host, delivery FROM velmo_job_rows WHERE job = $1 ORDER BY idx",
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
            row.host = Integer(r.get(), i, 12);
            const qint64 delivery = Integer(r.get(), i, 13);
            row.delivery = delivery >= 0 && delivery < kDeliveryOutcomeCount ? DeliveryOutcome(delivery)
                                                                            : DeliveryOutcome::Awaiting;
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

bool CPgJobStore::HeldElsewhere(qint64 job, QString *error)
{
    if (m_claimed.count(job) || m_hosts.count(job))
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
    // Hosts that joined the job hold it shared: a lone process is refused
    // while they work it.
    return Retrying([&] {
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
    });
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
    return Retrying([&] {
        QString why;
        if (HeldElsewhere(job, &why)) {
            if (error)
                *error = why.isEmpty() ? QStringLiteral("Job %1 is being sent by a process.").arg(job) : why;
            return false;
        }
        if (!Exec("BEGIN", error))
            return false;
        // The rows and hosts go with the job (ON DELETE CASCADE).
        if (!Query("DELETE FROM velmo_jobs WHERE id = $1", {Number(job)}, error) || !Exec("COMMIT", error)) {
            Exec("ROLLBACK", nullptr);
            return false;
        }
        return true;
    });
}

QString CPgJobStore::LeaseRanOutText(qint64 job)
{
    return QStringLiteral("This host's lease on job %1 ran out; the other hosts have taken over its rows.").arg(job);
}

std::optional<qint64> CPgJobStore::JoinHost(qint64 job, const QString &name, const QStringList &devices, int leaseMs,
                                            QString *error)
{
    std::lock_guard lock(m_mutex);
    // Not tried again after a reset: a host made before the break would be
    // a second one (harmless: its lease runs out), so the caller decides.
    m_broken = false;
    AtExit reset{[&] {
        if (m_broken)
            Recovered();
    }};
    const QByteArray jobId = Number(job);
    // Shared: any number of hosts; refused while a lone process holds it.
    Result locked = Query("SELECT pg_try_advisory_lock_shared($1, $2::integer)", {Number(kLockClass), jobId}, error);
    if (!locked)
        return std::nullopt;
    if (*PQgetvalue(locked.get(), 0, 0) != 't') {
        if (error)
            *error = QStringLiteral("Job %1 is being sent by another process.").arg(job);
        return std::nullopt;
    }
    const auto unlock = [&] {
        Query("SELECT pg_advisory_unlock_shared($1, $2::integer)", {Number(kLockClass), jobId}, nullptr);
        return std::nullopt;
    };
    Result inserted = Query("INSERT INTO velmo_job_hosts(job, name, devices, lease_until) "
                            "SELECT id, $2, $3, now() + $4 * interval '1 millisecond' FROM velmo_jobs "
                            "WHERE id = $1 AND state = $5 RETURNING id",
                            {jobId, Utf8(name), Utf8(devices.join(QLatin1Char('\n'))), Number(leaseMs),
                             Number(int(JobState::Running))},
                            error);
    if (!inserted)
        return unlock();
    if (PQntuples(inserted.get()) != 1) {
        Result r = Query("SELECT state FROM velmo_jobs WHERE id = $1", {jobId}, error);
        if (r && error) {
            if (PQntuples(r.get()) != 1)
                *error = QStringLiteral("There is no job %1.").arg(job);
            else if (const JobState state = JobState(Integer(r.get(), 0, 0)); state == JobState::Scheduled)
                *error = QStringLiteral("Job %1 has not started yet (scheduled); no host can join it.").arg(job);
            else
                *error = QStringLiteral("Job %1 has ended (%2); no host can join it.")
                             .arg(job)
                             .arg(JobStateName(state, false));
        }
        return unlock();
    }
    const qint64 host = Integer(inserted.get(), 0, 0);
    if (const auto previous = m_hosts.find(job); previous != m_hosts.end())
        unlock(); // joined again: one shared lock per job is enough
    m_hosts[job] = host;
    return host;
}

bool CPgJobStore::RenewLease(qint64 job, qint64 host, int leaseMs, QString *error)
{
    std::lock_guard lock(m_mutex);
    return Retrying([&] {
        Result r = Query("UPDATE velmo_job_hosts SET lease_until = now() + $2 * interval '1 millisecond' "
                         "WHERE id = $1 AND job = $3 AND NOT gone RETURNING id",
                         {Number(host), Number(leaseMs), Number(job)}, error);
        if (!r)
            return false;
        if (PQntuples(r.get()) != 1) {
            if (error)
                *error = LeaseRanOutText(job);
            return false;
        }
        return true;
    });
}

void CPgJobStore::LeaveHost(qint64 job, qint64 host, bool finishIfDone)
{
    std::lock_guard lock(m_mutex);
    Retrying([&] {
        if (!Exec("BEGIN", nullptr))
            return false;
        // Its rows still on their way are unknown from now on: nothing it
        // writes is taken any more, and the job can end without them.
        const bool ok =
            Query("UPDATE velmo_job_hosts SET gone = TRUE WHERE id = $1 AND job = $2", {Number(host), Number(job)},
                  nullptr)
            && Query("UPDATE velmo_job_rows SET state = $3, last_error = $4, settled_ms = " VELMO_SERVER_MS
                     ", changed = pg_current_xact_id() WHERE job = $1 AND host = $2 AND state = 1",
                     {Number(job), Number(host), Number(int(JobRowState::Unknown)), Utf8(EndedBeforeVerdictText())},
                     nullptr)
            && (!finishIfDone
                || Query("UPDATE velmo_jobs SET state = $2 WHERE id = $1 AND state = $3 AND NOT EXISTS("
                         "SELECT 1 FROM velmo_job_rows WHERE job = $1 AND state IN (0, 1))",
                         {Number(job), Number(int(JobState::Finished)), Number(int(JobState::Running))}, nullptr))
            && Exec("COMMIT", nullptr);
        if (!ok)
            Exec("ROLLBACK", nullptr);
        return ok;
    });
    m_onTheirWay.erase(job);
    m_claimInDoubt.erase(job);
    if (m_hosts.erase(job))
        Query("SELECT pg_advisory_unlock_shared($1, $2::integer)", {Number(kLockClass), Number(job)}, nullptr);
}

ClaimOutcome CPgJobStore::ClaimNext(qint64 job, qint64 host, int from, int port, int maxAttempts, int *index,
                                    QString *error)
{
    std::lock_guard lock(m_mutex);
    // A claim that broke may have been committed without this host hearing
    // of it: before the next claim, the rows this host holds and was never
    // told of go back to waiting (nothing of them was sent). Then the claim
    // is tried again, once.
    m_broken = false;
    for (int round = 0;; ++round) {
        ClaimOutcome outcome = ClaimOutcome::Failed;
        if (!m_claimInDoubt.count(job) || PutBackLostClaims(job, host, error))
            outcome = ClaimOnce(job, host, from, port, maxAttempts, index, error);
        if (!m_broken) {
            if (outcome == ClaimOutcome::Claimed && index)
                m_onTheirWay[job].insert(*index);
            return outcome;
        }
        m_claimInDoubt.insert(job);
        if (round > 0 || !Recovered())
            return ClaimOutcome::Failed;
        m_broken = false;
    }
}

bool CPgJobStore::PutBackLostClaims(qint64 job, qint64 host, QString *error)
{
    QByteArray known = "{";
    for (const int index : m_onTheirWay[job]) {
        if (known.size() > 1)
            known.append(',');
        known.append(Number(index));
    }
    known.append('}');
    if (!Query("UPDATE velmo_job_rows SET state = 0, attempts = attempts - 1, changed = pg_current_xact_id() "
               "WHERE job = $1 AND host = $2 AND state = 1 AND NOT (idx = ANY($3::integer[]))",
               {Number(job), Number(host), known}, error))
        return false;
    m_claimInDoubt.erase(job);
    return true;
}

ClaimOutcome CPgJobStore::ClaimOnce(qint64 job, qint64 host, int from, int port, int maxAttempts, int *index,
                                    QString *error)
{
    // One statement, so one short transaction. The host's row is locked
    // shared: ExpireHosts waits for the claim, or the claim sees the host
    // gone. SKIP LOCKED lets claims of other devices pass each other; the
    // waiting rows' partial index keeps the search short.
    Result r = Query(
        "WITH live AS (SELECT id FROM velmo_job_hosts WHERE id = $2 AND job = $1 AND NOT gone FOR SHARE), "
        "running AS (SELECT id FROM velmo_jobs WHERE id = $1 AND state = $6), "
        "taken AS (UPDATE velmo_job_rows SET state = 1, device = $4, host = $2, attempts = attempts + 1, "
        "  handed_over_ms = " VELMO_SERVER_MS ", changed = pg_current_xact_id() "
        "  WHERE job = $1 AND state = 0 AND EXISTS(SELECT 1 FROM live) AND EXISTS(SELECT 1 FROM running) "
        "  AND idx = (SELECT idx FROM velmo_job_rows WHERE job = $1 AND state = 0 AND idx >= $3 "
        "    AND attempts < $5 ORDER BY idx LIMIT 1 FOR UPDATE SKIP LOCKED) "
        "  RETURNING idx) "
        "SELECT (SELECT idx FROM taken), EXISTS(SELECT 1 FROM live)",
        {Number(job), Number(host), Number(from), Number(port), Number(maxAttempts), Number(int(JobState::Running))},
        error);
    if (!r)
        return ClaimOutcome::Failed;
    if (*PQgetvalue(r.get(), 0, 1) != 't') {
        if (error)
            *error = LeaseRanOutText(job);
        return ClaimOutcome::HostGone;
    }
    if (PQgetisnull(r.get(), 0, 0))
        return ClaimOutcome::NoneWaiting; // none left, or the job is no longer running
    if (index)
        *index = int(Integer(r.get(), 0, 0));
    return ClaimOutcome::Claimed;
}

int CPgJobStore::ExpireHosts(qint64 job, const QString &words, QString *error)
{
    std::lock_guard lock(m_mutex);
    // Tried again after a reset: a second run finds nothing more to change.
    return Retrying([&] { return ExpireOnce(job, words, error); });
}

int CPgJobStore::ExpireOnce(qint64 job, const QString &words, QString *error)
{
    if (!Exec("BEGIN", error))
        return -1;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return -1;
    };
    // The hosts are locked in order (two hosts expiring at once do not
    // deadlock), after every claim and commit of theirs under way; a host
    // that renewed meanwhile is left alone. The rows are changed by a second
    // statement, whose snapshot sees every claim committed before.
    const QByteArray jobId = Number(job);
    if (!Query("UPDATE velmo_job_hosts SET gone = TRUE WHERE id IN (SELECT id FROM velmo_job_hosts "
               "WHERE job = $1 AND NOT gone AND lease_until < now() ORDER BY id FOR UPDATE)",
               {jobId}, error))
        return fail();
    // Conditional on state 1: of two hosts expiring at once, one changes a row.
    Result rows = Query("UPDATE velmo_job_rows SET state = $2, last_error = $3, settled_ms = " VELMO_SERVER_MS
                        ", changed = pg_current_xact_id() WHERE job = $1 AND state = 1 AND host IN ("
                        "SELECT id FROM velmo_job_hosts WHERE job = $1 AND gone)",
                        {jobId, Number(int(JobRowState::Unknown)), Utf8(words)}, error);
    if (!rows)
        return fail();
    const int changed = std::atoi(PQcmdTuples(rows.get()));
    if (!Exec("COMMIT", error))
        return fail();
    return changed;
}

bool CPgJobStore::PullChanges(qint64 job, QByteArray *cursor, SharedJobChanges *out, QString *error)
{
    std::lock_guard lock(m_mutex);
    QByteArray next;
    SharedJobChanges changes;
    if (!Retrying([&] {
            changes = SharedJobChanges();
            return PullOnce(job, cursor ? *cursor : QByteArray(), &next, &changes, error);
        }))
        return false;
    if (cursor)
        *cursor = next;
    if (out)
        *out = std::move(changes);
    return true;
}

bool CPgJobStore::ReadRowStates(qint64 job, const std::vector<int> &indexes, std::vector<SharedRowChange> *out,
                                QString *error)
{
    std::lock_guard lock(m_mutex);
    QByteArray list("{");
    for (std::size_t i = 0; i < indexes.size(); ++i)
        list += (i ? "," : "") + Number(indexes[i]);
    list += "}";
    return Retrying([&] {
        Result rows = Query("SELECT " VELMO_ROW_CHANGE_COLUMNS " FROM velmo_job_rows WHERE job = $1 "
                            "AND idx = ANY($2::integer[])",
                            {Number(job), list}, error);
        if (!rows)
            return false;
        out->clear();
        for (int i = 0; i < PQntuples(rows.get()); ++i)
            out->push_back(RowChangeOf(rows.get(), i));
        return true;
    });
}

bool CPgJobStore::PullOnce(qint64 job, const QByteArray &cursor, QByteArray *next, SharedJobChanges *out,
                           QString *error)
{
    // One snapshot for all of it. The next cursor is the oldest transaction
    // still open in that snapshot, not the newest change seen: a transaction
    // that began earlier and commits later is read next time.
    if (!Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error))
        return false;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return false;
    };
    const QByteArray jobId = Number(job);
    Result xmin = Query("SELECT pg_snapshot_xmin(pg_current_snapshot())::text", {}, error);
    if (!xmin)
        return fail();
    Result header = Query("SELECT pass, state FROM velmo_jobs WHERE id = $1", {jobId}, error);
    if (!header)
        return fail();
    if (PQntuples(header.get()) != 1) {
        if (error)
            *error = QStringLiteral("There is no job %1.").arg(job);
        return fail();
    }
    Result rows = cursor.isEmpty()
                      ? Query("SELECT " VELMO_ROW_CHANGE_COLUMNS " FROM velmo_job_rows WHERE job = $1", {jobId},
                              error)
                      : Query("SELECT " VELMO_ROW_CHANGE_COLUMNS " FROM velmo_job_rows "
                              "WHERE job = $1 AND changed >= $2::xid8",
                              {jobId, cursor}, error);
    Result hosts = rows ? Query("SELECT id, name, devices, gone FROM velmo_job_hosts WHERE job = $1 ORDER BY id",
                                {jobId}, error)
                        : nullptr;
    if (!hosts)
        return fail();
    out->pass = int(Integer(header.get(), 0, 0));
    out->state = JobState(Integer(header.get(), 0, 1));
    const int count = PQntuples(rows.get());
    out->rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        out->rows.push_back(RowChangeOf(rows.get(), i));
    for (int i = 0; i < PQntuples(hosts.get()); ++i) {
        SharedHost host;
        host.id = Integer(hosts.get(), i, 0);
        host.name = Text(hosts.get(), i, 1);
        host.devices = Text(hosts.get(), i, 2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        host.gone = *PQgetvalue(hosts.get(), i, 3) == 't';
        out->hosts.push_back(std::move(host));
    }
    if (!Exec("COMMIT", error))
        return fail();
    *next = QByteArray(PQgetvalue(xmin.get(), 0, 0));
    return true;
}

bool CPgJobStore::RequestStop(qint64 job, QString *error)
{
    std::lock_guard lock(m_mutex);
    return Retrying([&] {
        Result r = Query("UPDATE velmo_jobs SET state = CASE WHEN state = $2 THEN $3 ELSE state END "
                         "WHERE id = $1 RETURNING id",
                         {Number(job), Number(int(JobState::Running)), Number(int(JobState::Stopped))}, error);
        if (!r)
            return false;
        if (PQntuples(r.get()) != 1) {
            if (error)
                *error = QStringLiteral("There is no job %1.").arg(job);
            return false;
        }
        return true;
    });
}

bool CPgJobStore::AwaitReports(const QByteArray &jobId, const RowChange &change, QString *error)
{
    // A row sent again (after an unknown verdict) awaits the reports of its last sending only.
    if (!Query("DELETE FROM velmo_report_parts WHERE job = $1 AND idx = $2", {jobId, Number(change.index)}, error))
        return false;
    if (change.state != JobRowState::Sent)
        return true;
    const QStringList references = change.references.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int total = std::max(change.parts, int(references.size()));
    for (int part = 0; part < references.size(); ++part) {
        bool isNumber = false;
        const int reference = references[part].trimmed().toInt(&isNumber);
        if (!isNumber)
            continue;
        // The recipient key as RecipientKey makes it: the number's last seven digits.
        if (!Query("INSERT INTO velmo_report_parts(job, idx, part, total, device, ref, recipient_key, number) "
                   "SELECT job, idx, $3, $4, device, $5, "
                   "COALESCE(NULLIF(right(regexp_replace(number, '[^0-9]', '', 'g'), 7), '')::bigint, 0), number "
                   "FROM velmo_job_rows WHERE job = $1 AND idx = $2 AND state = 2",
                   {jobId, Number(change.index), Number(part), Number(total), Number(reference & 0xFF)}, error))
            return false;
    }
    return bool(Query("UPDATE velmo_job_rows SET delivery = $3 WHERE job = $1 AND idx = $2 AND state = 2",
                      {jobId, Number(change.index), Number(int(DeliveryOutcome::Awaiting))}, error));
}

bool CPgJobStore::ApplyReports(unsigned port, const std::vector<modem::StatusReport> &reports, ReportsApplied *out,
                               QString *error)
{
    std::lock_guard lock(m_mutex);
    ReportsApplied applied;
    const bool ok = Retrying([&] {
        applied = ReportsApplied();
        applied.matchedEach.assign(reports.size(), false);
        return ApplyReportsOnce(port, reports, &applied, error);
    });
    if (ok && out)
        *out = std::move(applied);
    return ok;
}

bool CPgJobStore::ApplyReportsOnce(unsigned port, const std::vector<modem::StatusReport> &reports,
                                   ReportsApplied *applied, QString *error)
{
    if (!Exec("BEGIN", error))
        return false;
    const auto fail = [&] {
        Exec("ROLLBACK", nullptr);
        return false;
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const modem::StatusReport &report = reports[i];
        if (report.reference < 0)
            continue;
        Result candidates = Query("SELECT seq, job, idx, number, total FROM velmo_report_parts WHERE device = $1 "
                                  "AND ref = $2 AND recipient_key = $3 AND state < 2 ORDER BY seq DESC FOR UPDATE",
                                  {Number(qint64(port)), Number(report.reference & 0xFF),
                                   Number(RecipientKey(report.recipient))},
                                  error);
        if (!candidates)
            return fail();
        int hit = -1;
        for (int c = 0; c < PQntuples(candidates.get()) && hit < 0; ++c)
            if (SameRecipient(Text(candidates.get(), c, 3), report.recipient))
                hit = c;
        if (hit < 0)
            continue;
        const QByteArray seq = Number(Integer(candidates.get(), hit, 0));
        const qint64 job = Integer(candidates.get(), hit, 1);
        const int index = int(Integer(candidates.get(), hit, 2));
        const int total = int(Integer(candidates.get(), hit, 4));
        const modem::DeliveryState state = report.State();
        const PartDelivery part = state == modem::DeliveryState::Delivered ? PartDelivery::Delivered
                                  : state == modem::DeliveryState::Pending ? PartDelivery::Pending
                                                                           : PartDelivery::Failed;
        const qint64 at = report.dischargedAt.isValid() ? report.dischargedAt.toMSecsSinceEpoch()
                                                        : QDateTime::currentMSecsSinceEpoch();
        if (!Query("UPDATE velmo_report_parts SET state = $1, status = $2, reported_ms = $3 WHERE seq = $4",
                   {Number(int(part)), Number(report.status), Number(at), seq}, error))
            return fail();
        Result parts = Query("SELECT state FROM velmo_report_parts WHERE job = $1 AND idx = $2",
                             {Number(job), Number(index)}, error);
        if (!parts)
            return fail();
        std::vector<PartDelivery> states;
        for (int p = 0; p < PQntuples(parts.get()); ++p)
            states.push_back(PartDelivery(std::clamp<qint64>(Integer(parts.get(), p, 0), 0, 3)));
        const DeliveryOutcome delivery = RowDeliveryOf(states, total);
        Result row = Query("UPDATE velmo_job_rows SET delivery = $1, changed = pg_current_xact_id() "
                           "WHERE job = $2 AND idx = $3 AND delivery <> $1",
                           {Number(int(delivery)), Number(job), Number(index)}, error);
        if (!row)
            return fail();
        if (std::atoi(PQcmdTuples(row.get())) > 0)
            applied->rows.push_back({job, index, delivery});
        applied->matchedEach[i] = true;
        ++applied->matched;
    }
    return Exec("COMMIT", error) || fail();
}

} // namespace velmo::sending
