#include "modem/CSMSException.h"

#include "platform/SystemError.h"

#include <cerrno>

namespace velmo::modem {

namespace {
constexpr std::uint32_t kFacilityMask = 0x1FFF0000;
constexpr std::uint32_t kFacilityItf = 0x00040000;

// The string resources the exception can name by number.
QString ResourceText(std::uint32_t id)
{
    switch (id) {
    case 516:
        return QString::fromLatin1(kNoResponseText);
    default:
        return {};
    }
}
} // namespace

CSMSException::CSMSException(std::optional<std::uint32_t> code, QString text)
    : m_code(code), m_text(std::move(text))
{
    m_what = GetErrorMessage().toUtf8();
}

CSMSException CSMSException::SystemError(int error)
{
    if (error == 0)
        error = errno;
    return CSMSException(kSystemErrorBase | (std::uint32_t(error) & 0xFFFF), QString());
}

CSMSException CSMSException::NoResponse(const QString &text)
{
    return CSMSException(kNoResponseCode, text);
}

CSMSException CSMSException::ModemError(const QString &text)
{
    return CSMSException(std::nullopt, text);
}

QString CSMSException::GetErrorMessage() const
{
    if (!m_code)
        return m_text; // a modem error always reports its own text
    const std::uint32_t code = *m_code;
    if ((code & kFacilityMask) == kFacilityItf) {
        QString resource = ResourceText(code & 0xFFFF);
        return resource.contains(QLatin1String("%1")) ? resource.arg(m_text) : resource;
    }
    const QString system = platform::SystemErrorText(int(code & 0xFFFF));
    return system.isEmpty() ? m_text : system;
}

const char *CSMSException::what() const noexcept
{
    return m_what.constData();
}

QString ErrorTextOf(const CSMSException &error)
{
    const QString message = error.GetErrorMessage().left(4095);
    if (message.contains(QLatin1String("The operation completed successfully.")))
        return {};
    return message;
}

} // namespace velmo::modem
