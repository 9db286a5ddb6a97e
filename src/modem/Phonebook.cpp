/*
 * Reads contacts from the modem over AT commands. "AT" must answer, then "AT+CPBS=?" lists the
 * storages. Each of "ME" and "SM" is selected, and its "AT+CPBS?" status gives the count of places
 * to read. Places 1 to that count are each read with "AT+CPBR", parsed, and handed to the sink. A
 * single deadline covers the whole read and is checked before every place.
 */
#include "modem/Phonebook.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <algorithm>

namespace velmo::modem {

namespace {

// The text between quote number 2k+1 and 2k+2 (k = 0 for the first pair).
QString QuotedField(const QString &text, int pair)
{
    // Starting at -1 makes the first search begin at 0. For `+CPBR: 1,"123",129,"Bob"`, pair 0
    // gives 123 and pair 1 gives Bob; a missing quote gives an empty string.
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
    // Only whole groups of four hex digits pass, so an empty name or an odd-length one is left as
    // it came.
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    });
}

QString DecodeUcs2Hex(const QString &hex)
{
    QString out;
    // Each group becomes one UTF-16 unit, so "0042" gives 'B'.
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
    // The entry's own line; the echo of "AT+CPBR=<n>" over an empty place is none.
    if (!answer.contains(QLatin1String("+CPBR:")))
        return false;
    number = QuotedField(answer, 0);
    name = QuotedField(answer, 1);
    // Modems in the UCS2 character set repeat the number type inside the hex
    // texts; a name that is not whole hex groups is never decoded.
    const int typeMarks = CountOf(answer, QStringLiteral("129")) + CountOf(answer, QStringLiteral("145"));
    // The marks are counted anywhere in the answer, the number and name included.
    if (typeMarks >= 2 && IsUcs2Hex(name))
        name = DecodeUcs2Hex(name);
    return true;
}

int PhonebookPlacesToRead(const QString &answer, int maxPlaces)
{
    // The status line alone: what follows it (the final OK) is no count.
    QString status = answer.mid(std::max<qsizetype>(0, answer.indexOf(QLatin1String("+CPBS:"))));
    // The status is cut at the first newline, or kept whole without one. When "+CPBS:" is missing,
    // the whole answer is searched.
    status.truncate(status.indexOf(QLatin1Char('\n')) < 0 ? status.size() : status.indexOf(QLatin1Char('\n')));
    // The count is read from the second comma-separated field. For `+CPBS: "SM",12,250` and a
    // maxPlaces of 5000, it gives 12. A field that is not a number gives 0.
    const int used = std::max(0, status.section(QLatin1Char(','), 1, 1).trimmed().toInt());
    bool hasTotal = false;
    const int total = status.section(QLatin1Char(','), 2, 2).trimmed().toInt(&hasTotal);
    int places = std::min(used, std::max(0, maxPlaces));
    if (hasTotal && total >= 0)
        places = std::min(places, total); // more used than there are places: the count is wrong
    return places;
}

void ReadPhonebook(CSMSSerialPort &port, const PhonebookSink &sink, const std::function<void()> &keepResponsive,
                   const PhonebookLimits &limits)
{
    // A deadline of zero or less has already expired, so the first place of any storage with
    // entries raises.
    const QDeadlineTimer deadline(std::max(0, limits.deadlineMs));
    if (!Transact(port, "AT\r", "OK"))
        throw CSMSException::NoResponse();

    QString storages;
    // Only the first parenthesised list is taken. `("ME","SM","FD")` becomes `ME,SM,FD`.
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
        // Entries are compared as they stand, so only the exact names "ME" and "SM" are read.
        if (storage != QLatin1String("ME") && storage != QLatin1String("SM"))
            continue;
        const QByteArray select = "AT+CPBS=\"" + storage.toLatin1() + "\"\r";
        // A storage that refuses selection or gives no status is skipped, not reported.
        if (!Transact(port, select.constData(), "OK"))
            continue;
        if (!Transact(port, "AT+CPBS?\r", "OK"))
            continue;
        const int places = PhonebookPlacesToRead(port.LastResponse(), limits.maxPlaces);
        for (int index = 1; index <= places; ++index) {
            // Checked before each place, so entries already handed to the sink stay delivered. The
            // message names the places read so far.
            if (deadline.hasExpired())
                RaiseModemError(QStringLiteral("The phonebook took longer than %1 s to read; the read was stopped "
                                               "after %2 of %3 places of \"%4\".")
                                    .arg(limits.deadlineMs / 1000.0)
                                    .arg(index - 1)
                                    .arg(places)
                                    .arg(storage));
            if (keepResponsive)
                keepResponsive();
            const QByteArray read = QByteArray("AT+CPBR=") + QByteArray::number(index) + "\r";
            // A place without an "OK" is skipped. An empty place answers with no "+CPBR:" line and
            // is dropped by the parser.
            if (!Transact(port, read.constData(), "OK"))
                continue;
            QString number;
            QString name;
            if (ParsePhonebookEntry(port.LastResponse(), number, name))
                sink(number, name);
        }
    }
    // One last call after every storage has been read.
    if (keepResponsive)
        keepResponsive();
}

} // namespace velmo::modem
