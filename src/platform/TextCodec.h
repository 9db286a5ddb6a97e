#pragma once
// The "ANSI" code page of every text file and modem answer: Windows-1252 on
// every platform, so files move between machines unchanged.

#include <QByteArray>
#include <QString>

namespace velmo::platform {

// Unencodable characters become '?' (never 0x1A, which is Ctrl-Z and would end
// a text-mode message).
QByteArray ToAnsi(QStringView text);
// The same, appended to `out` (no temporary array for callers that batch).
void AppendAnsi(QByteArray &out, QStringView text);
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D, unassigned in Windows-1252, map to the C1
// control of the same value, so every byte round-trips.
QString FromAnsi(QByteArrayView bytes);

} // namespace velmo::platform
