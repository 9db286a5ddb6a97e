/*
 * Keeps the simulated modem's command table, keyed by upper-cased names so that Add, Alias and
 * Find all ignore case. StandardCommands builds the table by running each group function in turn.
 * A later Add of the same name replaces the earlier handler set.
 */
#include "SimCommandTable.h"

namespace velmo::sim {

const SimHandler &SimCommandHandlers::For(SimCommandForm form) const
{
    switch (form) {
    case SimCommandForm::Exec:
        return exec;
    case SimCommandForm::Read:
        return read;
    case SimCommandForm::Test:
        return test;
    case SimCommandForm::Set:
        return set;
    }
    return exec;
}

void CSimCommandTable::Add(const QString &name, SimCommandHandlers handlers)
{
    m_handlers[name.toUpper()] = std::move(handlers);
}

void CSimCommandTable::Alias(const QString &alias, const QString &name)
{
    // Copies the handlers as they are now, so the alias must come after the Add of `name`. A later
    // Add of `name` does not reach the alias. An alias of a name not yet in the table is skipped
    // without any error.
    if (const SimCommandHandlers *handlers = Find(name))
        m_handlers[alias.toUpper()] = *handlers;
}

const SimCommandHandlers *CSimCommandTable::Find(const QString &name) const
{
    const auto it = m_handlers.find(name.toUpper());
    return it == m_handlers.end() ? nullptr : &it->second;
}

QStringList CSimCommandTable::Names() const
{
    QStringList names;
    for (const auto &entry : m_handlers)
        names.append(entry.first);
    return names;
}

CSimCommandTable StandardCommands()
{
    CSimCommandTable table;
    AddBasicCommands(table);
    AddIdentityCommands(table);
    AddControlCommands(table);
    AddNetworkCommands(table);
    AddSmsCommands(table);
    AddSubmitCommands(table);
    AddPhonebookCommands(table);
    AddStorageCommands(table);
    return table;
}

} // namespace velmo::sim
