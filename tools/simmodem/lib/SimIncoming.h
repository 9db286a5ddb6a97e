#pragma once
// A message that reaches the simulated modem from the network, as a test,
// the control channel or an --incoming file describes it, and the SMS-DELIVER
// parts it arrives in.

#include "SimDataCoding.h"
#include "SimPduEncoder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace velmo::sim {

struct SimIncomingMessage {
    QString sender;                     // "+4477..." international, digits national, else alphanumeric
    SimAlphabet alphabet = SimAlphabet::Gsm7; // Gsm7 becomes Ucs2 when the text needs it
    QString text;                       // Gsm7 and Ucs2
    QByteArray data;                    // EightBit
    int messageClass = -1;              // 0-3; -1: none
    int reference = -1;                 // a long message's reference; -1: the modem picks the next one
    bool reference16Bit = false;        // the 16-bit concatenation element instead of the 8-bit one
    int parts = 0;                      // 0: as many as the text needs; N: split into N parts even if shorter
    QList<int> order;                   // the parts (from 1) in the order they arrive; empty: 1, 2, ...
                                        // A part left out never arrives (an incomplete message).
    std::optional<SimTimestamp> sentAt; // none: the moment it arrives, in the network's zone
    int gapMs = 0;                      // between one part's arrival and the next one's
};

// Reads one line "SENDER|TEXT[|FLAGS]", the form of --incoming files and of
// the control command "incoming". In TEXT, "\n", "\r", "\t", "\|" and "\\"
// stand for themselves. FLAGS, separated by blanks:
//   ucs2 | 8bit        the coding (8bit: TEXT is the data as hex); default GSM
//                      7-bit, or UCS2 when the text needs it
//   class=N            the message class 0-3
//   ref=N  ref16       the concatenation reference (with ref16 the 16-bit
//                      element, N up to 65535)
//   parts=N            split into N parts even when it would fit in fewer
//   order=3,1,2 | order=reverse   the order the parts arrive in; parts left
//                      out never arrive
//   time=2026-12-13T21:00:00+01:00   the centre's time stamp, with its zone
//   gap=MS             the time between the parts' arrivals
// False with the reason in *error.
bool ParseIncomingLine(const QString &line, SimIncomingMessage &out, QString *error = nullptr);

// The SMS-DELIVER parts of `message`, in the order they arrive. A long message
// gets `reference` unless it names its own. A message is split where one part
// is full: 160 septets, 70 UCS2 units or 140 octets alone; 153, 67 or 134
// with the 8-bit concatenation element, 152, 66 or 133 with the 16-bit one.
// An extension character's escape and a surrogate pair are never split. False
// with the reason in *error when it cannot be split as asked.
bool SplitIncoming(const SimIncomingMessage &message, int reference, const QString &serviceCentre,
                   const SimTimestamp &sentAt, std::vector<SimDeliverPart> &parts, QString *error = nullptr);

} // namespace velmo::sim
