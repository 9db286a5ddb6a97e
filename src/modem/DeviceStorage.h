#pragma once
// The messages a device keeps in its own storage (the SIM's or the phone's):
// what arrived while nobody read the line, and status reports kept there
// (+CMTI, +CDSI). Read in PDU mode only, so every message comes as the
// network gave it (the decoders are in IncomingPdu.h). Nothing here decides
// what may be deleted: the inbox sweep deletes only what it has kept.

#include "modem/CSMSSerialPort.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velmo::modem {

// <stat> of a stored message in PDU mode.
enum class StoredState { Unread = 0, Read = 1, Unsent = 2, Sent = 3 };

// One message as the device lists it.
struct StoredPdu {
    int index = -1;           // the device's place for it: what AT+CMGR and AT+CMGD take
    StoredState state = StoredState::Unread;
    int tpduLength = 0;       // <length>: the octets after the service-centre field
    QByteArray hex;           // the PDU, service-centre field first
    bool operator==(const StoredPdu &) const = default;
};

// "+CPMS: <mem1>,<used1>,<total1>,...": the storage messages are read from.
struct StorageUse {
    QString memory; // "SM", "ME", ...
    int used = 0;
    int total = 0;
    bool operator==(const StorageUse &) const = default;
};

// The answer to "AT+CMGL=4": each "+CMGL: <index>,<stat>,[<alpha>],<length>"
// line with the PDU line after it. A header without its PDU line, or a PDU
// line that is not hex, is left out (a cut answer lists what it holds whole).
std::vector<StoredPdu> ParseStoredListing(QByteArrayView answer);
// The answer to "AT+CMGR=<index>": "+CMGR: <stat>,[<alpha>],<length>" and the PDU line.
std::optional<StoredPdu> ParseStoredMessage(QByteArrayView answer, int index);
// The answer to "AT+CPMS?": the first storage's name and counts.
std::optional<StorageUse> ParseStorageUse(QByteArrayView answer);

// What a listing of the storage found.
struct StorageListing {
    bool ok = false;
    QString error;                  // when !ok: the modem's error line or why nothing came
    std::optional<StorageUse> use;  // when the modem told it
    std::vector<StoredPdu> messages;
};

// The dialogues, on an open and readied normal channel. Each command is said
// once; a refusal or silence is reported, never retried here.
// AT+CMGF=0, AT+CPMS?, AT+CMGL=4 (every message, read or not).
StorageListing ListStoredMessages(CSMSSerialPort &port);
// AT+CMGR=<index>; nothing when the place is empty or the modem refused.
std::optional<StoredPdu> ReadStoredMessage(CSMSSerialPort &port, int index, QString *error = nullptr);
// AT+CMGD=<index>: true when the modem answered OK.
bool DeleteStoredMessage(CSMSSerialPort &port, int index, QString *error = nullptr);

// The AT+CNMI setting that has the device announce each message it stores
// ("+CMTI: ...", <mt> 1), made from its current one ("+CNMI: 2,0,0,2,0")
// so what else it was told (how status reports come) stays; "AT+CNMI=2,1"
// when it gave none.
QByteArray AnnouncingSetting(QByteArrayView currentAnswer);
// Asks the device (AT+CNMI? then the setting above); true when it took it.
bool AnnounceStoredMessages(CSMSSerialPort &port, QString *error = nullptr);

} // namespace velmo::modem
