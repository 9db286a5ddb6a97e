#pragma once
// The simulated modem's control commands: what a test or a person tells the
// network behind it while it runs (a message arrives, how reports come), and
// what it can be asked about its storage. One command a line, from
// velmo-simmodem's --control pipe or CSimModemServer::Control:
//
//   incoming SENDER|TEXT|FLAGS    a message arrives (see ParseIncomingLine)
//   report-after MS               reports come MS after "+CMGS: <mr>"
//   report-fail PCT               this share of the messages fails for good
//   report-pending PCT            this share stays pending
//   report-pending-then OUTCOME   what pending ones become: pending (they stay),
//                                 pending-delivered or pending-failed
//   report-message N=OUTCOME      the Nth message asking for a report (from 1)
//   report-number NUMBER=OUTCOME  every message to NUMBER (as submitted)
//                                 OUTCOME: delivered, failed, pending,
//                                 pending-delivered, pending-failed, none
//   country CC                    the network's country code ("44")
//   report-national-prefix P      with country: reports name the recipient in
//                                 the other form ("+4477..." <-> "077...")
//   zone +HH:MM                   the service centre's time zone (quarter hours)
//   sim-capacity N                the storage's places (what is above stays)
//   store                         "store used=U capacity=C unread=N rejected=R held=H reports=S"
//
// The answer is one line: "ok ..." or "error: ...".

#include "SimModem.h"

#include <QString>

namespace velmo::sim {

QString RunControlCommand(CSimModem &modem, const QString &line);

// The "store ..." line of the store command.
QString StoreSummary(const CSimModem &modem);

} // namespace velmo::sim
