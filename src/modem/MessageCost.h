#pragma once
// What a message costs: the parts it goes out as and their coding, from the
// very plans the senders use, since networks charge per part.

#include <QString>

namespace velmo::modem {

struct MessageCost {
    int parts = 0;
    bool unicode = false; // UCS2; else the GSM alphabet
    // Characters the GSM alphabet cannot carry go out as something else.
    bool lossy = false;
    // More parts than one message may take: the senders refuse it whole.
    bool tooLong = false;
};

// A number of the usual length, for costing a text before it has a recipient
// (the number's length matters only to a text that just fits one message).
inline const char *const kTypicalNumber = "+123456789012";

// `unicodeSwitch`: "Enable non-English (Unicode) characters support";
// `textMode`: the device sends in text mode, where a long text goes out as
// independent messages and Unicode is used only when a character needs it.
MessageCost CostOfMessage(const QString &text, const QString &number, bool unicodeSwitch, bool textMode);

// "1 part (GSM)", "3 parts (Unicode)", "2 parts (GSM, some characters lost)",
// "274 parts (GSM): too long to send, at most 255 parts".
QString CostText(const MessageCost &cost);

} // namespace velmo::modem
