#pragma once
// How a modem is told to pass delivery reports on when a send asks for
// them. While a job runs its channel listens, so a report given directly
// (+CDS, AT+CNMI <ds>=1) is heard at once and counted live; a modem that
// only keeps reports (+CDSI, <ds>=2) keeps them in its storage, where the
// inbox sweep reads them later. Received messages stay where the inbox
// finds them (<mt>=1, stored and announced) whenever the modem offers it.

#include <QByteArray>
#include <QString>

namespace velmo::modem {

class CSmsLine;

// The AT+CNMI command to say, from the modem's answer to "AT+CNMI=?"
// ("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)"): the buffering mode 2 (else 1),
// <mt> 1 (else 0), <bm> 0, <ds> 1 (else 2), <bfr> 0 when offered. Empty when
// the answer offers no <ds> of 1 or 2 (the modem cannot pass reports on).
// `keep`: reports kept in storage (<ds> 2) rather than given directly, for
// when nobody will listen.
QByteArray ReportRoutingCommand(const QString &offered, bool keep = false);

// Asks the modem what it offers and sets the routing (remembered under fast
// sending like any setting). False when it offers none or refused it: the
// message still goes out, asking for a report the network may still send.
bool RouteReports(CSmsLine &line);
// When the job that listened ends: later reports are kept in the modem's
// storage (where the inbox sweep reads them) instead of given to nobody.
bool KeepReports(CSmsLine &line);

} // namespace velmo::modem
