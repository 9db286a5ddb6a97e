// The main window's own readings of the devices for the inbox.

#include "ui/CKAVRI_VelmoDlg.h"

#include "devices/InboxSweep.h"
#include "platform/Trace.h"
#include "sending/DeliveryReports.h"
#include "ui/CSMS_Sending.h"
#include "ui/WindowWork.h"

#include <QApplication>

namespace velmo::ui {

inline const char *const kReadingDevicesText = "Reading the messages on the devices...";

void CKAVRI_VelmoDlg::SetInboxSweeps(bool on)
{
    if (!on) {
        m_inboxTimer.stop();
        return;
    }
    QString error;
    int minutes = records::InboxSettings::Defaults().sweepEveryMinutes;
    if (const auto store = records::CInboxStore::Open(m_state.Paths().InboxStore(), &error))
        minutes = store->ReadSettings().sweepEveryMinutes;
    m_inboxTimer.setInterval(minutes * 60 * 1000);
    connect(&m_inboxTimer, &QTimer::timeout, this, [this] { SweepInboxWhenIdle(); }, Qt::UniqueConnection);
    m_inboxTimer.start();
}

bool CKAVRI_VelmoDlg::SweepInboxWhenIdle()
{
    // Idle: nothing else may have a device open, and nothing may start to
    // while the window is disabled under the reading.
    if (m_exiting || m_state.Sending().SendingActive.load() || m_sending || m_launching.load() || !isEnabled()
        || QApplication::activeModalWidget() || IsListBusy())
        return false;
    devices::SweepRequest request;
    for (const devices::DeviceSetting &device : m_state.Devices().SelectedDevices())
        request.ports.push_back(device.port);
    if (request.ports.empty())
        return false;
    request.opener = &m_state.SerialOpener();
    request.pacing = m_state.GetPacing();
    request.paths = m_state.Paths();
    request.locks = &m_state.StoreLocks();
    if (sending::CJobStore *store = m_state.JobStore(nullptr))
        request.reports = sending::StoreReportSink(*store); // reports found there update their jobs
    devices::SweepRound round;
    {
        CWindowWork work(this, nullptr, QString::fromLatin1(kReadingDevicesText));
        RunOnWorker([&] { round = devices::SweepDevices(request); });
    }
    for (const QString &summary : round.summaries)
        qCDebug(trace::lcDevices).noquote() << "inbox:" << summary;
    return true;
}

} // namespace velmo::ui
