#include "sending/JobStoreTarget.h"

#include "sending/PgJobStore.h"
#include "sending/SharedJobStore.h"
#include "sending/SqliteJobStore.h"

#include <libpq-fe.h>

namespace velmo::sending {
namespace {

// As CPgJobStore::Open reads a target: a bare word is a service name.
bool IsServiceName(const QString &target)
{
    const QString trimmed = target.trimmed();
    return !trimmed.contains(QLatin1Char('=')) && !trimmed.startsWith(QLatin1String("postgresql://"))
           && !trimmed.startsWith(QLatin1String("postgres://"));
}

// Whether libpq reads a password out of the target itself ("password=...",
// "user:secret@" or "?password=" in a URI). An unreadable target holds none
// that libpq would use; CPgJobStore::Open refuses it without quoting it.
bool HoldsPassword(const QString &target)
{
    if (IsServiceName(target))
        return false;
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(target.trimmed().toUtf8().constData(), &why);
    PQfreemem(why);
    if (!options)
        return false;
    bool found = false;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        found = found || (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val);
    PQconninfoFree(options);
    return found;
}

} // namespace

bool IsSharedTarget(const QString &target)
{
    return !target.trimmed().isEmpty();
}

QString TargetRefusal(const QString &target)
{
    if (!IsSharedTarget(target) || !HoldsPassword(target))
        return QString();
    return QStringLiteral("The job database's connection string holds a password, which every user of this machine "
                          "can read while the program runs. Leave it out and keep it in the password file "
                          "(~/.pgpass), the service file (~/.pg_service.conf, named by service=...) or the "
                          "environment variable PGPASSWORD.");
}

std::unique_ptr<CJobStore> OpenJobStore(const QString &target, const QString &localPath, QString *error)
{
    if (!IsSharedTarget(target)) {
        QString why;
        std::unique_ptr<CJobStore> store = CSqliteJobStore::Open(localPath, &why);
        if (!store && error)
            *error = QStringLiteral("The job store cannot be opened: %1").arg(why);
        return store;
    }
    if (const QString refusal = TargetRefusal(target); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return nullptr;
    }
    return CPgJobStore::Open(target, error);
}

CSharedJobStore *SharedOf(CJobStore *store)
{
    return dynamic_cast<CSharedJobStore *>(store);
}

} // namespace velmo::sending
