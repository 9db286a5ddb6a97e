#pragma once
// Whether an existing file can be opened for writing now (not locked, not
// read-only), checked without changing anything in it.

#include <QString>

namespace velmo::platform {

// 0 when `path` opens for writing (or does not exist); otherwise the errno
// of the failed open, for SystemErrorText.
int OpenForWritingError(const QString &path);

} // namespace velmo::platform
