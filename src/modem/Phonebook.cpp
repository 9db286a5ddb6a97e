#include "modem/Phonebook.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"

#include <QStringList>
#include <algorithm>

namespace velmo::modem {

namespace {

// The text between quote number 2k+1 and 2k+2 (k = 0 for the first pair).
QString QuotedField(const QString &text, int pair)
{
    qsizetype at = -1;
    for (int i = 0; i < pair * 2 + 1; ++i) {
        at = text.indexOf(QLatin1Char('"'), at + 1);
        if (at < 0)
            return {};
    }
    const qsizetype end = text.indexOf(QLatin1Char('"'), at + 1);
    return end < 0 ? QString() : text.mid(at + 1, end - at - 1);
}

bool IsUcs2Hex(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    });
}

QString DecodeUcs2Hex(const QString &hex)
{
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        out.append(QChar(char16_t(hex.mid(i, 4).toUShort(nullptr, 16))));
    return out;
}

int CountOf(const QString &text, const QString &part)
{
    return int(text.count(part));
}

} // namespace

bool ParsePhonebookEntry(const QString &answer, QString &number, QString &name)
{
    if (!answer.contains(QLatin1String("CPBR")))
        return false;
    number = QuotedField(answer, 0);
    name = QuotedField(answer, 1);
    // Modems in the UCS2 character set repeat the number type inside the hex
    // texts; a name that is not whole hex groups is never decoded.
    const int typeMarks = CountOf(answer, QStringLiteral("129")) + CountOf(answer, QStringLiteral("145"));
    if (typeMarks >= 2 && IsUcs2Hex(name))
        name = DecodeUcs2Hex(name);
    return true;
}

void ReadPhonebook(CSMSSerialPort &port, const PhonebookSink &sink, const std::function<void()> &keepResponsive)
{
    if (!Transact(port, "AT\r", "OK"))
        throw CSMSException::NoResponse();

    QString storages;
    if (Transact(port, "AT+CPBS=?\r", "OK")) {
        const QString answer = port.LastResponse();
        const qsizetype open = answer.indexOf(QLatin1Char('('));
        const qsizetype close = open < 0 ? -1 : answer.indexOf(QLatin1Char(')'), open + 1);
        if (close > open)
            storages = answer.mid(open + 1, close - open - 1).remove(QLatin1Char('"')).trimmed();
    }
    if (storages.isEmpty())
        RaiseModemError(QStringLiteral("Modem not supported phonebook reading command."));

    for (const QString &storage : storages.split(QLatin1Char(','))) {
        if (storage != QLatin1String("ME") && storage != QLatin1String("SM"))
            continue;
        const QByteArray select = "AT+CPBS=\"" + storage.toLatin1() + "\"\r";
        if (!Transact(port, select.constData(), "OK"))
            continue;
        if (!Transact(port, "AT+CPBS?\r", "OK"))
            continue;
        const int used = port.LastResponse().section(QLatin1Char(','), 1, 1).trimmed().toInt();
        for (int index = 1; index <= used; ++index) {
            if (keepResponsive)
                keepResponsive();
            const QByteArray read = QByteArray("AT+CPBR=") + QByteArray::number(index) + "\r";
            if (!Transact(port, read.constData(), "OK"))
                continue;
            QString number;
            QString name;
            if (ParsePhonebookEntry(port.LastResponse(), number, name))
                sink(number, name);
        }
    }
    if (keepResponsive)
        keepResponsive();
}

} // namespace velmo::modem
