/*
 * Builds the modem layer's exceptions and the text they show. Each factory fixes a kind and an
 * optional code. The constructor renders the message into m_what at once, so what() returns bytes
 * that outlive the call, and InPart renders it again after changing the part counts. Reason
 * chooses its text by code: no code uses the stored text, a code whose facility bits equal
 * kFacilityItf maps its low 16 bits through ResourceText, and any other code asks the platform for
 * the system text.
 */
#include "modem/CSMSException.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>

namespace velmo::modem {

namespace {
// Worked case: kNoResponseCode 0x80040204 & kFacilityMask gives 0x00040000, which equals
// kFacilityItf, and its low 16 bits are 0x0204 = 516.
constexpr std::uint32_t kFacilityMask = 0x1FFF0000;
constexpr std::uint32_t kFacilityItf = 0x00040000;

// The string resources the exception can name by number.
QString ResourceText(std::uint32_t id)
{
    // Only 516 is known; any other id yields an empty text.
    switch (id) {
    case 516:
        return QString::fromLatin1(kNoResponseText);
    default:
        return {};
    }
}
} // namespace

CSMSException::CSMSException(Kind kind, std::optional<std::uint32_t> code, QString text)
    : m_kind(kind), m_code(code), m_text(std::move(text))
{
    Describe();
}

void CSMSException::Describe()
{
    m_what = GetErrorMessage().toUtf8();
}

CSMSException CSMSException::SystemError(int error)
{
    // Zero means the calling thread's errno, read right here before anything else can change it.
    if (error == 0)
        error = errno;
    // Errno 5 becomes 0x80070005; its facility bits 0x00070000 fail the kFacilityItf test, so
    // Reason asks the platform for the text of 5.
    return CSMSException(Kind::LineLost, kSystemErrorBase | (std::uint32_t(error) & 0xFFFF), QString());
}

CSMSException CSMSException::NoResponse(const QString &text)
{
    return CSMSException(Kind::NoAnswer, kNoResponseCode, text);
}

CSMSException CSMSException::ModemError(const QString &text)
{
    return CSMSException(Kind::Refused, std::nullopt, text);
}

CSMSException CSMSException::Failure(Kind kind, const QString &text)
{
    return CSMSException(kind, std::nullopt, text);
}

CSMSException CSMSException::AfterBody() const
{
    CSMSException error = *this;
    error.m_bodyWritten = true;
    return error;
}

CSMSException CSMSException::InPart(int partNumber, int partCount) const
{
    CSMSException error = *this;
    // Part 1 of 3 gives 0 parts sent, so the message stays plain; part 3 of 3 reads "After 2 of 3
    // parts: …". The max keeps partNumber 0 at 0.
    error.m_partsSent = std::max(0, partNumber - 1);
    error.m_partCount = partCount;
    error.Describe();
    return error;
}

QString CSMSException::Reason() const
{
    if (!m_code)
        return m_text; // a modem error always reports its own text
    const std::uint32_t code = *m_code;
    if ((code & kFacilityMask) == kFacilityItf) {
        QString resource = ResourceText(code & 0xFFFF);
        // A resource containing %1 gets the stored text substituted; kNoResponseText has none and
        // is returned as is.
        return resource.contains(QLatin1String("%1")) ? resource.arg(m_text) : resource;
    }
    const QString system = platform::SystemErrorText(int(code & 0xFFFF));
    // An empty system text falls back to the stored text.
    return system.isEmpty() ? m_text : system;
}

QString CSMSException::GetErrorMessage() const
{
    const QString base = Reason();
    if (m_partsSent == 0)
        return base; // nothing of the message went out: its failure is the message's
    return PartlySentText(m_kind == Kind::Refused, m_partsSent, m_partCount, base);
}

QString PartlySentText(bool refused, int partsSent, int partCount, const QString &words)
{
    return (refused ? QStringLiteral("Refused after %1 of %2 parts: %3") : QStringLiteral("After %1 of %2 parts: %3"))
        .arg(partsSent)
        .arg(partCount)
        .arg(words);
}

const char *CSMSException::what() const noexcept
{
    return m_what.constData();
}

QString ErrorTextOf(const CSMSException &error)
{
    // Capped at 4095 characters; a message carrying the system's success text becomes an empty
    // status.
    const QString message = error.GetErrorMessage().left(4095);
    if (message.contains(QLatin1String("The operation completed successfully.")))
        return {};
    return message;
}

} // namespace velmo::modem
