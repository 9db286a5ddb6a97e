#pragma once
// The simulated modem's commands: a name maps to one handler per form, so a
// new command is one Add() and a form a command lacks answers "operation not
// supported" by itself.

#include "SimCommandLine.h"
#include "SimProfile.h"
#include "SimResult.h"
#include "SimSmsStore.h"
#include "SimSubmit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace velmo::sim {

// What a handler may look at and change.
struct SimContext {
    SimProfile &profile;     // the running values
    const SimProfile &start; // the values ATZ and AT&F go back to
    SimPendingMessage *pending = nullptr; // filled by a command that returns SimResult::Prompt()
    CSimSmsStore *store = nullptr;        // the SIM's message storage
};

using SimHandler = std::function<SimResult(SimContext &, const SimCommand &)>;

struct SimCommandHandlers {
    SimHandler exec = {}; // AT+X (and basic commands with their digits)
    SimHandler read = {}; // AT+X?
    SimHandler test = {}; // AT+X=?
    SimHandler set = {};  // AT+X=<args>

    const SimHandler &For(SimCommandForm form) const;
};

class CSimCommandTable {
public:
    // Names as in SimCommand::name ("+CMGF", "E", "&F"); any case.
    void Add(const QString &name, SimCommandHandlers handlers);
    // Another name for a command already added (AT+GMI for AT+CGMI).
    void Alias(const QString &alias, const QString &name);
    const SimCommandHandlers *Find(const QString &name) const;
    QStringList Names() const;

private:
    std::map<QString, SimCommandHandlers> m_handlers;
};

// The commands a plain GSM modem has.
CSimCommandTable StandardCommands();

// The groups StandardCommands() is made of.
void AddBasicCommands(CSimCommandTable &table);      // E, Z, &F, I, V, Q
void AddIdentityCommands(CSimCommandTable &table);   // +CGMI, +CGMM, +CGMR, +CGSN, +CIMI and the +G forms
void AddControlCommands(CSimCommandTable &table);    // +CMEE, +CSCS
void AddNetworkCommands(CSimCommandTable &table);    // +COPS, +CSQ, +CBC
void AddSmsCommands(CSimCommandTable &table);        // +CMGF, +CSCA
void AddSubmitCommands(CSimCommandTable &table);     // +CMGS, +CSMP, +CSMS
void AddPhonebookCommands(CSimCommandTable &table);  // +CPBS, +CPBR
void AddStorageCommands(CSimCommandTable &table);    // +CNMI, +CNMA, +CPMS, +CMGL, +CMGR, +CMGD

} // namespace velmo::sim
