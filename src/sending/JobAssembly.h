#pragma once
// The one way a send job is put together, for the window, velmo-cli
// send-list and a resume alike, in three steps so a window can run the slow
// ones on a worker and ask its questions between them:
//
//   Begin        the job's rows and settings: a new list, or a stored job
//                taken up again (held by this process from then on);
//   OpenDevices  its devices, each opened and asked "AT"; the caller decides
//                on an outcome where some did not open;
//   Finish       the job stored (a new one) and its setup made, or why not.

#include "settings/AppPaths.h"
#include "settings/MainOptions.h"
#include "messages/RecipientList.h"
#include "sending/JobClock.h"
#include "sending/JobDevices.h"
#include "sending/JobSchedule.h"
#include "sending/JobShare.h"
#include "sending/JournaledJob.h"
#include "sending/SendJob.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::storage {
class CStoreLocks;
}
namespace velmo::messages {
class CSentTemplates;
}

namespace velmo::sending {

struct JobRequest {
    QString origin;                     // "window" or "velmo-cli", as the store keeps it
    QList<messages::RecipientRow> rows; // a new job's list
    qint64 resume = 0;                  // the stored job taken up again instead; 0 for a new one
    bool resendUnknown = false;         // a resume sends the unknown rows again too
    CJobStore *store = nullptr;
    const settings::CAppPaths *paths = nullptr; // the sent items store and the exclusion lists
    storage::CStoreLocks *locks = nullptr;
    messages::CSentTemplates *templates = nullptr; // kept to with "Save sent message to Templates"
    CJobClock clock;
    JobSchedule schedule;   // a new job's start and allowed hours (a resumed job keeps its own)
    JobClockNow localClock; // the local time the job's gate reads; none: no gate
    // A job shared with other hosts through `store` (which must be a
    // CSharedJobStore): a new one this host starts, or `join`, the id of one
    // another host started (its rows and settings come from the store).
    bool shared = false;
    qint64 join = 0;
    QString hostName;       // this host, as the rows show it
    SharePacing sharePacing;
};

// A job ready to start: CSendJob runs `setup` over `rows`.
struct ReadyJob {
    std::unique_ptr<CJobDevices> devices; // open for the whole job
    // This host's part in a shared job (setup.Share); it must outlive the
    // CSendJob that runs `setup`, and leaves the job after the journal's
    // last commit. Null for a job of this host alone.
    std::unique_ptr<CJobShare> share;
    // The job in the job store; setup.Journal is its journal. Null only for
    // a job kept in memory (tests of the window alone).
    std::unique_ptr<CJournaledJob> journal;
    SendJobSetup setup;
    QList<messages::RecipientRow> rows;
    // The job's own options when they are not the caller's (a resume from
    // the window keeps those it was created with); null: the caller's.
    std::unique_ptr<settings::CMainOptions> options;
    JobSchedule schedule; // the job's start and allowed hours, for the text of a waiting job
};

class CJobAssembly {
public:
    // A new job of request.rows with `options`, or stored job request.resume
    // with its own options written into `options` (only "resend unknown" may
    // be added). Nothing, with *refusal, when the stored job cannot be taken up.
    static std::unique_ptr<CJobAssembly> Begin(JobRequest request, settings::CMainOptions &options,
                                               QString *refusal);

    bool Resumed() const { return m_journal != nullptr && m_request.join <= 0; }
    bool Joined() const { return m_request.join > 0; }
    // A resumed job's own text mode (a new job's is its devices').
    bool StoredTextMode() const { return m_storedTextMode; }
    qint64 ResumedId() const { return m_journal ? m_journal->Id() : 0; }
    // Rows a resume made unknown: they were on their way when the last run ended.
    int MadeUnknown() const { return m_journal ? m_journal->MadeUnknown() : 0; }
    int RowCount() const { return int(m_rows.size()); }

    // `allDevices`: every device runs (else the first one alone).
    ProbeOutcome OpenDevices(const std::vector<DeviceAssignment> &devices, bool allDevices,
                             const platform::CSerialOpener *opener,
                             const modem::Pacing &pacing, bool nonOverlapped,
                             const modem::CSendEnvironment &environment);
    // With the devices that opened. Refused (*refusal) when none did, or the
    // store would not take the job: nothing has been sent.
    std::optional<ReadyJob> Finish(QString *refusal);

private:
    CJobAssembly(JobRequest request, settings::CMainOptions &options)
        : m_request(std::move(request)), m_options(options)
    {
    }

    bool SettleSharedRules(const QStringList &exclusions, const QStringList &optedOut, QString *error);

    JobRequest m_request;
    settings::CMainOptions &m_options;
    std::unique_ptr<CJournaledJob> m_journal;
    QList<messages::RecipientRow> m_rows;
    bool m_storedTextMode = false;
    std::unique_ptr<CJobDevices> m_devices;
    ProbeOutcome m_probe;
    bool m_allDevices = true;
};

} // namespace velmo::sending
