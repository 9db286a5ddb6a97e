/*
 * Questions a device one command at a time: each helper says an AT command through Ask, and when
 * "OK" comes it reads the port's LastResponse and strips it with CleanAnswer before turning it
 * into display text. Several queries say a bare "AT" first. Many fall back to a second form of the
 * command (GMI/CGMI, GMM/CGMM, GSN/GSN, GMR/CGMR) when the first fails or answers "Undefined".
 * BuildDeviceReport asks its questions in a fixed order on one port and closes the port whether it
 * returns or throws. Each answer is read right after its own Ask, before the next command is said.
 */
#include "modem/DeviceQueries.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "platform/Trace.h"

#include <QRegularExpression>

namespace velmo::modem {

namespace {

// Asks `command` and returns whether "OK" came; the answer is in LastResponse.
bool Ask(CSMSSerialPort &port, const char *command)
{
    return Transact(port, command, "OK");
}

// Turns hex digits into characters, `digitsPerChar` digits each: 4 for UCS2, 2 for single octets,
// so "002B0031" with 4 gives "+1". Empty input, a length that is not a multiple of the unit, or a
// unit that is not hex gives an empty string, which DecodeServiceCentre reads as "not this
// encoding".
QString DecodeHexUnits(const QString &hex, int digitsPerChar)
{
    if (hex.isEmpty() || hex.size() % digitsPerChar != 0)
        return {};
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += digitsPerChar) {
        bool ok = false;
        const uint unit = hex.mid(i, digitsPerChar).toUInt(&ok, 16);
        if (!ok)
            return {};
        out.append(QChar(char16_t(unit)));
    }
    return out;
}

// The literal answer "Undefined" counts the same as no answer, so the second command of a pair
// gets asked.
bool IsUndefinedOrEmpty(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("Undefined");
}

// Asks `first`, falling back to `second` when it fails or says nothing useful.
QString AskWithFallback(CSMSSerialPort &port, const char *first, const char *second, const QStringList &forms)
{
    QString value;
    if (Ask(port, first))
        value = CleanAnswer(port.LastResponse(), forms);
    // If the second command is not answered OK, the first's cleaned value, possibly "Undefined",
    // is kept.
    if (IsUndefinedOrEmpty(value) && Ask(port, second))
        value = CleanAnswer(port.LastResponse(), forms);
    return value;
}

QString AfterModelMarker(QString value)
{
    // Keeps only what follows the six characters of "MODEL=", trimmed; an answer without the
    // marker passes through unchanged.
    const qsizetype at = value.indexOf(QLatin1String("MODEL="));
    if (at >= 0)
        value = value.mid(at + 6).trimmed();
    return value;
}

QString WithoutLeading(QString value, const QString &word)
{
    // Case-sensitive and only at the very start: "IMEI: 123" gives "123".
    if (value.startsWith(word)) {
        value = value.mid(word.size()).trimmed();
        if (value.startsWith(QLatin1Char(':')))
            value = value.mid(1).trimmed();
    }
    return value;
}

} // namespace

QString CleanAnswer(const QString &response, const QStringList &commandForms, bool keepQuotes)
{
    QString text = response;
    // Removing "?" first lets the echo "AT+CSCA?" match the plain form "AT+CSCA" when the forms
    // are removed below.
    text.remove(QLatin1Char('?'));
    if (!keepQuotes)
        text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('<'));
    text.remove(QLatin1Char('>'));
    text = text.trimmed();
    // Only the final result line: a value such as "NOKIA" keeps its letters.
    static const QRegularExpression finalOk(QStringLiteral("(^|[\\r\\n])\\s*OK\\s*($|[\\r\\n])"));
    // Each match eats the line breaks around its "OK", and without multiline mode "^" matches only
    // at the start of the text, so one pass can miss an "OK" right after another match; the loop
    // repeats until none is left.
    while (text.contains(finalOk))
        text.replace(finalOk, QStringLiteral("\n"));
    // Forms are removed as substrings, in list order, so an echo form such as "AT+CGMI" must come
    // before "+CGMI" or an "AT" would be left. For example, "AT+CGMI\r\n+CGMI: \"XYZ\"\r\n\r\nOK"
    // loses its quotes and its "OK" line, then both forms, leaving ": XYZ", and the colon step
    // gives "XYZ".
    for (const QString &form : commandForms)
        text.remove(form);
    text = text.trimmed();
    if (text.startsWith(QLatin1Char(':')))
        text = text.mid(1);
    return text.trimmed();
}

QString BetweenFirstQuotes(const QString &text)
{
    // Callers pass answers cleaned with keepQuotes, so '"+4412",145' still has its quotes and
    // gives "+4412".
    const qsizetype first = text.indexOf(QLatin1Char('"'));
    if (first < 0)
        return {};
    const qsizetype second = text.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0)
        return {};
    return text.mid(first + 1, second - first - 1);
}

// Takes the first reading that starts with "+": plain text, then 4-digit UCS2 units, then 2-digit
// octets. "2B3132" has six digits, so the UCS2 pass gives nothing and the octet pass gives "+12".
// A value with no "+" in any reading comes back as given.
QString DecodeServiceCentre(const QString &raw)
{
    if (raw.startsWith(QLatin1Char('+')))
        return raw;
    const QString ucs2 = DecodeHexUnits(raw, 4);
    if (ucs2.startsWith(QLatin1Char('+')))
        return ucs2;
    const QString octets = DecodeHexUnits(raw, 2);
    if (octets.startsWith(QLatin1Char('+')))
        return octets;
    return raw;
}

QString SignalText(const QString &cleanedCsq)
{
    // Only the first comma field is read, so "18,99" gives "Good (18)". A value that is not a
    // number reads as 0 and shows as "Low (0)".
    const QString value = cleanedCsq.section(QLatin1Char(','), 0, 0).trimmed();
    if (value == QLatin1String("99"))
        return {};
    const int n = value.toInt();
    if (n <= 8)
        return QStringLiteral("Low (%1)").arg(n);
    if (n <= 14)
        return QStringLiteral("Medium (%1)").arg(n);
    if (n <= 18)
        return QStringLiteral("Good (%1)").arg(n);
    return QStringLiteral("High (%1)").arg(n);
}

QString BatteryText(const QString &cleanedCbc)
{
    // Expects "<status>,<level>" with a one-character status: "0,85" gives "85%", "1,40" gives
    // "40% ( Charging )", and any other status gives the level alone.
    const QString status = cleanedCbc.left(1);
    const QString level = cleanedCbc.mid(2);
    if (status == QLatin1String("0"))
        return level + QStringLiteral("%");
    if (status == QLatin1String("1"))
        return level + QStringLiteral("% ( Charging )");
    return level;
}

QString SupportedModeText(int modes)
{
    switch (modes) {
    case 1: return QStringLiteral("PDU Mode");
    case 2: return QStringLiteral("Text Mode");
    case 3: return QStringLiteral("PDU Mode & Text Mode");
    default: return QStringLiteral("None");
    }
}

QString QueryServiceCentre(CSMSSerialPort &port)
{
    // Quotes are kept in cleaning so the number can be cut from between them, then it is decoded
    // in case it came as hex.
    if (!Ask(port, "AT+CSCA?\r"))
        return {};
    return DecodeServiceCentre(BetweenFirstQuotes(
        CleanAnswer(port.LastResponse(), {QStringLiteral("AT+CSCA"), QStringLiteral("+CSCA")}, true)));
}

bool IsModemResponding(CSMSSerialPort &port)
{
    // An answer that is exactly the echo "AT" also counts as responding, even without "OK".
    return Ask(port, "AT\r") || port.LastResponse() == QLatin1String("AT");
}

int QuerySupportedModes(CSMSSerialPort &port)
{
    const bool atOk = Ask(port, "AT\r");
    if (!Ask(port, "AT+CMGF=?\r"))
        return 0;
    const QString answer = port.LastResponse();
    // The whole raw answer is searched for the digits: "+CMGF: (0,1)" holds both and gives 3,
    // "+CMGF: (0)" gives 1.
    const bool zero = answer.contains(QLatin1Char('0'));
    const bool one = answer.contains(QLatin1Char('1'));
    if (zero && one)
        return 3;
    if (zero)
        return 1;
    if (one)
        return 2;
    // When neither digit appears, PDU only is assumed if the earlier bare "AT" got "OK", else 0.
    return atOk ? 1 : 0;
}

QString QueryImei(CSMSSerialPort &port)
{
    const QStringList forms = {QStringLiteral("AT+CGSN"), QStringLiteral("+CGSN"), QStringLiteral("AT+GSN"),
                               QStringLiteral("+GSN")};
    Ask(port, "AT\r");
    if (!Ask(port, "AT+CGSN\r"))
        return {};
    QString value = CleanAnswer(port.LastResponse(), forms);
    // Only the literal "Undefined" leads to AT+GSN, and an empty AT+CGSN answer is kept; if AT+GSN
    // is not answered OK the result is empty.
    if (value == QLatin1String("Undefined")) {
        if (!Ask(port, "AT+GSN\r"))
            return {};
        value = CleanAnswer(port.LastResponse(), forms);
    }
    return WithoutLeading(value, QStringLiteral("IMEI"));
}

QString QueryModel(CSMSSerialPort &port)
{
    const QStringList forms = {QStringLiteral("AT+GMM"), QStringLiteral("AT+CGMM"), QStringLiteral("+GMM"),
                               QStringLiteral("+CGMM")};
    Ask(port, "AT\r");
    QString value;
    if (Ask(port, "AT+GMM\r"))
        value = CleanAnswer(port.LastResponse(), forms);
    // Unlike in BuildDeviceReport, an empty AT+GMM answer is not retried with AT+CGMM here.
    if (value == QLatin1String("Undefined") && Ask(port, "AT+CGMM\r"))
        value = CleanAnswer(port.LastResponse(), forms);
    return AfterModelMarker(value);
}

bool CheckSmsCapability(CSMSSerialPort &port)
{
    Ask(port, "AT\r");
    const bool csms = Ask(port, "AT+CSMS=?\r");
    qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1 AT+CSMS=? answered %2")
                                             .arg(port.PortNumber())
                                             .arg(trace::OneLine(port.LastResponse().trimmed()));
    // Both test commands are always said, so both answers are logged even when the first failed.
    const bool cmgs = Ask(port, "AT+CMGS=?\r");
    qCDebug(trace::lcModem).noquote() << QStringLiteral("COM%1 AT+CMGS=? answered %2")
                                             .arg(port.PortNumber())
                                             .arg(trace::OneLine(port.LastResponse().trimmed()));
    return csms && cmgs;
}

std::vector<std::pair<QString, QString>> DeviceReport::Lines() const
{
    // The labels carry their own " :", and this order is the order of the displayed report.
    return {{QStringLiteral("Manufacturer :"), manufacturer},
            {QStringLiteral("Model :"), model},
            {QStringLiteral("Revision :"), revision},
            {QStringLiteral("Supported SMS Mode :"), supportedModes},
            {QStringLiteral("Battery :"), battery},
            {QStringLiteral("Default SMSC No. :"), serviceCentre},
            {QStringLiteral("Operator Code :"), operatorCode},
            {QStringLiteral("Signal Quality :"), signal}};
}

QString DeviceReport::Text() const
{
    QString text;
    // No space goes between label and value, so a manufacturer "XYZ" gives the line "Manufacturer
    // :XYZ".
    for (const auto &[label, value] : Lines())
        text += label + value + QLatin1Char('\n');
    return text;
}

DeviceReport BuildDeviceReport(CSMSSerialPort &port)
{
    // The guard's destructor closes the port on every way out, including the NoResponse throw and
    // any exception from a later exchange.
    struct ClosesChannel {
        CSMSSerialPort &port;
        ~ClosesChannel() { port.Close(); }
    } closes{port};

    // Only this first "AT" is fatal; any later question that is not answered OK leaves its field
    // empty.
    if (!Ask(port, "AT\r"))
        throw CSMSException::NoResponse();

    const QString manufacturer = AskWithFallback(
        port, "AT+GMI\r", "AT+CGMI\r",
        {QStringLiteral("AT+GMI"), QStringLiteral("AT+CGMI"), QStringLiteral("+GMI"), QStringLiteral("+CGMI")});
    const QStringList modelForms = {QStringLiteral("AT+GMM"), QStringLiteral("AT+CGMM"), QStringLiteral("+GMM"),
                                    QStringLiteral("+CGMM")};
    QString model;
    if (Ask(port, "AT+GMM\r"))
        model = AfterModelMarker(CleanAnswer(port.LastResponse(), modelForms));
    // Here an empty answer as well as "Undefined" leads to AT+CGMM, and the model marker is cut
    // from whichever answer is kept.
    if (IsUndefinedOrEmpty(model) && Ask(port, "AT+CGMM\r"))
        model = AfterModelMarker(CleanAnswer(port.LastResponse(), modelForms));

    // Asked as a real probe does; not part of the report.
    QueryImei(port);
    if (Ask(port, "AT+CIMI\r"))
        WithoutLeading(CleanAnswer(port.LastResponse(), {QStringLiteral("AT+CIMI"), QStringLiteral("+CIMI")}),
                       QStringLiteral("IMSI"));

    const QString revision = AskWithFallback(
        port, "AT+GMR\r", "AT+CGMR\r",
        {QStringLiteral("AT+GMR"), QStringLiteral("+GMR"), QStringLiteral("AT+CGMR"), QStringLiteral("+CGMR")});
    // QuerySupportedModes says its own "AT" and AT+CMGF=? before its code becomes text.
    const QString modes = SupportedModeText(QuerySupportedModes(port));

    QString battery;
    if (Ask(port, "AT+CBC\r"))
        battery = BatteryText(CleanAnswer(port.LastResponse(), {QStringLiteral("AT+CBC"), QStringLiteral("+CBC")}));

    const QString serviceCentre = QueryServiceCentre(port);

    QString operatorCode;
    if (Ask(port, "AT+COPS?\r"))
        operatorCode = BetweenFirstQuotes(
            CleanAnswer(port.LastResponse(), {QStringLiteral("AT+COPS"), QStringLiteral("+COPS")}, true));

    const bool csqOk = Ask(port, "AT+CSQ\r");
    // The answer is cleaned even when AT+CSQ fails; that cleaned text then becomes the signal
    // value as it is, without SignalText.
    const QString csq = CleanAnswer(port.LastResponse(), {QStringLiteral("AT+CSQ"), QStringLiteral("+CSQ")});
    const QString signal = csqOk ? SignalText(csq) : csq;

    // The braces follow DeviceReport's field order, so reordering the struct's fields would swap
    // values here.
    return {manufacturer, model, revision, modes, battery, serviceCentre, operatorCode, signal};
}

} // namespace velmo::modem
