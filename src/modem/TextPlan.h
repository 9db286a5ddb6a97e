#pragma once
// The plan of one text-mode message, a pure function like PlanPduMessage:
// the character set to tell the modem, and the bodies to type after each
// AT+CMGS, already in that set. Text mode has no concatenation: a long text
// goes out as independent messages.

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
    QString charset;       // AT+CSCS to set first; empty: the modem offered nothing we can write
    QByteArray number;     // the destination as AT+CMGS takes it in that set
    std::vector<TextPart> parts;
};

// `unicode`: the Unicode switch (turned off here when the text needs none).
// `offered`: the modem's answer to AT+CSCS=?. `text` has its line breaks
// normalised already.
TextPlan PlanTextMessage(const QString &text, const QString &number, const QString &serviceCentre, bool unicode,
                         bool flash, const QString &offered);

// A string (a number) as a command takes it in `charset`: UCS2 hex in "UCS2".
QByteArray InCharset(const QString &text, const QString &charset);

// A text body with its meaning kept: control characters other than LF and
// form feed (which would end or cancel the body) become blanks, a lone CR a line
// break; an empty or blank text becomes one blank.
QString CleanTextBody(const QString &text);

} // namespace velmo::modem
