#pragma once
// What a job will do, for the last look before it starts: how many messages
// and message parts on how many devices, and which characters would be lost
// without Unicode. Counted with the plans the senders use.

#include "messages/RecipientList.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmo::sending {

struct SendPreview {
    qint64 messages = 0;
    qint64 parts = 0;
    int devices = 0;
    // The characters the GSM alphabet cannot carry, each once, in the order
    // met; only when the job would send without Unicode.
    QStringList lostCharacters;
};

// `textMode`: every device sends in text mode.
SendPreview PreviewJob(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode, int devices);

// "1,250 messages, 1,412 message parts, on 2 devices."
QString PreviewSummaryText(const SendPreview &preview);
// "ą, ę, ż cannot be sent without Unicode: they would arrive as other
// characters." (at most 12 characters named); empty when none is lost.
QString LostCharactersText(const SendPreview &preview);

// The list size above which the confirmation's default button is Cancel,
// unless the user sets another.
constexpr int kDefaultConfirmCancelAbove = 500;

} // namespace velmo::sending
