/*
 * Lists, reads and deletes the messages in a device's storage, and sets how the device announces
 * new ones. Say writes one command, waits for its final result and returns the result with the raw
 * answer. Each public dialogue says its commands once and turns a result other than OK into text
 * through ErrorOf. The Parse functions work on answer bytes alone, so they need no port: LinesOf
 * splits the answer into trimmed non-empty lines and FieldsAfter splits a header line into fields.
 */
#include "modem/DeviceStorage.h"

#include "modem/AtCommands.h"
#include "platform/Trace.h"

#include <QList>

namespace velmo::modem {
namespace {

// Splits at every CR and LF, trims each piece and drops empty ones, so "\r\n" pairs and blank
// lines leave nothing. The loop runs one past the end so a last line with no line break is still
// kept.
QList<QByteArrayView> LinesOf(QByteArrayView answer)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= answer.size(); ++i) {
        if (i == answer.size() || answer[i] == '\r' || answer[i] == '\n') {
            const QByteArrayView line = answer.sliced(start, i - start).trimmed();
            if (!line.isEmpty())
                lines << line;
            start = i + 1;
        }
    }
    return lines;
}

// A PDU line must be an even, non-zero count of hex digits in either case; anything else is not
// taken as a PDU.
bool IsHex(QByteArrayView text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The fields after "<prefix>": split at commas outside double quotes.
QList<QByteArray> FieldsAfter(QByteArrayView line, QByteArrayView prefix)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    // Quotes toggle the quoted state and are dropped, so ' 3,1,"a,b",23' gives "3", "1", "a,b" and
    // "23", each trimmed.
    for (const char c : line.sliced(prefix.size())) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            fields << field.trimmed();
            field.clear();
        } else
            field += c;
    }
    fields << field.trimmed();
    return fields;
}

// An empty field, such as an absent alpha leaves, gives no value rather than 0.
std::optional<int> IntOf(const QByteArray &field)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// <stat>,[<alpha>],<length> (the alpha may be missing altogether).
bool ReadStatAndLength(const QList<QByteArray> &fields, qsizetype at, StoredPdu &pdu)
{
    // The stat field and at least one field after it are needed. The length always comes from the
    // last field, so "3,1,,23" and "3,1,23" both read stat 1 and length 23.
    if (fields.size() <= at + 1)
        return false;
    const std::optional<int> stat = IntOf(fields[at]);
    const std::optional<int> length = IntOf(fields.last());
    if (!stat || *stat < 0 || *stat > 3 || !length || *length <= 0)
        return false;
    pdu.state = StoredState(*stat);
    pdu.tpduLength = *length;
    return true;
}

struct Exchange {
    FinalResult result = FinalResult::None;
    QString answer;
};

Exchange Say(CSMSSerialPort &port, const QByteArray &command, int deadlineMs)
{
    // The carriage return is added here, so callers pass commands without it.
    port.WriteCommand(command + '\r');
    Exchange exchange;
    exchange.result = port.ReadFinalResult(deadlineMs);
    exchange.answer = port.LastResponse();
    return exchange;
}

QString ErrorOf(const Exchange &exchange, const char *command)
{
    if (exchange.result == FinalResult::Error) {
        const QString error = ExtractModemError(exchange.answer);
        return error.isEmpty() ? QStringLiteral("The modem refused %1.").arg(QLatin1String(command)) : error;
    }
    // Any result other than OK or Error is reported as an unfinished answer.
    return QStringLiteral("The modem did not finish its answer to %1.").arg(QLatin1String(command));
}

} // namespace

std::vector<StoredPdu> ParseStoredListing(QByteArrayView answer)
{
    std::vector<StoredPdu> listed;
    const QList<QByteArrayView> lines = LinesOf(answer);
    // The bound keeps a header on the last line from being read without its PDU line.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("+CMGL:"))
            continue;
        const QList<QByteArray> fields = FieldsAfter(lines[i], "+CMGL:");
        StoredPdu pdu;
        const std::optional<int> index = fields.isEmpty() ? std::nullopt : IntOf(fields[0]);
        // A header that fails a check is skipped without taking the next line, so that line is
        // still examined as a possible header.
        if (!index || *index < 0 || !ReadStatAndLength(fields, 1, pdu) || !IsHex(lines[i + 1]))
            continue;
        pdu.index = *index;
        pdu.hex = lines[i + 1].toByteArray().toUpper();
        listed.push_back(pdu);
        // The PDU line just taken is stepped over so it is not scanned as a header.
        ++i;
    }
    return listed;
}

std::optional<StoredPdu> ParseStoredMessage(QByteArrayView answer, int index)
{
    const QList<QByteArrayView> lines = LinesOf(answer);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("+CMGR:"))
            continue;
        StoredPdu pdu;
        // Only the first "+CMGR:" header counts; if it or its PDU line is bad the result is empty,
        // with no further search.
        if (!ReadStatAndLength(FieldsAfter(lines[i], "+CMGR:"), 0, pdu) || !IsHex(lines[i + 1]))
            return std::nullopt;
        // The answer does not carry the index, so the caller's is stored.
        pdu.index = index;
        pdu.hex = lines[i + 1].toByteArray().toUpper();
        return pdu;
    }
    return std::nullopt;
}

std::optional<StorageUse> ParseStorageUse(QByteArrayView answer)
{
    for (const QByteArrayView line : LinesOf(answer)) {
        if (!line.startsWith("+CPMS:"))
            continue;
        // "+CPMS: \"SM\",3,20,\"SM\",3,20" gives memory "SM", used 3, total 20; only the first
        // header is read, and a short or non-numeric one gives nothing.
        const QList<QByteArray> fields = FieldsAfter(line, "+CPMS:");
        if (fields.size() < 3)
            return std::nullopt;
        const std::optional<int> used = IntOf(fields[1]);
        const std::optional<int> total = IntOf(fields[2]);
        if (!used || !total)
            return std::nullopt;
        return StorageUse{QString::fromLatin1(fields[0]), *used, *total};
    }
    return std::nullopt;
}

StorageListing ListStoredMessages(CSMSSerialPort &port)
{
    const int deadline = port.GetPacing().readDeadlineMs;
    StorageListing listing;
    // Without PDU mode the listing is not tried, and the error names AT+CMGF=0.
    if (const Exchange format = Say(port, "AT+CMGF=0", deadline); format.result != FinalResult::Ok) {
        listing.error = ErrorOf(format, "AT+CMGF=0");
        return listing;
    }
    // The counts are only for telling; a modem that does not give them is still read.
    if (const Exchange use = Say(port, "AT+CPMS?", deadline); use.result == FinalResult::Ok)
        listing.use = ParseStorageUse(use.answer.toLatin1());
    // <stat> 4 asks for every stored message, read or unread, sent or unsent.
    const Exchange list = Say(port, "AT+CMGL=4", deadline);
    if (list.result != FinalResult::Ok) {
        listing.error = ErrorOf(list, "AT+CMGL=4");
        return listing;
    }
    listing.messages = ParseStoredListing(list.answer.toLatin1());
    // ok is set once the listing was answered OK, even when the parse found no message.
    listing.ok = true;
    qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1: %2 stored messages listed")
                                             .arg(port.PortNumber())
                                             .arg(listing.messages.size());
    return listing;
}

std::optional<StoredPdu> ReadStoredMessage(CSMSSerialPort &port, int index, QString *error)
{
    const QByteArray command = "AT+CMGR=" + QByteArray::number(index);
    const Exchange read = Say(port, command, port.GetPacing().readDeadlineMs);
    if (read.result != FinalResult::Ok) {
        if (error)
            *error = ErrorOf(read, command.constData());
        return std::nullopt;
    }
    // An OK answer that holds no message that parses gives nothing, with `*error` left untouched.
    return ParseStoredMessage(read.answer.toLatin1(), index);
}

bool DeleteStoredMessage(CSMSSerialPort &port, int index, QString *error)
{
    const QByteArray command = "AT+CMGD=" + QByteArray::number(index);
    const Exchange deleted = Say(port, command, port.GetPacing().readDeadlineMs);
    if (deleted.result == FinalResult::Ok)
        return true;
    if (error)
        *error = ErrorOf(deleted, command.constData());
    return false;
}

QByteArray AnnouncingSetting(QByteArrayView currentAnswer)
{
    for (const QByteArrayView line : LinesOf(currentAnswer)) {
        if (!line.startsWith("+CNMI:"))
            continue;
        // "+CNMI: 2,0,0,2,0" becomes "AT+CNMI=2,1,0,2,0": only <mode> and <mt> change, every later
        // field stays.
        QList<QByteArray> fields = FieldsAfter(line, "+CNMI:");
        // A header with fewer than two fields ends the search, giving the default setting.
        if (fields.size() < 2)
            break;
        fields[0] = "2"; // buffer the announcements while the line is busy with a command
        fields[1] = "1";
        return "AT+CNMI=" + fields.join(',');
    }
    return "AT+CNMI=2,1";
}

bool AnnounceStoredMessages(CSMSSerialPort &port, QString *error)
{
    const int deadline = port.GetPacing().readDeadlineMs;
    const Exchange current = Say(port, "AT+CNMI?", deadline);
    // A failed query counts as no answer and gives "AT+CNMI=2,1"; only the setting's own result
    // decides the return value.
    const QByteArray setting = AnnouncingSetting(current.result == FinalResult::Ok ? current.answer.toLatin1() : QByteArray());
    const Exchange set = Say(port, setting, deadline);
    if (set.result == FinalResult::Ok)
        return true;
    if (error)
        *error = ErrorOf(set, setting.constData());
    return false;
}

} // namespace velmo::modem
