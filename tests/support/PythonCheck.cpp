/*
 * Runs the system Python in two ways: as an import test for a module, and as a snippet with
 * arguments whose standard output is returned.
 */
#include "support/PythonCheck.h"

#include <QProcess>

namespace velmo::test {

bool PythonHas(const QString &module)
{
    QProcess python;
    python.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import ") + module});
    // Only a normal exit with code 0 within 30 seconds counts, so a missing interpreter or module
    // gives false.
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

QString RunPython(const QString &code, const QStringList &arguments, QString *error)
{
    QProcess python;
    python.start(QString::fromLatin1(kPython), QStringList{QStringLiteral("-c"), code} + arguments);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace velmo::test
