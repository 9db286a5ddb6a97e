/*
 * Assembles a send job in three calls that share the object's state. Begin fixes the rows and
 * options: from the request for a new job, or from the store's journal for a resumed or joined
 * one. OpenDevices opens the devices and keeps the probe outcome. Finish must come after it: it
 * stores a new job's journal, settles a shared job's duplicates and exclusions, joins the share,
 * and then moves the devices and journal into the ReadyJob.
 */
#include "sending/JobAssembly.h"

#include "records/OptOut.h"
#include "messages/TemplateStore.h"
#include "sending/JobCost.h"
#include "sending/RowRules.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace velmo::sending {

std::unique_ptr<CJobAssembly> CJobAssembly::Begin(JobRequest request, settings::CMainOptions &options,
                                                  QString *refusal)
{
    // The constructor is private, so the object is made with `new` here rather than through
    // make_unique.
    std::unique_ptr<CJobAssembly> assembly(new CJobAssembly(std::move(request), options));
    JobRequest &r = assembly->m_request;
    // `join` is checked before `resume`, so a request carrying both is treated as a join.
    if (r.join > 0) {
        // Joined: the shared job's rows and settings, as its first host made them.
        if (!r.store) {
            *refusal = QStringLiteral("The job store cannot be opened.");
            return nullptr;
        }
        assembly->m_journal = CJournaledJob::Share(*r.store, r.join, refusal);
        if (!assembly->m_journal)
            return nullptr;
        // The stored options overwrite the caller's, so this host runs with the settings the job
        // was created with.
        ApplyStoredOptions(assembly->m_journal->Header(), options);
        assembly->m_storedTextMode = sending::StoredTextMode(assembly->m_journal->Header());
        assembly->m_rows = assembly->m_journal->Rows();
        return assembly;
    }
    // A new job: the rows are copied from the request, and its journal is only created in Finish.
    if (r.resume <= 0) {
        assembly->m_rows = r.rows;
        return assembly;
    }
    if (!r.store) {
        *refusal = QStringLiteral("The job store cannot be opened.");
        return nullptr;
    }
    // Taken up again: the rows still to send, with the job's own settings.
    assembly->m_journal = CJournaledJob::Resume(*r.store, r.resume, r.resendUnknown, refusal);
    if (!assembly->m_journal)
        return nullptr;
    ApplyStoredOptions(assembly->m_journal->Header(), options);
    // The request can turn "resend unknown" on for this run but never off: it is ORed with the
    // stored value.
    options.ResendUnknown = options.ResendUnknown.load() || r.resendUnknown;
    assembly->m_storedTextMode = sending::StoredTextMode(assembly->m_journal->Header());
    assembly->m_rows = assembly->m_journal->Rows();
    return assembly;
}

ProbeOutcome CJobAssembly::OpenDevices(const std::vector<DeviceAssignment> &devices, bool allDevices,
                                       const platform::CSerialOpener *opener, const modem::Pacing &pacing,
                                       bool nonOverlapped, const modem::CSendEnvironment &environment)
{
    m_allDevices = allDevices;
    m_devices = std::make_unique<CJobDevices>(opener, pacing, nonOverlapped, environment);
    m_probe = m_devices->Open(devices);
    return m_probe;
}

bool CJobAssembly::SettleSharedRules(const QStringList &exclusions, const QStringList &optedOut, QString *error)
{
    // Every host sends the rows its first host's rules left: duplicates and
    // excluded numbers are settled once, before any host takes a row.
    QSet<QString> excluded;
    // The exclusion list counts only with UseExclusion on, while opted-out numbers always count.
    // Keys are trimmed and case-folded, so " 0123" and "0123" are one number.
    if (m_options.UseExclusion.load())
        for (const QString &number : exclusions)
            excluded.insert(number.trimmed().toCaseFolded());
    for (const QString &number : optedOut)
        excluded.insert(number.trimmed().toCaseFolded());
    const bool skipDuplicates = m_options.SkipDuplicates.load();
    QSet<QString> seen;
    CJobJournal &journal = m_journal->Journal();
    for (int index = 0; index < m_rows.size(); ++index) {
        const QString key = m_rows[index].Number.trimmed().toCaseFolded();
        if (excluded.contains(key))
            journal.Settle(index, JobRowState::Excluded, OutcomeText(SendOutcome::Excluded));
        else if (skipDuplicates && seen.contains(key))
            journal.Settle(index, JobRowState::Skipped, OutcomeText(SendOutcome::Skipped));
        // Each number goes into `seen` whatever happened to it, so for rows A, A, B with
        // SkipDuplicates on, the second A is settled Skipped.
        seen.insert(key);
    }
    // The settles reach the store only through Flush; when it fails, the journal's error goes back
    // and Finish refuses the job.
    if (journal.Flush())
        return true;
    *error = journal.Error();
    return false;
}

std::optional<ReadyJob> CJobAssembly::Finish(QString *refusal)
{
    // Without OpenDevices, m_devices is null and m_probe keeps its default kind NoDevices, so the
    // refusal is kNoDeviceText.
    if (!m_devices || m_probe.opened.empty()) {
        *refusal = m_probe.Message();
        return std::nullopt;
    }
    const JobRequest &r = m_request;
    ReadyJob ready;
    ready.setup.Devices = m_probe.opened;
    ready.setup.AllDevices = m_allDevices;
    ready.setup.Senders = m_devices->SendersFor(m_probe.opened);
    ready.setup.StoreLocks = r.locks;
    ready.setup.Clock = r.clock;
    if (r.paths)
        ready.setup.SentItemsStore = r.paths->SentItemStore();
    // The threads test against the lists and templates as they are on disk now.
    if (m_options.UseExclusion.load() && r.paths) {
        QString error;
        messages::CRecipientList::LoadExclusionNumbers(*r.paths, ready.setup.Exclusions, error);
    }
    if (r.paths && r.locks)
        ready.setup.OptedOut = records::OptedOutNumbersInForce(*r.paths, *r.locks);
    if (m_options.SaveToTemplates.load() && r.templates) {
        r.templates->Reload(nullptr);
        ready.setup.Templates = r.templates;
    }

    // Only a new job backed by a store gets its journal here; a resumed or joined job already has
    // one from Begin.
    if (!m_journal && r.store) {
        // The job goes to the store before any of it goes to a modem.
        JobHeader header;
        header.created = QDateTime::currentDateTime();
        header.origin = r.origin;
        header.options = StoredOptionsOf(m_options);
        StoreSchedule(r.schedule, header.options);
        header.message = StoredMessageOf(m_options, JobInTextMode(ready.setup));
        for (const DeviceAssignment &device : m_probe.opened)
            header.devices << device.DeviceLabel;
        QString why;
        m_journal = CJournaledJob::Create(*r.store, header, m_rows, &why, !r.shared);
        if (!m_journal) {
            *refusal = QStringLiteral("The job cannot be stored: %1").arg(why);
            return std::nullopt;
        }
        if (r.shared && !SettleSharedRules(ready.setup.Exclusions, ready.setup.OptedOut, &why)) {
            *refusal = QStringLiteral("The job cannot be stored: %1").arg(why);
            return std::nullopt;
        }
    }
    if (r.shared || r.join > 0) {
        // A store that is not a CSharedJobStore leaves `shared` null, so no share is joined and
        // the refusal carries the default `why`.
        auto *shared = dynamic_cast<CSharedJobStore *>(r.store);
        QString why = QStringLiteral("this job store is not shared with other hosts");
        QStringList labels;
        for (const DeviceAssignment &device : m_probe.opened)
            labels << device.DeviceLabel;
        if (shared)
            ready.share = CJobShare::Join(*shared, m_journal->Id(), r.hostName, labels, r.sharePacing, &why);
        if (!ready.share) {
            *refusal = QStringLiteral("This host cannot join job %1: %2").arg(m_journal->Id()).arg(why);
            return std::nullopt;
        }
        ready.setup.Share = ready.share.get();
        ready.setup.FirstPass = m_journal->Header().pass;
    }
    // Without a journal the job lives in memory only and takes its schedule from the request;
    // otherwise the stored options give it, so a resumed job keeps its own hours.
    if (m_journal) {
        ready.setup.Journal = &m_journal->Journal();
        ready.setup.JobRows = m_journal->JobRows();
        ready.schedule = ScheduleOf(m_journal->Header().options);
    } else {
        ready.schedule = r.schedule;
    }
    // Without a local clock the setup gets no gate.
    if (r.localClock)
        ready.setup.Gate = GateOf(ready.schedule, r.localClock);
    ready.rows = m_rows;
    // The devices and journal are moved out, so a second Finish finds m_devices null and refuses.
    ready.devices = std::move(m_devices);
    ready.journal = std::move(m_journal);
    return ready;
}

} // namespace velmo::sending
