/*
 * Builds simulated modems for tests, each started on its own pseudo-terminal and mapped to
 * consecutive port numbers from kFirstPort. It also builds a serial opener over that map. Each
 * change to the map builds the opener again from it. One scratch folder shared by the whole
 * program supplies both the empty sys root and the paths of absent ports.
 */
#include "support/SimPorts.h"

#include <QDir>
#include <QTemporaryDir>

namespace velmo::test {

namespace {
// Lives as long as the test program: an empty folder is all it needs to be.
QTemporaryDir &ScratchFolder()
{
    static QTemporaryDir folder;
    return folder;
}
} // namespace

CSimPorts::CSimPorts(const std::vector<sim::SimProfile> &profiles)
{
    unsigned port = kFirstPort;
    for (const sim::SimProfile &profile : profiles) {
        QString error;
        auto server = sim::CSimModemServer::StartOnPty(profile, QString(), &error);
        // The first modem that fails to start ends the loop. Those already started stay mapped,
        // and ok() turns false because m_error is set.
        if (!server) {
            m_error = error;
            break;
        }
        m_map.Map(port++, server->DevicePath());
        m_servers.push_back(std::move(server));
    }
    m_emptyRoot = ScratchFolder().path() + QStringLiteral("/sys");
    // The sys folder is created under the scratch folder and left empty.
    QDir().mkpath(m_emptyRoot);
    Rebuild();
}

void CSimPorts::AddAbsentPort(unsigned port)
{
    // The path is never created, so opening this port finds nothing there.
    m_map.Map(port, ScratchFolder().path() + QStringLiteral("/absent%1").arg(port));
    Rebuild();
}

void CSimPorts::Rebuild()
{
    m_opener = std::make_unique<platform::CPosixSerialOpener>(m_map);
}

std::vector<unsigned> CSimPorts::Ports() const
{
    std::vector<unsigned> ports;
    for (const auto &[port, path] : m_map.Explicit())
        ports.push_back(port);
    return ports;
}

const QString &CSimPorts::EmptySysRoot() const
{
    return m_emptyRoot;
}

sim::SimProfile Phone(const char *model, const char *imei)
{
    sim::SimProfile profile = sim::SimProfile::Default();
    profile.model = QString::fromLatin1(model);
    profile.imei = QString::fromLatin1(imei);
    return profile;
}

} // namespace velmo::test
