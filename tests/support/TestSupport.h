#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo::test {

// Whole file contents, or an empty array when it cannot be read.
QByteArray ReadAll(const QString &path);
// Writes bytes, replacing the file. Returns false on failure.
bool WriteAll(const QString &path, const QByteArray &bytes);
// UTF-16LE bytes with the byte-order mark.
QByteArray Utf16Le(const QString &text, bool withMark = true);

// The system Python, which has the other programs' workbook modules.
constexpr const char *kPython = "/usr/bin/python3";
// True when `module` imports in the system Python.
bool PythonHas(const QString &module);
// Runs a Python snippet with arguments; its standard output, or a null
// string with *error set when it failed.
QString RunPython(const QString &code, const QStringList &arguments, QString *error);

} // namespace velmo::test
