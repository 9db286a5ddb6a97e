#pragma once
// The modem layer's error. Raised by the channels and the AT dialogue, caught
// at the boundary of one operation (one row, one probe) and turned into a
// status text with ErrorTextOf. Its kind says what became of a message, so
// callers decide on the kind and never on the text.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

namespace velmo::modem {

class CSMSException : public std::exception {
public:
    static constexpr std::uint32_t kNoResponseCode = 0x80040204;
    static constexpr std::uint32_t kSystemErrorBase = 0x80070000;

    enum class Kind {
        Refused,     // the modem answered with an error: it did not take the message
        NoVerdict,   // the body was written and no verdict came within its bound: it may have gone out
        NoAnswer,    // the modem did not answer; nothing of the message was written
        LineLost,    // the port itself failed (a system error)
        NotOpen,     // the device's port could not be opened
        Stopped,     // the job was stopped before the message began
        Unsupported, // the message cannot be sent as asked (an unknown SMS mode, a number its plan refuses)
    };

    // A failure of the port itself: the errno given, or the calling thread's
    // errno when 0 is given.
    static CSMSException SystemError(int error = 0);
    // The first "AT" of a query got no "OK".
    static CSMSException NoResponse(const QString &text = {});
    // A modem error text (or a fixed text), without any code.
    static CSMSException ModemError(const QString &text);
    // Any other kind, with its own words.
    static CSMSException Failure(Kind kind, const QString &text);

    std::optional<std::uint32_t> Code() const { return m_code; }
    const QString &Text() const { return m_text; }
    Kind GetKind() const { return m_kind; }

    // True when a message body had been written when this happened: the
    // message may have gone out (no verdict, or the line lost while waiting
    // for it).
    bool MayHaveBeenSent() const { return m_kind == Kind::NoVerdict || m_bodyWritten; }
    // The same failure, raised after a message body was written.
    CSMSException AfterBody() const;

    // A long message: the parts the modem accepted before this failure and
    // the parts in all (both 0 for a message of one part).
    int PartsSent() const { return m_partsSent; }
    int PartCount() const { return m_partCount; }
    // The same failure, met at part `partNumber` (from 1) of `partCount`;
    // the parts before it were accepted.
    CSMSException InPart(int partNumber, int partCount) const;

    // The message the user sees: the resource text for the no-response form,
    // the system's text for a system error (or the text when it has none),
    // the modem's text otherwise; after the first part of a long message,
    // with the part it happened at ("Refused after 1 of 3 parts: +CMS ERROR: 38").
    QString GetErrorMessage() const;
    // The same without the part it happened at.
    QString Reason() const;
    const char *what() const noexcept override;

private:
    CSMSException(Kind kind, std::optional<std::uint32_t> code, QString text);
    void Describe();

    Kind m_kind;
    std::optional<std::uint32_t> m_code;
    QString m_text;
    bool m_bodyWritten = false;
    int m_partsSent = 0;
    int m_partCount = 0;
    QByteArray m_what;
};

// The status text shown for an exception; empty when the message is the
// system's "success" text.
QString ErrorTextOf(const CSMSException &error);

// The resource text of the no-response form.
inline const char *const kNoResponseText = "Failed to receive a response from the modem.";
// What a message without a verdict is: the body went to the modem, which
// said nothing within the verdict's bound.
inline const char *const kNoVerdictText = "No answer from the modem: may have been sent";
// A message not begun because the job was stopped.
inline const char *const kStoppedText = "Stopped";

// The words of a failure after some parts of a long message went out: how many
// did, and what became of the next ("Refused after 1 of 3 parts: +CMS ERROR: 38").
// The modem layer and the job's row texts both say it this way.
QString PartlySentText(bool refused, int partsSent, int partCount, const QString &words);

} // namespace velmo::modem
