/*
 * Sends AT commands over two kinds of port and reads what each answer says: CSMSSerialPort
 * exchanges write a command and read until a token, while CIrdaPort exchanges send a line and read
 * one line back. Error extraction turns an answer into an empty string for success or the modem's
 * error text, which RaiseModemError throws after cutting it to the error line.
 */
#include "modem/AtCommands.h"

#include "modem/CSMSException.h"
#include "modem/PduEncoder.h"
#include "platform/TextCodec.h"

#include <QThread>
#include <cstring>

namespace velmo::modem {

namespace {
const QString kCmsError = QStringLiteral("+CMS ERROR");
const QString kCmeError = QStringLiteral("+CME ERROR");
} // namespace

bool Transact(CSMSSerialPort &port, const char *command, const char *token)
{
    port.WriteCommand(command, std::strlen(command));
    return port.ReadUntil(token);
}

void ResetModem(CSMSSerialPort &port)
{
    Transact(port, "AT\r");
    Transact(port, "AT&F\r");
    // Asked after AT&F, which restores factory settings and so may turn extended error codes off
    // again.
    EnableExtendedErrors(port);
}

void EnableExtendedErrors(CSMSSerialPort &port)
{
    Transact(port, "AT+CMEE=1\r");
}

QString QueryCharsetList(CSMSSerialPort &port)
{
    // The response is returned whether or not the token came.
    Transact(port, "AT+CSCS=?\r");
    return port.LastResponse();
}

QString QueryCharset(CSMSSerialPort &port)
{
    Transact(port, "AT+CSCS?\r");
    return port.LastResponse();
}

QString QueryMessageFormat(CSMSSerialPort &port)
{
    if (!Transact(port, "AT+CMGF?\r"))
        return {};
    QString rest = port.LastResponse();
    // "AT+CMGF?\r\n+CMGF: 1\r\nOK" loses OK, the echo, the prefix, the colon and the question
    // mark, leaving "1"; an answer holding both digits yields "2".
    for (const char *noise : {"OK", "AT+CMGF", "+CMGF", ":", "?"})
        rest.remove(QLatin1String(noise));
    rest = rest.trimmed();
    const bool one = rest.contains(QLatin1Char('1'));
    const bool zero = rest.contains(QLatin1Char('0'));
    if (one && zero)
        return QStringLiteral("2");
    if (one)
        return QStringLiteral("1");
    if (zero)
        return QStringLiteral("0");
    return {};
}

bool SetTextFormat(CSMSSerialPort &port)
{
    return Transact(port, "AT+CMGF=1\r");
}

bool SetPduFormat(CSMSSerialPort &port)
{
    return Transact(port, "AT+CMGF=0\r");
}

void SetServiceCentre(CSMSSerialPort &port, const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty() || !IsValidAddress(trimmed))
        return; // nothing that could end the command early is typed into it
    // Extended errors come first so a refused centre answers with a coded +CMS or +CME error.
    EnableExtendedErrors(port);
    // Type 145 marks an international number, 129 any other: "+123" gives AT+CSCA="+123",145 and
    // "0123" gives ,129.
    const QString command = QStringLiteral("AT+CSCA=\"%1\",%2\r")
                                .arg(trimmed, trimmed.startsWith(QLatin1Char('+')) ? QStringLiteral("145")
                                                                                   : QStringLiteral("129"));
    Transact(port, platform::ToAnsi(command).constData());
}

void RestoreDefaultServiceCentre(CSMSSerialPort &port, const QString &customNumber, const QString &defaultNumber)
{
    // Nothing was changed when no custom centre was used; an empty default makes SetServiceCentre
    // do nothing.
    if (customNumber.isEmpty())
        return;
    SetServiceCentre(port, defaultNumber);
}

QString ExtractModemError(const QString &response)
{
    if (response.trimmed() == QLatin1String("ERROR"))
        return QStringLiteral("ERROR");
    // +CMS ERROR is looked for before +CME ERROR, and everything from it to the end is returned:
    // "x\r\n+CMS ERROR: 500\r\nOK" gives "+CMS ERROR: 500\r\nOK".
    qsizetype at = response.indexOf(kCmsError);
    if (at < 0)
        at = response.indexOf(kCmeError);
    if (at >= 0)
        return response.mid(at);
    // A bare ERROR line carries no code, and none is made up for it.
    if (response.contains(QLatin1String("ERROR")))
        return QStringLiteral("ERROR");
    return {};
}

QString ExtractModemErrorDirect(const QString &response)
{
    if (response == QLatin1String(kNoResponseText))
        return response;
    return ExtractModemError(response);
}

QString CutModemError(const QString &text)
{
    qsizetype at = text.indexOf(kCmsError);
    if (at < 0)
        at = text.indexOf(kCmeError);
    if (at < 0)
        return text;
    // The error line is kept whole ("+CMS ERROR: Unidentified subscriber"); what follows it is not.
    qsizetype end = at;
    // "A\r\n+CME ERROR: 10\r\nOK" is cut to "A\r\n+CME ERROR: 10"; text before the error line
    // stays.
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
        ++end;
    return text.left(end);
}

void RaiseModemError(const QString &text)
{
    throw CSMSException::ModemError(CutModemError(text));
}

bool TransactDirect(CIrdaPort &port, const QString &command, const QString &errorToken,
                    const QString &successToken, QString &answer, bool promptFlag)
{
    answer.clear();
    if (!port.SendLine(command, 1)) {
        // Stored so ExtractModemErrorDirect passes the failed send on unchanged as an error.
        answer = QString::fromLatin1(kNoResponseText);
        return false;
    }
    if (command.contains(QLatin1String("AT+CMGS")))
        QThread::msleep(ulong(port.GetPacing().directSubmitSleepMs));
    QString line;
    const bool got = port.ReadLine(line);
    // The answer holds the trimmed line even when the read failed.
    answer = line.trimmed();
    if (!got)
        return false;
    if (!promptFlag)
        return true;
    // An empty errorToken is not checked, so the success token alone decides.
    return answer.contains(successToken) && !(!errorToken.isEmpty() && answer.contains(errorToken));
}

void ResetModemDirect(CIrdaPort &port)
{
    QString answer;
    for (const char *command : {"AT", "AT&F", "AT+CMEE=1"})
        TransactDirect(port, QString::fromLatin1(command), QStringLiteral("ERROR"), QStringLiteral("OK"), answer, false);
}

} // namespace velmo::modem
