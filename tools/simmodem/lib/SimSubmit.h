#pragma once
// A message being typed after AT+CMGS's prompt, and what the modem makes of
// its body once Ctrl-Z ends it.

#include "SimProfile.h"
#include "SimResult.h"
#include "SimSubmission.h"

#include <QByteArray>
#include <QString>

namespace velmo::sim {

struct SimPendingMessage {
    bool pdu = true;
    int tpduLength = 0;      // PDU mode: AT+CMGS=<length>
    QString destination;     // text mode: AT+CMGS="<da>" as decoded from the character set
    int destinationType = 129;
};

// Reads `body` as a PDU or as text-mode text (with AT+CSMP's values and the
// character set in `profile`) into `out`. Ok, or "+CMS ERROR: 304" (PDU) /
// 305 (text) when it is malformed or too long; `out` is filled as far as it
// could be either way.
SimResult FinishSubmission(const SimPendingMessage &pending, const QByteArray &body, const SimProfile &profile,
                           SimSubmission &out, QString *why = nullptr);

} // namespace velmo::sim
