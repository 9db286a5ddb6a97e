#pragma once
// Reading the contacts of a phone's own ("ME") and SIM ("SM") phonebooks.

#include "modem/CSMSSerialPort.h"

#include <QString>
#include <functional>

namespace velmo::modem {

// Receives each contact read, in order.
using PhonebookSink = std::function<void(const QString &number, const QString &name)>;

// Reads every used entry of "ME" and "SM" (in the order the modem lists
// them). Throws CSMSException when "AT" gets no "OK" (no response) or the
// modem offers no phonebook. `keepResponsive`, when given, runs before every
// entry so a window can process its events.
void ReadPhonebook(CSMSSerialPort &port, const PhonebookSink &sink,
                   const std::function<void()> &keepResponsive = {});

// One "+CPBR" answer: the number and the name, the name decoded from UCS2 hex
// when the modem sent it so. False when the answer holds no entry.
bool ParsePhonebookEntry(const QString &answer, QString &number, QString &name);

} // namespace velmo::modem
