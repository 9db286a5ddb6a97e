#pragma once
// Texts and limits the main window and its dialogs share.

#include <QRegularExpression>
#include <QString>

namespace velmo::ui {

// The number field takes a number as people write it, with blanks, dashes
// and brackets; the 20-character rule applies to the number once normalised,
// so a number that is too long is refused by the number rule, never cut.
constexpr int kNumberFieldMaxLength = 40;
constexpr int kComposerMaxLength = 1600;

inline QString CharactersText(int count)
{
    return QStringLiteral("%1 Characters").arg(count);
}

inline QString TotalNumbersText(int count)
{
    return QStringLiteral("Total Numbers : %1").arg(count);
}

// "Shared job database", beside the main window's Send.
inline const char *const kJobDatabaseHint =
    "Empty: each job is kept on this computer alone. Else the PostgreSQL database that keeps a job other "
    "computers join to send it with their own devices: a connection string (host=db.example dbname=velmo "
    "user=velmo) or a service name (service=velmo). Never write a password here: it belongs in the password "
    "file (~/.pgpass) or the service file (~/.pg_service.conf).";

// What the sending window of a shared job says, so another computer can join
// it: the command as it can be pasted into a shell (the database quoted).
inline QString SharedJobText(qint64 job, const QString &database)
{
    QString quoted = database.trimmed();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+,=-]+$"));
    if (!plain.match(quoted).hasMatch())
        quoted = QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return QStringLiteral("Job %1 is shared: other hosts join it with velmo-cli join %1 --job-store %2 "
                          "--devices PORT[,PORT...]")
        .arg(job)
        .arg(quoted);
}

} // namespace velmo::ui
