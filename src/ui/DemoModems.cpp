/*
 * Starts the simulated modems for demo runs and keeps them alive. Start makes one server per
 * built-in profile on a pseudo-terminal. It maps consecutive COM numbers, from kFirstPort, to
 * their device paths. The servers live in m_servers until this object is destroyed.
 */
#include "ui/DemoModems.h"

#include "SimModemServer.h"
#include "SimProfile.h"
#include "platform/Trace.h"

namespace velmo::ui {

// Defaulted here, where the server type is complete, so the vector of unique_ptr can be built and
// destroyed.
CDemoModems::CDemoModems() = default;
CDemoModems::~CDemoModems() = default;

const sim::CSimModemServer &CDemoModems::Modem(std::size_t index) const
{
    // at() throws std::out_of_range for an index at or past Count().
    return *m_servers.at(index);
}

bool CDemoModems::Start(platform::CComPortMap &map, QString *error)
{
    const struct {
        const char *model;
        const char *imei;
    } devices[] = {{"SimModem 1", "356938035643809"}, {"SimModem 2", "356938035643817"}};
    unsigned port = kFirstPort;
    for (const auto &device : devices) {
        sim::SimProfile profile = sim::SimProfile::Default();
        profile.model = QString::fromLatin1(device.model);
        profile.imei = QString::fromLatin1(device.imei);
        auto server = sim::CSimModemServer::StartOnPty(profile, QString(), error);
        // A failure stops the loop; modems started before it stay mapped and owned, and Count()
        // reports them.
        if (!server)
            return false;
        qCDebug(trace::lcApp).noquote() << QStringLiteral("demo modem COM%1 on %2").arg(port).arg(server->DevicePath());
        // Ports follow profile order: the first profile gets COM400 and the second COM401.
        map.Map(port++, server->DevicePath());
        m_servers.push_back(std::move(server));
    }
    return true;
}

} // namespace velmo::ui
