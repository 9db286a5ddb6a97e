#pragma once
// Opening a file with the program the desktop associates with its type, as a
// file manager would. xdg-open alone gives no clear answer when nothing is
// associated (it may start a browser or fail silently), so the association is
// looked up first and its absence reported in words.

#include <QString>

namespace velmo::platform {

inline const char *const kNoOpenerText = "No program is set up to open this kind of file.";

// Starts the associated program for `path` (xdg-open) and returns at once.
// False with a sentence for the user in *error when no program is set up for
// the file's type or the opener cannot be started.
bool OpenWithDesktop(const QString &path, QString *error);

} // namespace velmo::platform
