/*
 * Builds a CJournaledJob in one of three ways and converts a job's options between CMainOptions
 * and the JSON kept with the job. Create stores a new job. Share loads a running shared job's rows
 * without changing or holding anything. Resume claims a job and keeps only the rows still to send.
 * Each factory ends the same way: it gives the job a CJobJournal seeded with one state per row,
 * told whether to await delivery reports. FillFromStore turns stored rows into StatusList rows.
 */
#include "sending/JournaledJob.h"

#include "sending/JobLaunch.h"
#include "sending/RowRules.h"

#include <QHash>

namespace velmo::sending {

// The journal is flushed before Release, so queued changes are committed while the job is still
// held. Release runs even when no journal was made, for example when Resume fails after its claim.
CJournaledJob::~CJournaledJob()
{
    if (m_journal) {
        m_journal->Flush();
        m_journal.reset();
    }
    m_store.Release(m_id);
}

std::unique_ptr<CJournaledJob> CJournaledJob::Create(CJobStore &store, const JobHeader &header,
                                                     const QList<messages::RecipientRow> &rows, QString *error,
                                                     bool hold)
{
    const std::optional<qint64> id = store.CreateJob(header, rows, error);
    if (!id)
        return nullptr;
    // If Claim fails, the job already created in the store stays there and nothing is returned.
    // With hold false no claim is taken, but the destructor still calls Release.
    if (hold && !store.Claim(*id, error))
        return nullptr;
    std::unique_ptr<CJournaledJob> job(new CJournaledJob(store, *id));
    job->m_header = header;
    job->m_header.id = *id;
    job->m_header.rowCount = int(rows.size());
    job->m_rows = rows;
    // The journal's states are value-initialized, one per row, and share the rows' indexes.
    job->m_journal = std::make_unique<CJobJournal>(store, *id, std::vector<JobRowState>(std::size_t(rows.size())));
    job->m_journal->AwaitReports(StoredDeliveryReports(job->m_header));
    return job;
}

std::unique_ptr<CJournaledJob> CJournaledJob::Share(CJobStore &store, qint64 id, QString *error)
{
    const std::optional<JobHeader> header = store.LoadJob(id, error);
    if (!header)
        return nullptr;
    // Any state other than Running is refused, including Scheduled and Stopped.
    if (header->state != JobState::Running) {
        if (error)
            *error = QStringLiteral("Job %1 is %2: no host can join it.").arg(id).arg(JobStateName(header->state, false));
        return nullptr;
    }
    QString loadError;
    const std::vector<JobRowRecord> rows = store.LoadRows(id, &loadError);
    // LoadRows reports failure only through loadError. An empty vector alone is not an error.
    if (!loadError.isEmpty()) {
        if (error)
            *error = loadError;
        return nullptr;
    }
    std::unique_ptr<CJournaledJob> job(new CJournaledJob(store, id));
    job->m_header = *header;
    std::vector<JobRowState> states;
    states.reserve(rows.size());
    job->m_rows.reserve(qsizetype(rows.size()));
    for (const JobRowRecord &row : rows) {
        states.push_back(row.state);
        // Every row is kept, so m_jobRows stays empty here.
        job->m_rows.append({row.number, row.message});
    }
    job->m_journal = std::make_unique<CJobJournal>(store, id, std::move(states));
    job->m_journal->AwaitReports(StoredDeliveryReports(job->m_header));
    return job;
}

std::unique_ptr<CJournaledJob> CJournaledJob::Resume(CJobStore &store, qint64 id, bool resendUnknown, QString *error)
{
    const std::optional<JobHeader> header = store.LoadJob(id, error);
    if (!header)
        return nullptr;
    // The claim comes before the rows are read, so no other process changes them meanwhile. Every
    // later nullptr return frees the claim through the destructor.
    if (!store.Claim(id, error))
        return nullptr;
    std::unique_ptr<CJournaledJob> job(new CJournaledJob(store, id));
    job->m_header = *header;
    QString loadError;
    const std::vector<JobRowRecord> rows = store.LoadRows(id, &loadError);
    if (!loadError.isEmpty()) {
        if (error)
            *error = loadError;
        return nullptr;
    }
    std::vector<JobRowState> states;
    states.reserve(rows.size());
    for (const JobRowRecord &row : rows)
        states.push_back(row.state);
    job->m_journal = std::make_unique<CJobJournal>(store, id, std::move(states));
    job->m_journal->AwaitReports(StoredDeliveryReports(job->m_header));
    CJobJournal &journal = *job->m_journal;

    // A missing "retries" reads as 0 and a missing "skipDuplicates" as false.
    const int retries = header->options.value(QStringLiteral("retries")).toInt();
    const bool skipDuplicates = header->options.value(QStringLiteral("skipDuplicates")).toBool();
    // The key of each number is trimmed and case-folded; each key maps to the first index holding
    // it. Duplicates are judged over all rows, so a later copy is skipped even when the first was
    // sent in an earlier run.
    QHash<QString, int> firstOf;
    for (const JobRowRecord &row : rows) {
        const QString key = row.number.trimmed().toCaseFolded();
        if (!firstOf.contains(key))
            firstOf.insert(key, row.index);
    }
    for (const JobRowRecord &row : rows) {
        JobRowState state = row.state;
        // Settled as Unknown and then judged as Unknown below, so it is sent again only with
        // resendUnknown.
        if (state == JobRowState::HandedOver) {
            // In flight when the last run ended: it may have gone out.
            journal.Settle(row.index, JobRowState::Unknown, EndedBeforeVerdictText());
            ++job->m_madeUnknown;
            state = JobRowState::Unknown;
        }
        bool send = false;
        switch (state) {
        case JobRowState::Waiting:
        case JobRowState::Stopped:
        case JobRowState::NotSent:
            send = true;
            break;
        case JobRowState::Refused:
        case JobRowState::Failed:
            // With retries 2, a failed row with 2 attempts is sent again; one with 3 is not.
            send = row.attempts <= retries;
            break;
        case JobRowState::Unknown:
        case JobRowState::PartlySent:
            send = resendUnknown;
            break;
        default:
            break;
        }
        if (!send)
            continue;
        // The reset comes before the duplicate check, so a skipped row moves from its old state
        // through the reset to Skipped.
        if (state != JobRowState::Waiting)
            journal.Reset(row.index);
        if (skipDuplicates && firstOf.value(row.number.trimmed().toCaseFolded()) != row.index) {
            journal.Settle(row.index, JobRowState::Skipped, OutcomeText(SendOutcome::Skipped));
            continue;
        }
        // m_rows and m_jobRows grow together: JobRows()[i] is the job row of Rows()[i].
        job->m_rows.append({row.number, row.message});
        job->m_jobRows.push_back(row.index);
    }
    // A job with nothing left was done when its last run ended, however it ended.
    if (job->m_rows.isEmpty() && header->state == JobState::Running)
        journal.SetState(JobState::Finished);
    // Taken up (a scheduled job begun, a stopped one resumed): running again,
    // so a process that ends before it does leaves it interrupted.
    if (!job->m_rows.isEmpty() && header->state != JobState::Running)
        journal.SetState(JobState::Running);
    // The flush comes before the emptiness check, so the Unknown settles and a Finished state are
    // committed even when no job is returned.
    if (!journal.Flush()) {
        if (error)
            *error = journal.Error();
        return nullptr;
    }
    if (job->m_rows.isEmpty()) {
        if (error)
            *error = QStringLiteral("Job %1 has no rows left to send.").arg(id);
        return nullptr;
    }
    return job;
}

// These keys must match the ones ApplyStoredOptions and Resume read back ("retries",
// "skipDuplicates").
QJsonObject StoredOptionsOf(const settings::CMainOptions &options)
{
    return QJsonObject{
        {QStringLiteral("skipDuplicates"), options.SkipDuplicates.load()},
        {QStringLiteral("exclusion"), options.UseExclusion.load()},
        {QStringLiteral("retries"), options.RetryAttempts.load()},
        {QStringLiteral("resendUnknown"), options.ResendUnknown.load()},
        {QStringLiteral("pauseEvery"), options.PauseEvery.load()},
        {QStringLiteral("pauseSeconds"), options.PauseSeconds.load()},
        {QStringLiteral("saveSentItems"), options.SaveSentItems.load()},
        {QStringLiteral("saveTemplates"), options.SaveToTemplates.load()},
    };
}

// "deliveryReports" is read back by StoredDeliveryReports and "textMode" by StoredTextMode.
QJsonObject StoredMessageOf(const settings::CMainOptions &options, bool textMode)
{
    return QJsonObject{
        {QStringLiteral("unicode"), options.Unicode.load()},
        {QStringLiteral("flash"), options.Flash.load()},
        {QStringLiteral("textMode"), textMode},
        {QStringLiteral("deliveryReports"), options.DeliveryReports.load()},
    };
}

// A key missing from the stored JSON sets its option to false or 0.
void ApplyStoredOptions(const JobHeader &header, settings::CMainOptions &options)
{
    const QJsonObject &o = header.options;
    options.SkipDuplicates = o.value(QStringLiteral("skipDuplicates")).toBool();
    options.UseExclusion = o.value(QStringLiteral("exclusion")).toBool();
    options.RetryAttempts = o.value(QStringLiteral("retries")).toInt();
    options.ResendUnknown = o.value(QStringLiteral("resendUnknown")).toBool();
    options.PauseEvery = o.value(QStringLiteral("pauseEvery")).toInt();
    options.PauseSeconds = o.value(QStringLiteral("pauseSeconds")).toInt();
    options.SaveSentItems = o.value(QStringLiteral("saveSentItems")).toBool();
    options.SaveToTemplates = o.value(QStringLiteral("saveTemplates")).toBool();
    options.Unicode = header.message.value(QStringLiteral("unicode")).toBool();
    options.Flash = header.message.value(QStringLiteral("flash")).toBool();
    options.DeliveryReports = StoredDeliveryReports(header);
}

bool StoredDeliveryReports(const JobHeader &header)
{
    return header.message.value(QStringLiteral("deliveryReports")).toBool();
}

bool StoredTextMode(const JobHeader &header)
{
    return header.message.value(QStringLiteral("textMode")).toBool();
}

void FillFromStore(StatusList &list, const JobHeader &header, const std::vector<JobRowRecord> &rows)
{
    // Labels are keyed by PortOfEntry of each device entry. A row whose device has no label is
    // shown as "COM" followed by its port number.
    QHash<int, QString> labels;
    for (const QString &label : header.devices)
        labels.insert(PortOfEntry(label), label);
    QList<messages::RecipientRow> plain;
    plain.reserve(qsizetype(rows.size()));
    for (const JobRowRecord &row : rows)
        plain.append({row.number, row.message});
    list.Fill(plain);
    // Rows are matched by position, which relies on Fill having made one status row per stored row
    // in the same order.
    list.UpdateAll([&](int index, StatusRow &status) {
        const JobRowRecord &row = rows[std::size_t(index)];
        status = StatusRowOf(row, labels.value(row.device, QStringLiteral("COM%1").arg(row.device)));
        return true;
    });
}

} // namespace velmo::sending
