#pragma once
// Which job store a job is kept in, by the one setting that names it: empty
// is the local SQLite store of the data folder; anything else names a shared
// database (a libpq connection string, a "postgresql://" URI or a service
// name from the service file). The window and velmo-cli open a store through
// OpenJobStore only, so the two never disagree on what a target means.
//
// A target is typed on a command line or kept in a setting, both of which
// other users of the machine may read (ps, the settings file): one that holds
// a password is refused before anything connects. The password belongs in
// libpq's own places (the password file, the service file, PGPASSWORD).

#include "sending/JobStore.h"

#include <QString>

#include <memory>

namespace velmo::sending {

class CSharedJobStore;

// True when `target` names a shared database rather than the local store.
bool IsSharedTarget(const QString &target);

// Why `target` may not be used, in the user's words (it never repeats the
// target); empty when it may. Only a password in it is refused here: what
// libpq cannot read is said by the store when it opens.
QString TargetRefusal(const QString &target);

// The job store `target` names: the local store at `localPath` (created when
// missing) or the shared database. Nothing, with *error naming where (never a
// password), when it is refused or cannot be opened or reached.
std::unique_ptr<CJobStore> OpenJobStore(const QString &target, const QString &localPath, QString *error);

// The shared operations of `store`, when it has them (a shared database).
CSharedJobStore *SharedOf(CJobStore *store);

} // namespace velmo::sending
