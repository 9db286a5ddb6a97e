#pragma once
// Reading the contacts of a phone's own ("ME") and SIM ("SM") phonebooks.

#include "modem/CSMSSerialPort.h"

#include <QString>
#include <functional>

namespace velmo::modem {

// Receives each contact read, in order.
using PhonebookSink = std::function<void(const QString &number, const QString &name)>;

// What one read of the phonebooks may take. A modem's count of used places
// is believed only up to the storage's own size and `maxPlaces` (no SIM has
// more than 254 places, and phones keep a few thousand at most), and the
// whole read ends at `deadlineMs`, however slowly each place is answered.
struct PhonebookLimits {
    int maxPlaces = 5000; // read at most this many places of one storage
    int deadlineMs = 300000;
};

// Reads every used entry of "ME" and "SM" (in the order the modem lists
// them). Throws CSMSException when "AT" gets no "OK" (no response), the
// modem offers no phonebook, or the read outlives its deadline (the contacts
// read until then have gone to `sink`). `keepResponsive`, when given, runs
// before every entry so a window can process its events.
void ReadPhonebook(CSMSSerialPort &port, const PhonebookSink &sink,
                   const std::function<void()> &keepResponsive = {}, const PhonebookLimits &limits = {});

// The places of a storage to read from its "+CPBS: <name>,<used>,<total>"
// answer: the used count, no more than the total when the modem gives one,
// nor `maxPlaces`; 0 when there is no count.
int PhonebookPlacesToRead(const QString &answer, int maxPlaces);

// One "+CPBR" answer: the number and the name, the name decoded from UCS2 hex
// when the modem sent it so. False when the answer holds no entry.
bool ParsePhonebookEntry(const QString &answer, QString &number, QString &name);

} // namespace velmo::modem
