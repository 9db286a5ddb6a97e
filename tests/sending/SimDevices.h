#pragma once
// Several simulated modems on real pseudo-terminals, COM400, COM401, ...,
// each with its own sender for a send job.

#include "SimModemServer.h"
#include "modem/Pacing.h"
#include "platform/PosixSerial.h"
#include "sending/SendJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace velmo::test {

// Quiet times long enough for a busy machine, short enough that a modem
// that stops answering costs a test a fraction of a second per row.
inline modem::Pacing FastJobPacing()
{
    modem::Pacing p = modem::Pacing::Fast();
    p.quietTimeMs = p.directLineTimeoutMs = p.directWriteTimeoutMs = 300 * modem::Pacing::kTestTimeScale;
    // Bounds of their own, so a modem that falls silent costs the test
    // milliseconds, not the half minute a real network may take; still wide
    // enough that a loaded machine never turns a late verdict into a failure.
    p.readDeadlineMs = 6000 * modem::Pacing::kTestTimeScale;
    p.verdictTimeoutMs = 2000 * modem::Pacing::kTestTimeScale;
    p.readyDeadlineMs = 600 * modem::Pacing::kTestTimeScale;
    return p;
}
// The system's dialogue at a quick pace, with the same wide bounds as above:
// a verdict late on a loaded machine must not send a healthy modem away.
inline modem::Pacing SlowJobPacing()
{
    modem::Pacing p = modem::Pacing::ForTests(60);
    p.readDeadlineMs = std::max(p.readDeadlineMs, 6000 * modem::Pacing::kTestTimeScale);
    p.verdictTimeoutMs = std::max(p.verdictTimeoutMs, 2000 * modem::Pacing::kTestTimeScale);
    p.readyDeadlineMs = std::max(p.readyDeadlineMs, 600 * modem::Pacing::kTestTimeScale);
    return p;
}

// Simulated modems on COM400, COM401, ..., nothing opened yet (a job's
// assembly opens them).
struct CSimPorts {
    explicit CSimPorts(int count, const sim::SimFaults &faults = {},
                       const sim::SimProfile &profile = sim::SimProfile::Default())
    {
        platform::CComPortMap map;
        for (int i = 0; i < count; ++i) {
            auto server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
            if (!server)
                return;
            server->SetFaults(faults);
            map.Map(unsigned(400 + i), server->DevicePath());
            servers.push_back(std::move(server));
        }
        opener = std::make_unique<platform::CPosixSerialOpener>(map);
        environment.stopSendingFlag = &state.StopSendingFlag;
        environment.concatReference = &state.ConcatReference;
    }
    bool ok() const { return error.isEmpty(); }

    // Accepted submissions per destination, over every modem but `except`.
    std::map<QString, int> Accepted(int except = -1) const
    {
        std::map<QString, int> accepted;
        for (int i = 0; i < int(servers.size()); ++i)
            if (i != except)
                for (const sim::SimSubmission &s : servers[std::size_t(i)]->Submissions())
                    if (s.accepted)
                        accepted[s.destination]++;
        return accepted;
    }

    // Messages each destination may have received, over every modem: the
    // accepted ones and those taken without a verdict (they may have gone
    // out); refusals do not count.
    std::map<QString, int> Taken() const
    {
        std::map<QString, int> taken = Accepted();
        for (const auto &server : servers)
            for (const sim::SimSubmission &s : server->Refused())
                if (s.errorLine.isEmpty())
                    taken[s.destination]++;
        return taken;
    }

    QString error;
    sending::CSendingState state;
    modem::CSendEnvironment environment;
    std::vector<std::unique_ptr<sim::CSimModemServer>> servers;
    std::unique_ptr<platform::CPosixSerialOpener> opener;
};

// The same modems, each opened with its own sender for a send job.
struct CSimDevices : CSimPorts {
    CSimDevices(int count, const modem::Pacing &pacing, const sim::SimFaults &faults = {},
                const sim::SimProfile &profile = sim::SimProfile::Default())
        : CSimPorts(count, faults, profile)
    {
        if (!error.isEmpty())
            return;
        for (int i = 0; i < count; ++i) {
            senders.push_back(std::make_unique<sending::CModemRowSender>(opener.get(), pacing, unsigned(400 + i), 1,
                                                                         false, environment));
            const QString openError = senders.back()->Open();
            if (!openError.isEmpty())
                error = openError;
            sending::DeviceAssignment device;
            device.DeviceIndex = i;
            device.PortNumber = 400 + i;
            device.SmsMode = 1;
            device.DeviceLabel = QStringLiteral("COM%1 - SimModem 1").arg(400 + i);
            setup.Devices.push_back(device);
            setup.Senders.push_back(senders.back().get());
        }
    }

    std::vector<std::unique_ptr<sending::CModemRowSender>> senders;
    sending::SendJobSetup setup;
};

// Rows of numbers +44770<first>, +44770<first + 1>, ..., each with its own message.
inline QList<messages::RecipientRow> NumberedRows(int count, int first)
{
    QList<messages::RecipientRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("+44770%1").arg(first + i), QStringLiteral("Message %1").arg(i)});
    return rows;
}

} // namespace velmo::test
