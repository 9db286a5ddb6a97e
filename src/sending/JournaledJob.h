#pragma once
// The one way a job becomes durable, for the window, velmo-cli send-list and
// a resume alike: a new job is created in the store with every row waiting;
// a job taken up again has its rows that were in flight at a crash made
// unknown, and gives this run only the rows still to send. Either way this
// process holds the job (no second process sends it) until the object ends.

#include "settings/MainOptions.h"
#include "sending/JobJournal.h"
#include "sending/JobStore.h"

#include <QList>

#include <memory>
#include <vector>

namespace velmo::sending {

class CJournaledJob {
public:
    ~CJournaledJob(); // commits what is queued and lets the job go
    CJournaledJob(const CJournaledJob &) = delete;
    CJournaledJob &operator=(const CJournaledJob &) = delete;

    // A new job of `rows`; nothing with *error when the store refused it.
    // `hold`: this process alone works it (a shared job is held by its hosts' leases instead).
    static std::unique_ptr<CJournaledJob> Create(CJobStore &store, const JobHeader &header,
                                                 const QList<messages::RecipientRow> &rows, QString *error,
                                                 bool hold = true);
    // Shared job `id` as it stands, every row of it, to work with the other
    // hosts: nothing is changed or held here. Nothing with *error when it
    // cannot be read or is no longer running.
    static std::unique_ptr<CJournaledJob> Share(CJobStore &store, qint64 id, QString *error);
    // Job `id` taken up again: rows waiting, stopped or not sent, rows
    // refused or failed that have retries left (a row's attempts are at most
    // the job's retries), and with `resendUnknown` the unknown and partly
    // sent ones. When the job skips duplicates, a row whose number came
    // earlier in the job is skipped. Nothing with *error when another process
    // holds the job or nothing is left to send.
    static std::unique_ptr<CJournaledJob> Resume(CJobStore &store, qint64 id, bool resendUnknown, QString *error);

    qint64 Id() const { return m_id; }
    const JobHeader &Header() const { return m_header; }
    // The rows this run sends, and the job row of each.
    const QList<messages::RecipientRow> &Rows() const { return m_rows; }
    const std::vector<int> &JobRows() const { return m_jobRows; }
    CJobJournal &Journal() { return *m_journal; }
    // Rows the resume made unknown (in flight when the last run ended).
    int MadeUnknown() const { return m_madeUnknown; }

private:
    CJournaledJob(CJobStore &store, qint64 id) : m_store(store), m_id(id) {}

    CJobStore &m_store;
    qint64 m_id;
    JobHeader m_header;
    QList<messages::RecipientRow> m_rows;
    std::vector<int> m_jobRows;
    std::unique_ptr<CJobJournal> m_journal;
    int m_madeUnknown = 0;
};

// The options a job keeps (duplicates, exclusion, retries, the pause, what is
// saved) and its message settings (Unicode, flash, text mode), as stored, and
// back: a resumed job runs with its own.
QJsonObject StoredOptionsOf(const settings::CMainOptions &options);
QJsonObject StoredMessageOf(const settings::CMainOptions &options, bool textMode);
void ApplyStoredOptions(const JobHeader &header, settings::CMainOptions &options);
bool StoredTextMode(const JobHeader &header);
// The job asked for delivery reports ("Ask for delivery reports").
bool StoredDeliveryReports(const JobHeader &header);

// The rows of a stored job as a StatusList (for "jobs show" and its export),
// the device labels taken from the job's devices by port.
void FillFromStore(StatusList &list, const JobHeader &header, const std::vector<JobRowRecord> &rows);

} // namespace velmo::sending
