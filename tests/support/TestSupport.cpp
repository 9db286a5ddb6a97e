/*
 * File helpers and Python runners for the tests: raw reads and writes, a UTF-16LE encoder, and
 * snippets run by the system Python with their output captured.
 */
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

namespace velmo::test {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure.
    return file.write(bytes) == bytes.size();
}

QByteArray Utf16Le(const QString &text, bool withMark)
{
    QByteArray out;
    if (withMark)
        out.append("\xFF\xFE", 2);
    // Each UTF-16 unit is written low byte first. A character outside the BMP is already two units
    // in the QString, so Δ (U+0394) becomes 94 03 and an emoji becomes four bytes.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

bool PythonHas(const QString &module)
{
    QProcess python;
    python.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

QString RunPython(const QString &code, const QStringList &arguments, QString *error)
{
    QProcess python;
    python.start(QString::fromLatin1(kPython), QStringList{QStringLiteral("-c"), code} + arguments);
    // A timeout after two minutes, a crash or a nonzero exit all count as failure, and standard
    // error becomes the message.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace velmo::test
