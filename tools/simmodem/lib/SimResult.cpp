/*
 * Builds the final result line of a command from its error kind and the session's AT+CMEE value.
 * Under AT+CMEE=0 every failure is a plain ERROR. Otherwise the code is shown as a number, or as
 * the verbose text from one of the two lookup tables when AT+CMEE=2 and the table has that code.
 */
#include "SimResult.h"

#include <map>

namespace velmo::sim {

QString CmeErrorText(int code)
{
    // Built once, on the first call. Codes not in the map, such as 2 or 15, give an empty string,
    // and FinalResultLine reads that as "use the number".
    static const std::map<int, const char *> texts = {
        {0, "phone failure"},
        {1, "no connection to phone"},
        {3, "operation not allowed"},
        {4, "operation not supported"},
        {10, "SIM not inserted"},
        {11, "SIM PIN required"},
        {12, "SIM PUK required"},
        {13, "SIM failure"},
        {14, "SIM busy"},
        {16, "incorrect password"},
        {20, "memory full"},
        {21, "invalid index"},
        {22, "not found"},
        {23, "memory failure"},
        {24, "text string too long"},
        {25, "invalid characters in text string"},
        {30, "no network service"},
        {31, "network timeout"},
        {50, "incorrect parameters"},
        {100, "unknown"},
    };
    const auto it = texts.find(code);
    return it == texts.end() ? QString() : QString::fromLatin1(it->second);
}

QString CmsErrorText(int code)
{
    static const std::map<int, const char *> texts = {
        {300, "ME failure"},
        {301, "SMS service of ME reserved"},
        {302, "operation not allowed"},
        {303, "operation not supported"},
        {304, "invalid PDU mode parameter"},
        {305, "invalid text mode parameter"},
        {310, "SIM not inserted"},
        {311, "SIM PIN required"},
        {313, "SIM failure"},
        {320, "memory failure"},
        {321, "invalid memory index"},
        {322, "memory full"},
        {330, "SMSC address unknown"},
        {331, "no network service"},
        {332, "network timeout"},
        {500, "unknown error"},
    };
    const auto it = texts.find(code);
    return it == texts.end() ? QString() : QString::fromLatin1(it->second);
}

QString FinalResultLine(const SimResult &result, int cmee)
{
    switch (result.error) {
    case SimErrorKind::None:
        return QStringLiteral("OK");
    case SimErrorKind::Plain:
        return QStringLiteral("ERROR");
    case SimErrorKind::Cme: {
        if (cmee == 0)
            return QStringLiteral("ERROR");
        // Only AT+CMEE=2 looks up a text. With code 4 this gives "+CME ERROR: operation not
        // supported". AT+CMEE=1 or 3 gives "+CME ERROR: 4", and so does AT+CMEE=2 with an unlisted
        // code.
        const QString text = cmee == 2 ? CmeErrorText(result.code) : QString();
        return QStringLiteral("+CME ERROR: ") + (text.isEmpty() ? QString::number(result.code) : text);
    }
    case SimErrorKind::Cms: {
        // SMS errors also fall back to plain ERROR under AT+CMEE=0, just like equipment errors.
        if (cmee == 0)
            return QStringLiteral("ERROR");
        const QString text = cmee == 2 ? CmsErrorText(result.code) : QString();
        return QStringLiteral("+CMS ERROR: ") + (text.isEmpty() ? QString::number(result.code) : text);
    }
    }
    // Reached only for a value outside the four named kinds, since each of those returns above.
    return QStringLiteral("ERROR");
}

} // namespace velmo::sim
