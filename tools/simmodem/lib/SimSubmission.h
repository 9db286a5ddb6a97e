#pragma once
// One message the program handed to the simulated modem with AT+CMGS, as
// the modem understood it. Accepted ones got "+CMGS: <mr>"; refused ones
// (accepted == false) carry the final line they got instead.

#include <QList>
#include <QString>

namespace velmo::sim {

struct SimSubmission {
    QString mode;            // "pdu" or "text"
    QString destination;     // "+46708251358"; an alphanumeric address as its text
    QString serviceCentre;   // from the PDU's SMSC field ("" for none), in text mode AT+CSCA's
    int firstOctet = 0;      // SMS-SUBMIT first octet (AT+CSMP's <fo> in text mode)
    int pid = 0;
    int dcs = 0;
    int validity = -1;       // the relative validity octet; -1 when absent or in a 7-octet form
    bool flash = false;      // message class 0
    bool unicode = false;    // UCS2
    int concatReference = -1;// from a concatenation header; -1 when there is none
    int concatTotal = 0;
    int concatIndex = 0;
    QString text;            // decoded
    QString raw;             // the hex PDU, or the text-mode body as received (bytes as Latin-1)
    int tpduLength = -1;     // AT+CMGS=<length> in PDU mode
    int messageReference = -1; // the <mr> of "+CMGS: <mr>"; -1 when refused
    bool accepted = true;
    QString errorLine;       // refused: the final line sent, empty when there was no answer at all
};

// The texts of the parts with concatenation `reference`, ordered by their
// index and joined; parts without the reference are left out.
QString JoinConcatenated(const QList<SimSubmission> &parts, int reference);

// One line of JSON (no line end) describing `submission`, for recording.
QByteArray SubmissionJsonLine(const SimSubmission &submission);

} // namespace velmo::sim
