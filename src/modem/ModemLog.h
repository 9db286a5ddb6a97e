#pragma once
// The trace of what the channels say to modems and what they drop. Off unless
// asked for (QT_LOGGING_RULES="velmo.modem.debug=true").

#include <QLoggingCategory>

namespace velmo::modem {

Q_DECLARE_LOGGING_CATEGORY(lcModem)

} // namespace velmo::modem
