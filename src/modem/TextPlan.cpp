#include "modem/TextPlan.h"

#include "modem/PduEncoder.h"
#include "platform/TextCodec.h"

namespace velmo::modem {

namespace {

constexpr int kSeptetCtrlZ = 0x1A; // Ξ: typed as a byte it would end the body

// Whether the answer to AT+CSCS=? lists `charset`.
bool Offers(const QString &offered, const char *charset)
{
    return offered.contains(QLatin1String(charset));
}

// Every character can be typed as its septet byte in the "GSM" set: no
// escape (ESC cancels a body) and no Ξ (its byte is Ctrl-Z).
bool TypeableAsGsm(const QString &text)
{
    for (const QChar c : text) {
        const int septet = GsmSeptetOf(c);
        if (septet >= kGsmExtensionMark || septet == kSeptetCtrlZ)
            return false;
    }
    return true;
}

// Plain ASCII: the modem converts it from "IRA" to the GSM alphabet itself.
bool TypeableAsIra(const QString &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char('\n') && (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('`')))
            return false;
    return true;
}

// The character set for a text in the GSM alphabet: what can carry it
// whole, plain sets first.
QString GsmPathCharset(const QString &text, const QString &offered)
{
    if (Offers(offered, "GSM") && TypeableAsGsm(text))
        return QStringLiteral("GSM");
    if (Offers(offered, "IRA") && TypeableAsIra(text))
        return QStringLiteral("IRA");
    if (Offers(offered, "UCS2"))
        return QStringLiteral("UCS2");
    if (Offers(offered, "HEX"))
        return QStringLiteral("HEX");
    if (Offers(offered, "GSM"))
        return QStringLiteral("GSM"); // what it cannot carry goes as "?"
    return {};
}

// One body in the set: UCS2 coding is always hex (TS 27.005); the GSM
// alphabet is typed as septet bytes in "GSM", as ASCII in "IRA", as UCS2 hex
// in "UCS2", as septets in hex in "HEX".
QByteArray Body(const QString &text, bool unicode, const QString &charset)
{
    if (unicode || charset == QLatin1String("UCS2"))
        return ToUcs2Hex(text).toLatin1();
    if (charset == QLatin1String("HEX")) {
        QByteArray septets;
        for (const quint8 septet : ToGsmSeptets(text))
            septets.append(char(septet));
        return septets.toHex().toUpper();
    }
    if (charset == QLatin1String("GSM")) {
        QByteArray bytes;
        for (const QChar c : text) {
            const int septet = GsmSeptetOf(c);
            bytes.append(septet < 0 || septet >= kGsmExtensionMark || septet == kSeptetCtrlZ ? '?' : char(septet));
        }
        return bytes;
    }
    return platform::ToAnsi(text); // IRA (ASCII), or a set we do not know
}

} // namespace

QString CleanTextBody(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
        else if (c != QLatin1Char('\n') && c != QLatin1Char('\f') && (c.unicode() < 0x20 || c.unicode() == 0x7F))
            c = QLatin1Char(' '); // the form feed is a character of the alphabet; the rest would end the body
    }
    if (clean.trimmed().isEmpty())
        return QStringLiteral(" ");
    return clean;
}

QByteArray InCharset(const QString &text, const QString &charset)
{
    if (charset == QLatin1String("UCS2"))
        return ToUcs2Hex(text).toLatin1();
    return platform::ToAnsi(text);
}

TextPlan PlanTextMessage(const QString &text, const QString &number, const QString &serviceCentre,
                         bool unicode)
{
    TextPlan plan;
    plan.text = CleanTextBody(text);
    plan.unicode = unicode && NeedsUnicode(plan.text);
    plan.refusal = CheckAddresses(number, serviceCentre);
    if (plan.refusal != PlanRefusal::None)
        return plan;
    // The modem builds each PDU: measure it as we would, so a long number
    // leaves less room in each message here too.
    QStringList texts = SplitIntoMessages(plan.text, plan.unicode, SingleMessageRoom(number, plan.unicode));
    plan.partsNeeded = int(texts.size());
    if (plan.partsNeeded > kMaxMessageParts)
        plan.refusal = PlanRefusal::TooManyParts;
    else
        plan.texts = std::move(texts);
    return plan;
}

void SpellTextPlan(TextPlan &plan, const QString &number, const QString &offered)
{
    if (plan.unicode) {
        // The body is hex whatever the set; the set only spells the number.
        plan.charset = Offers(offered, "HEX") ? QStringLiteral("HEX")
                     : Offers(offered, "UCS2") ? QStringLiteral("UCS2")
                                               : QString();
    } else {
        plan.charset = GsmPathCharset(plan.text, offered);
    }
    plan.number = InCharset(number, plan.charset);
    plan.parts.clear();
    for (const QString &part : plan.texts)
        plan.parts.push_back({Body(part, plan.unicode, plan.charset), int(part.size())});
}

} // namespace velmo::modem
