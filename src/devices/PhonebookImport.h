#pragma once
// "Load Phone Book": the contacts of a chosen device, read on the query
// channel, for the recipient list.

#include "devices/DeviceTables.h"

#include <QList>
#include <QString>
#include <functional>

namespace velmo::devices {

struct PhonebookContact {
    QString number;
    QString name;
};

struct PhonebookOutcome {
    bool ok = false;      // the device answered and offers a phonebook
    QString errorText;    // when not ok: the modem layer's text (may be empty)
    QList<PhonebookContact> contacts;
};

// Opens `port` (time-out `openTimeoutMs`), reads both phonebooks and closes
// it again. `contactRead`, when given, runs for each contact as it comes.
PhonebookOutcome ReadDevicePhonebook(CDeviceTables &tables, unsigned port, unsigned openTimeoutMs,
                                     bool nonOverlapped,
                                     const std::function<void(const PhonebookContact &)> &contactRead = {});

// The message for a device that could not be read.
QString PhonebookFailureText(const QString &errorText);

} // namespace velmo::devices
