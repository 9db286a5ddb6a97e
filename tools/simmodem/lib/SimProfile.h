#pragma once
// What the simulated modem reports about itself and the settings a session
// starts with. The session settings (echo, cmee, charset, messageFormat,
// operatorFormat, the sms* values and phonebookStorage) change as the
// program sends commands.

#include "SimContact.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velmo::sim {

struct SimProfile {
    QString manufacturer = "Velmo";          // AT+CGMI / AT+GMI
    QString model = "SimModem 1";            // AT+CGMM / AT+GMM
    QString revision = "1.0.0";              // AT+CGMR / AT+GMR
    QString imei = "356938035643809";        // AT+CGSN / AT+GSN
    QString imsi = "234150123456789";        // AT+CIMI
    QString serviceCentre = "+447785016005"; // AT+CSCA?
    int serviceCentreType = 145;
    QString operatorName = "Velmo Mobile";   // AT+COPS? in long or short alphanumeric form
    QString operatorCode = "23415";          // AT+COPS? in numeric form
    int operatorFormat = 0;                  // AT+COPS=3,<format>: 0 long, 1 short, 2 numeric
    int rssi = 21, ber = 99;                 // AT+CSQ
    int batteryStatus = 0, batteryLevel = 80;// AT+CBC
    bool pduMode = true, textMode = true;    // the message formats AT+CMGF accepts
    QStringList charsets = {"GSM", "IRA", "UCS2", "HEX"};
    QString charset = "GSM";                 // AT+CSCS
    bool echo = true;                        // ATE0 / ATE1; on, as real modems start
    int urcEveryMs = 0;                      // > 0: unsolicited lines at random moments, about this often,
                                             // also inside transactions
    QString prompt = "crlf-blank";           // AT+CMGS's prompt: "crlf-blank" (CR LF "> "), "crlf" (CR LF ">"),
                                             // "blank" ("> "), "bare" (">")
    int cmee = 0;                            // AT+CMEE
    int messageFormat = 0;                   // AT+CMGF: 0 PDU, 1 text
    int smsFirstOctet = 17, smsValidity = 167, smsPid = 0, smsDcs = 0; // AT+CSMP (text mode)
    int smsService = 0;                      // AT+CSMS
    int firstReference = 1;                  // the <mr> of the first accepted message; it counts up
                                             // and wraps from 255 to 0
    // AT+CNMI: where new messages (<mt>) and status reports (<ds>) go.
    // <mt> 0: stored, not announced; 1 (and 3): stored, "+CMTI: "SM",<index>";
    // 2: given at once, "+CMT: ...". <ds> 0: none; 1: at once, "+CDS: ...";
    // 2: stored, "+CDSI: "SM",<index>". <mode> and <bfr> are kept, not acted on.
    int cnmiMode = 2, cnmiMt = 1, cnmiBm = 0, cnmiDs = 0, cnmiBfr = 0;
    QList<int> cnmiMtOffered = {0, 1, 2, 3}; // what AT+CNMI=? lists and AT+CNMI= accepts
    QList<int> cnmiDsOffered = {0, 1, 2};
    int simCapacity = 30;                    // places in the SIM's message storage ("SM")

    // Phonebooks: storage ("SM", "ME", ...) -> index -> entry.
    QMap<QString, QMap<int, SimContact>> phonebooks = {
        {"SM", {{1, {"+447700900001", 145, "Alice"}}, {2, {"07700900002", 129, "Bob"}},
                {4, {"+447700900003", 145, "Carol Jones"}}}},
        {"ME", {{1, {"+447700900004", 145, "Dave"}}, {2, {"+33612345678", 145, "Zo\u00EB"}}}},
    };
    QStringList phonebookStorages = {"SM", "ME"}; // what AT+CPBS=? lists; empty: no phonebook at all
    QString phonebookStoragesAnswer;         // when set, AT+CPBS=? answers this line as it is
    QString phonebookStorage = "SM";         // AT+CPBS: the selected storage
    int phonebookCapacity = 250;             // entries per storage
    int phonebookReportedUsed = -1;          // >= 0: AT+CPBS? claims this many used places, whatever
                                             // the book holds (a modem that miscounts)
    bool phonebookUcs2Names = false;         // AT+CPBR gives names in UCS2 hex whatever AT+CSCS says

    static SimProfile Default();

    // Applies "key=value,key=value" on top of `profile`, e.g.
    // "model=E173,formats=pdu,echo=0,cmee=1,charsets=GSM;UCS2,urcEvery=50". Keys are the
    // field names (case-insensitive) plus formats=pdu|text|both. Booleans take
    // 0/1/true/false/on/off/yes/no. phonebook=SM:1:+4477...:Alice;ME:2:0123:Bob
    // replaces all phonebooks; phonebookStorages=SM;ME (may be empty); cnmiMtOffered=0;1 and
    // cnmiDsOffered=0;1 (lists of numbers). On an unknown key or a bad value it returns
    // false with a reason in *error and leaves `profile` as it was.
    static bool Parse(const QString &text, SimProfile &profile, QString *error);
};

} // namespace velmo::sim
