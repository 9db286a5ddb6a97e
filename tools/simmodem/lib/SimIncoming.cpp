/*
 * Turns a control line describing an arriving message into a SimIncomingMessage, then cuts such a
 * message into the deliver parts the modem hands on. ParseIncomingLine splits SENDER|TEXT|FLAGS
 * with backslash escapes, checks the sender against what an address field holds, and applies the
 * space-separated flags. SplitIncoming chooses the alphabet and weighs the message in units that
 * are never divided. It then cuts those units into parts that fit one PDU, with or without a
 * concatenation header, and emits them in the requested order with shared concatenation fields.
 * Errors reach the optional `error` string through Fail.
 */
#include "SimIncoming.h"

#include "SimGsmAlphabet.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace velmo::sim {

namespace {

// Returns false so that callers can write `return Fail(...)` and `ok || Fail(...)`.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The line split at '|' outside escapes, the escapes resolved.
QStringList SplitFields(const QString &line)
{
    // Starting with one empty field means an empty line gives one field and a trailing '|' gives
    // an empty last field. For example, "a\|b|c" gives "a|b" and "c".
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            const QChar next = line[++i];
            // Only \n, \r and \t become control characters; any other escaped character stands for
            // itself, and a backslash at the very end is kept.
            fields.back().append(next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next == 't' ? QChar('\t') : next);
        } else if (c == '|') {
            fields.append(QString());
        } else {
            fields.back().append(c);
        }
    }
    return fields;
}

bool ReadOrder(const QString &value, QList<int> &order)
{
    order.clear();
    if (value == QLatin1String("reverse")) {
        // The -1 is a marker: SplitIncoming recognises an order of exactly {-1} and replaces it
        // with the part numbers from last to first.
        order.append(-1); // resolved once the count of parts is known
        return true;
    }
    for (const QString &item : value.split(',')) {
        bool ok = false;
        const int part = item.trimmed().toInt(&ok);
        // Parts count from 1 and may not repeat, so "2,1,3" passes while "1,1" and "0" fail.
        // Numbers above the part count are caught later, in SplitIncoming.
        if (!ok || part < 1 || order.contains(part))
            return false;
        order.append(part);
    }
    return !order.isEmpty();
}

bool ReadFlag(const QString &flag, SimIncomingMessage &out, QString *error)
{
    const qsizetype eq = flag.indexOf('=');
    const QString key = flag.left(eq).toLower();
    const QString value = eq < 0 ? QString() : flag.mid(eq + 1);
    // ok starts false without '=', so a valued flag written bare, such as "class", fails.
    bool ok = eq >= 0;
    auto number = [&](int min, int max, int &target) {
        const int n = value.toInt(&ok);
        ok = ok && n >= min && n <= max;
        if (ok)
            target = n;
    };
    // Only ucs2, 8bit and ref16 stand alone; written with '=', they reach the unknown-flag error.
    if (eq < 0 && (key == "ucs2" || key == "8bit" || key == "ref16")) {
        if (key == "ref16")
            out.reference16Bit = true;
        else
            out.alphabet = key == "ucs2" ? SimAlphabet::Ucs2 : SimAlphabet::EightBit;
        return true;
    }
    if (key == "class")
        number(0, 3, out.messageClass);
    else if (key == "ref")
        number(0, 65535, out.reference);
    else if (key == "parts")
        number(1, 255, out.parts);
    else if (key == "gap")
        number(0, 3600000, out.gapMs);
    else if (key == "order")
        ok = ok && ReadOrder(value, out.order);
    else if (key == "time") {
        const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        const int zone = at.offsetFromUtc() / 60;
        // Requiring more than 19 characters demands something after the seconds, an offset or 'Z'.
        // The offset must be whole quarter hours, at most 945 minutes either way. The time is kept
        // in UTC along with its zone in minutes.
        ok = ok && at.isValid() && value.size() > 19 && zone % 15 == 0 && std::abs(zone) <= 15 * 63;
        if (ok)
            out.sentAt = SimTimestamp{at.toUTC(), zone};
    } else
        return Fail(error, QStringLiteral("unknown flag \"%1\"").arg(flag));
    return ok || Fail(error, QStringLiteral("bad flag \"%1\"").arg(flag));
}

// A piece of the message that is never split, and what it weighs in a part.
struct Unit {
    qsizetype from = 0; // in the text (characters) or data (octets)
    qsizetype size = 0;
    int weight = 0;     // septets, UTF-16 units or octets
};

std::vector<Unit> UnitsOf(const SimIncomingMessage &message)
{
    std::vector<Unit> units;
    if (message.alphabet == SimAlphabet::EightBit) {
        // Each octet is one unit weighing one, so 8-bit data may be cut between any two octets.
        for (qsizetype i = 0; i < message.data.size(); ++i)
            units.push_back({i, 1, 1});
        return units;
    }
    const QString &text = message.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (message.alphabet == SimAlphabet::Ucs2) {
            // A surrogate pair stays one unit weighing two, so no part ends in half a character.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            units.push_back({i, pair ? 2 : 1, pair ? 2 : 1});
            i += pair ? 1 : 0;
        } else {
            // An extension character weighs two septets and stays whole, so its escape is never
            // cut from it.
            units.push_back({i, 1, GsmSeptetLength(QString(text[i]))});
        }
    }
    return units;
}

// How much one part holds: alone, and with each concatenation element.
int Capacity(SimAlphabet alphabet, int headerOctets)
{
    switch (alphabet) {
    case SimAlphabet::Gsm7:
        // With no header a part holds 160 septets, 70 UCS2 units or 140 octets. With the 6-octet
        // header it holds 153, 67 or 134.
        return (140 - headerOctets) * 8 / 7;
    case SimAlphabet::Ucs2:
        return (140 - headerOctets) / 2;
    case SimAlphabet::EightBit:
        return 140 - headerOctets;
    }
    return 0;
}

// Cuts `units` into parts of at most `capacity`; with `wanted` > 0 into that
// many, each about as heavy as the rest left over.
std::vector<std::pair<std::size_t, std::size_t>> Cut(const std::vector<Unit> &units, int capacity, int wanted)
{
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    int left = 0;
    for (const Unit &u : units)
        left += u.weight;
    std::size_t at = 0;
    while (at < units.size()) {
        const int partsLeft = wanted > 0 ? std::max(1, wanted - int(cuts.size())) : 0;
        // With a wanted count, each part aims at the remaining weight divided by the parts still
        // due, rounded up. For example, 300 septets into 3 parts target 100 each. The target is
        // capped at the capacity.
        const int target = partsLeft > 0 ? std::min(capacity, (left + partsLeft - 1) / partsLeft) : capacity;
        std::size_t end = at;
        int weight = 0;
        // A part grows while the next unit fits, the target is unmet (the first unit always goes
        // in), and enough units remain for every later wanted part.
        while (end < units.size() && weight + units[end].weight <= capacity
               && (weight < target || end == at)
               && (partsLeft == 0 || units.size() - end > std::size_t(partsLeft - 1))) {
            weight += units[end].weight;
            ++end;
        }
        if (end == at)
            break; // one unit heavier than a part: cannot happen with the capacities above
        cuts.push_back({at, end});
        left -= weight;
        at = end;
    }
    return cuts;
}

} // namespace

bool ParseIncomingLine(const QString &line, SimIncomingMessage &out, QString *error)
{
    const QStringList fields = SplitFields(line);
    // With two fields the flags are left out. A fourth field, such as one made by an unescaped '|'
    // in the text, is refused.
    if (fields.size() < 2 || fields.size() > 3)
        return Fail(error, QStringLiteral("expected SENDER|TEXT|FLAGS"));
    SimIncomingMessage message;
    message.sender = fields[0].trimmed();
    if (message.sender.startsWith(QChar(0xFEFF)))
        message.sender.remove(0, 1); // a file's byte-order mark
    if (message.sender.isEmpty())
        return Fail(error, QStringLiteral("no sender"));
    // What an address field holds: 20 digits, or 11 characters of the GSM alphabet.
    bool representable = true;
    // An alphanumeric sender must be at most 11 characters and 11 septets, all in the GSM
    // alphabet. Any other sender may have at most 20 characters after an optional '+'.
    const bool alphanumeric = AddressType(message.sender) == 0xD0;
    if (alphanumeric ? message.sender.size() > 11 || GsmSeptetLength(message.sender, &representable) > 11
                           || !representable
                     : message.sender.size() - (message.sender.startsWith('+') ? 1 : 0) > 20)
        return Fail(error, QStringLiteral("sender \"%1\" does not fit an address").arg(message.sender));
    // Flags apply in order, so a repeated flag's last value wins, and the first bad flag stops
    // parsing with its own error.
    for (const QString &flag : fields.value(2).split(' ', Qt::SkipEmptyParts))
        if (!ReadFlag(flag, message, error))
            return false;
    if (message.alphabet == SimAlphabet::EightBit) {
        const QByteArray hex = fields[1].trimmed().toLatin1();
        message.data = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so the round trip through toHex is
        // what refuses text such as "zz". The comparison ignores case, so "AbCd" passes.
        if (hex.size() % 2 != 0 || message.data.toHex().compare(hex, Qt::CaseInsensitive) != 0)
            return Fail(error, QStringLiteral("8bit data must be hex"));
    } else {
        message.text = fields[1];
    }
    // An 8-bit concatenation reference holds only 0-255.
    if (message.reference > 255 && !message.reference16Bit)
        return Fail(error, QStringLiteral("ref above 255 needs ref16"));
    // out is written only after every check passed, so a refused line leaves it untouched.
    out = message;
    return true;
}

bool SplitIncoming(const SimIncomingMessage &message, int reference, const QString &serviceCentre,
                   const SimTimestamp &sentAt, std::vector<SimDeliverPart> &parts, QString *error)
{
    SimIncomingMessage m = message;
    bool representable = true;
    if (m.alphabet == SimAlphabet::Gsm7)
        GsmSeptetLength(m.text, &representable);
    // Text the GSM alphabet cannot hold is sent as UCS2 rather than refused; only the copy
    // changes.
    if (!representable)
        m.alphabet = SimAlphabet::Ucs2;

    const std::vector<Unit> units = UnitsOf(m);
    int weight = 0;
    for (const Unit &u : units)
        weight += u.weight;
    // One part is used only when no count above 1 was asked for and everything fits a headerless
    // PDU. For example, 161 GSM characters become parts of 153 and 8.
    const bool single = m.parts <= 1 && weight <= Capacity(m.alphabet, 0);
    // Six header octets hold the concatenation element with an 8-bit reference; a 16-bit reference
    // needs one more.
    const int capacity = Capacity(m.alphabet, single ? 0 : m.reference16Bit ? 7 : 6);
    const auto cuts = single ? std::vector<std::pair<std::size_t, std::size_t>>{{0, units.size()}}
                             : Cut(units, capacity, m.parts);
    // A requested count that the capacity cannot meet, or that is larger than the number of units,
    // fails here.
    if (m.parts > 1 && int(cuts.size()) != m.parts)
        return Fail(error, QStringLiteral("cannot split into %1 parts").arg(m.parts));
    // The concatenation header counts parts in one octet.
    if (cuts.size() > 255)
        return Fail(error, QStringLiteral("longer than 255 parts"));

    QList<int> order = m.order;
    const int total = int(cuts.size());
    if (order == QList<int>{-1}) {
        order.clear();
        for (int i = total; i >= 1; --i)
            order.append(i);
    }
    if (order.isEmpty())
        for (int i = 1; i <= total; ++i)
            order.append(i);
    // An order may name fewer parts than there are; the parts it leaves out are never produced.
    for (const int n : order)
        if (n > total)
            return Fail(error, QStringLiteral("there is no part %1 of %2").arg(n).arg(total));

    // A ref flag overrides the reference the caller offers.
    const int ref = m.reference >= 0 ? m.reference : reference;
    parts.clear();
    for (const int n : order) {
        const auto [from, to] = cuts[std::size_t(n - 1)];
        SimDeliverPart part;
        part.serviceCentre = serviceCentre;
        part.sender = m.sender;
        part.sentAt = m.sentAt.value_or(sentAt);
        part.alphabet = m.alphabet;
        part.messageClass = m.messageClass;
        const qsizetype begin = from < units.size() ? units[from].from : 0;
        // Unit indexes map back to character or octet positions, from the first unit's start to
        // the end of the last unit.
        const qsizetype end = to > from ? units[to - 1].from + units[to - 1].size : begin;
        if (m.alphabet == SimAlphabet::EightBit)
            part.data = m.data.mid(begin, end - begin);
        else
            part.text = m.text.mid(begin, end - begin);
        if (total > 1) {
            // The reference is masked to the header's width, because the caller's reference may be
            // wider. For example, 300 becomes 44 in an 8-bit header.
            part.concatReference = m.reference16Bit ? ref & 0xFFFF : ref & 0xFF;
            part.concat16Bit = m.reference16Bit;
            part.concatTotal = total;
            part.concatSequence = n;
        }
        parts.push_back(part);
    }
    return true;
}

} // namespace velmo::sim
