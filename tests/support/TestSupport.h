#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QString>

namespace velmo::test {

// Whole file contents, or an empty array when it cannot be read.
QByteArray ReadAll(const QString &path);
// Writes bytes, replacing the file. Returns false on failure.
bool WriteAll(const QString &path, const QByteArray &bytes);
// UTF-16LE bytes with the byte-order mark.
QByteArray Utf16Le(const QString &text, bool withMark = true);

} // namespace velmo::test
