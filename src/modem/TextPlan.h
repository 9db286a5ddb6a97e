#pragma once
// The plan of one text-mode message, a pure function like PlanPduMessage, in
// two steps: first the messages the text goes out as (the modem is not asked
// yet, so a refused message sends nothing), then, once the modem has listed
// its character sets, the set to tell it and the bodies to type after each
// AT+CMGS, already in that set. Text mode has no concatenation: a long text
// goes out as independent messages.

#include "modem/MessagePlan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmo::modem {

struct TextPart {
    QByteArray body; // the bytes to type before Ctrl-Z
    int length = 0;  // characters of the text it carries
};

struct TextPlan {
    bool unicode = false;  // UCS2 coding (AT+CSMP's scheme 8); else the GSM alphabet
    QString text;          // the whole text as it goes out (CleanTextBody)
    QStringList texts;     // the messages it goes out as; empty when refused
    int partsNeeded = 0;   // how many messages it takes, also when that is too many
    PlanRefusal refusal = PlanRefusal::None;
    // Filled by SpellTextPlan:
    QString charset;       // AT+CSCS to set first; empty: the modem offered nothing we can write
    QByteArray number;     // the destination as AT+CMGS takes it in that set
    std::vector<TextPart> parts; // one body per message
};

// `unicode`: the Unicode switch (turned off here when the text needs none).
// `text` has its line breaks normalised already; `serviceCentre` is trimmed.
// Each message is as full as one message to `number` can be (160 septets or
// 70 UCS2 units when the number has at most 12 digits). Refused, with no
// messages, for an invalid number or service centre or more than 255 messages.
TextPlan PlanTextMessage(const QString &text, const QString &number, const QString &serviceCentre,
                         bool unicode);

// The character set and bodies of a plan that was not refused. `offered`: the
// modem's answer to AT+CSCS=?.
void SpellTextPlan(TextPlan &plan, const QString &number, const QString &offered);

// A string (a number) as a command takes it in `charset`: UCS2 hex in "UCS2".
QByteArray InCharset(const QString &text, const QString &charset);

// A text body with its meaning kept: control characters other than LF and
// form feed (which would end or cancel the body) become blanks, a lone CR a line
// break; an empty or blank text becomes one blank.
QString CleanTextBody(const QString &text);

} // namespace velmo::modem
