#pragma once
// The modem layer's error. Raised by the channels and the AT dialogue, caught
// at the boundary of one operation (one row, one probe) and turned into a
// status text with ErrorTextOf.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

namespace velmo::modem {

class CSMSException : public std::exception {
public:
    static constexpr std::uint32_t kNoResponseCode = 0x80040204;
    static constexpr std::uint32_t kSystemErrorBase = 0x80070000;

    // A failure of the port itself: the errno given, or the calling thread's
    // errno when 0 is given.
    static CSMSException SystemError(int error = 0);
    // The first "AT" of a query got no "OK".
    static CSMSException NoResponse(const QString &text = {});
    // A modem error text (or a fixed text), without any code.
    static CSMSException ModemError(const QString &text);

    std::optional<std::uint32_t> Code() const { return m_code; }
    const QString &Text() const { return m_text; }

    // The message the user sees: the resource text for the no-response form,
    // the system's text for a system error (or the text when it has none),
    // the modem's text otherwise.
    QString GetErrorMessage() const;
    const char *what() const noexcept override;

private:
    CSMSException(std::optional<std::uint32_t> code, QString text);
    std::optional<std::uint32_t> m_code;
    QString m_text;
    QByteArray m_what;
};

// The status text shown for an exception; empty when the message is the
// system's "success" text.
QString ErrorTextOf(const CSMSException &error);

// The resource text of the no-response form.
inline const char *const kNoResponseText = "Failed to receive a response from the modem.";

} // namespace velmo::modem
