#pragma once
#include <QString>

namespace velmo::platform {

// The system's message text for an errno value; "The operation completed
// successfully." for 0, empty when the system has no text for the number.
QString SystemErrorText(int error);

} // namespace velmo::platform
