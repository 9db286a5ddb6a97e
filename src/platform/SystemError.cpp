#include "platform/SystemError.h"

#include <cstring>
#include <type_traits>

namespace velmo::platform {
namespace {

// strerror_r comes in two flavours; both are handled so the file builds with
// either feature-macro setting.
[[maybe_unused]] const char *Pick(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char *Pick(const char *result, const char *)
{
    return result;
}

} // namespace

QString SystemErrorText(int error)
{
    if (error == 0)
        return QStringLiteral("The operation completed successfully.");
    char buffer[512] = {};
    const char *text = Pick(strerror_r(error, buffer, sizeof buffer), buffer);
    if (!text || !*text)
        return {};
    const QString message = QString::fromLocal8Bit(text);
    // The C library invents "Unknown error N" for numbers it has no text for.
    if (message.startsWith(QLatin1String("Unknown error")))
        return {};
    return message;
}

} // namespace velmo::platform
