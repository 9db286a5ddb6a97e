// Identification: the answer is the bare value (no "+CGMI: " prefix).

#include "SimCommandTable.h"

namespace velmo::sim {

namespace {

// Builds handlers that answer the exec form with the profile field the member pointer names, so
// one function serves every identity command. The test form answers a bare OK, and the read and
// set forms stay empty.
SimCommandHandlers Identity(QString SimProfile::*field)
{
    SimCommandHandlers handlers;
    handlers.exec = [field](SimContext &context, const SimCommand &) {
        return SimResult::Ok({context.profile.*field});
    };
    handlers.test = [](SimContext &, const SimCommand &) { return SimResult::Ok(); };
    return handlers;
}

} // namespace

void AddIdentityCommands(CSimCommandTable &table)
{
    table.Add("+CGMI", Identity(&SimProfile::manufacturer));
    table.Add("+CGMM", Identity(&SimProfile::model));
    table.Add("+CGMR", Identity(&SimProfile::revision));
    table.Add("+CGSN", Identity(&SimProfile::imei));
    table.Add("+CIMI", Identity(&SimProfile::imsi));
    // Aliases copy the handlers already added, so these must follow the Adds above.
    table.Alias("+GMI", "+CGMI");
    table.Alias("+GMM", "+CGMM");
    table.Alias("+GMR", "+CGMR");
    table.Alias("+GSN", "+CGSN");
}

} // namespace velmo::sim
