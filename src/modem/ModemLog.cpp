/*
 * Defines the modem logging category, enabled from info level by default.
 */
#include "modem/ModemLog.h"

namespace velmo::modem {

Q_LOGGING_CATEGORY(lcModem, "velmo.modem", QtInfoMsg)

} // namespace velmo::modem
