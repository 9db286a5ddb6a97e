#pragma once
// Files checked by readers we did not write: Python snippets run by the
// system's python3 (openpyxl, xlrd, html.parser).

#include <QString>
#include <QStringList>

namespace velmo::test {

constexpr const char *kPython = "/usr/bin/python3";

// True when `module` imports in the system Python.
bool PythonHas(const QString &module);
// Runs a Python snippet with arguments; its standard output, or a null
// string with *error set when it failed.
QString RunPython(const QString &code, const QStringList &arguments, QString *error);

} // namespace velmo::test
