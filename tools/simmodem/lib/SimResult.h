#pragma once
// What one command gives back: information text and how it ended. The modem
// frames it for the line (verbose result codes) and picks the error form by
// the session's AT+CMEE setting.

#include <QString>
#include <QStringList>

namespace velmo::sim {

enum class SimErrorKind {
    None,  // OK
    Plain, // ERROR
    Cme,   // +CME ERROR: <n> (equipment; ERROR while AT+CMEE=0)
    Cms,   // +CMS ERROR: <n> (SMS commands)
};

// +CME ERROR codes the commands use.
enum SimCmeError {
    kCmePhoneFailure = 0,
    kCmeNotAllowed = 3,
    kCmeNotSupported = 4,
    kCmeSimNotInserted = 10,
    kCmeSimPinRequired = 11,
    kCmeInvalidIndex = 21,
    kCmeTextTooLong = 24,
    kCmeInvalidCharacters = 25,
    kCmeNoNetwork = 30,
    kCmeIncorrectParameters = 50,
    kCmeUnknown = 100,
};

// +CMS ERROR codes the SMS commands use.
enum SimCmsError {
    kCmsMeFailure = 300,
    kCmsNotAllowed = 302,
    kCmsNotSupported = 303,
    kCmsInvalidPduParameter = 304,
    kCmsInvalidTextParameter = 305,
    kCmsInvalidMemoryIndex = 321,
    kCmsSmscUnknown = 330,
    kCmsUnknown = 500,
};

struct SimResult {
    QStringList lines;
    SimErrorKind error = SimErrorKind::None;
    int code = 0;
    bool prompt = false; // AT+CMGS: the "> " prompt follows and a message body is read

    static SimResult Ok(QStringList lines = {}) { return {std::move(lines), SimErrorKind::None, 0, false}; }
    static SimResult Prompt() { return {{}, SimErrorKind::None, 0, true}; }
    static SimResult Error() { return {{}, SimErrorKind::Plain, 0, false}; }
    static SimResult CmeError(int code) { return {{}, SimErrorKind::Cme, code, false}; }
    static SimResult CmsError(int code) { return {{}, SimErrorKind::Cms, code, false}; }
    bool Failed() const { return error != SimErrorKind::None; }
};

// The final result line: "OK", "ERROR", "+CME ERROR: 4" (cmee 1),
// "+CME ERROR: operation not supported" (cmee 2); +CMS ERROR the same way.
QString FinalResultLine(const SimResult &result, int cmee);

// Verbose texts of the codes above; empty for codes without one.
QString CmeErrorText(int code);
QString CmsErrorText(int code);

} // namespace velmo::sim
