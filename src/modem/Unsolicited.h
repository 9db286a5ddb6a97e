#pragma once
// Lines a modem sends of its own accord (a message arrived, a status report,
// ring, registration) are never part of an answer; a channel takes them out
// and hands each whole one to its listener, if it has one.

#include <QByteArray>

namespace velmo::modem {

struct UnsolicitedLine {
    QByteArray line; // the line itself, trimmed: "+CMTI: \"SM\",3", "+CDS: 25"
    // For the kinds that carry a PDU or a text body on the next line (+CMT,
    // +CDS): that line, trimmed; empty for the others.
    QByteArray body;
};

// Called on the thread that reads the channel (a device's send thread, a
// scan's worker), so an implementation takes its own lock and never blocks
// for long: it keeps what it heard and lets another thread act on it.
class CUnsolicitedListener {
public:
    virtual ~CUnsolicitedListener() = default;
    virtual void Heard(unsigned portNumber, const UnsolicitedLine &line) = 0;
};

} // namespace velmo::modem
