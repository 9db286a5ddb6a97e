#pragma once
// SMS-SUBMIT messages as a modem in PDU mode takes them after AT+CMGS: upper-case
// hex text, two digits per octet, the service-centre field first. Everything here
// is a pure function of its inputs except the concatenation counter, which its
// owner keeps for the life of the process.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <atomic>
#include <vector>

namespace velmo::modem {

// What one part of a concatenated message carries after its 7-octet header
// (the header length octet and the 6-octet concatenation element with a
// 16-bit reference): 152 septets (160 less the header's 8, which it fills
// exactly, so no fill bits) or 66 UCS2 units (132 of the 133 octets left).
constexpr int kGsmPartSeptets = 152;
constexpr int kUcs2PartUnits = 66;
// The header counts the parts of a message in one octet.
constexpr int kMaxConcatParts = 255;
// The longest address the protocol carries: 20 digits fill its 10 octets.
constexpr int kMaxAddressDigits = 20;

struct PduResult {
    QString hex;        // empty: nothing to send
    int tpduLength = 0; // octets without the service-centre field (the AT+CMGS argument)
};

// What the concatenated encoder carries from the first part to the last part of one
// message. The first part resets it; later parts must follow in order.
struct CConcatEncoderState {
    QString text;                 // UCS2: the whole text (a shared copy), sliced part by part
    std::vector<quint8> septets;  // GSM: the whole text's septets, made once at the first part
    bool oneDataBit = false;      // GSM: the last packed octet of the last part holds a single data bit
    int nextUnit = 0;             // where the next slice starts: UTF-16 units (UCS2), septets (GSM)
    int partsDone = 0;       // parts encoded so far for this message
    bool unicode = false;    // the coding the payload was made with
};

// An address the modem layer passes on: an optional leading "+" and 1 to 20
// digits, nothing else (no blanks, no separators). Whoever calls the senders
// or the encoder, a number or service centre outside this rule is refused:
// letters would be packed as nibbles, a long number wraps the length octet,
// and in text mode a quote or Ctrl-Z would end the command it is typed into.
bool IsValidAddress(QStringView number);

// Length, type (145 with a leading "+", else 129) and the digits swapped in
// pairs, padded with "F". Empty gives "00" (no service centre: the SIM's own);
// a number that is not a valid address gives an empty string.
QString EncodeAddress(const QString &number, bool isServiceCentre);

// One septet per UTF-16 unit, or the escape 27 and a septet for the extension
// characters. Characters without an entry give the low seven bits of their code.
std::vector<quint8> ToGsmSeptets(const QString &text);

// The reverse of ToGsmSeptets: the default alphabet and, after an escape,
// the extension table.
QString FromGsmSeptets(const std::vector<quint8> &septets);

// Septets packed least significant bit first; `oneDataBit` is set when the last
// octet holds exactly one data bit.
QString PackSeptets(const std::vector<quint8> &septets, bool *oneDataBit = nullptr);

// Four hex digits per UTF-16 unit, high byte first, no byte-order mark.
QString ToUcs2Hex(QStringView text);

// Every CR LF pair becomes a single LF; lone CRs stay.
QString NormalizeLineBreaks(const QString &text);

// True when some character has no place in the GSM 7-bit default alphabet
// or its extension table.
bool NeedsUnicode(const QString &text);

// The septet of one character: 0-127, or kGsmExtensionMark + its septet for
// an extension character (sent after the escape); -1 when the alphabet has no
// place for it.
constexpr int kGsmExtensionMark = 256;
int GsmSeptetOf(QChar c);

// Where a part that starts at septet `start` ends when it may carry `limit`
// septets: one earlier when the limit would cut an escape from its character.
qsizetype GsmPartEnd(const std::vector<quint8> &septets, qsizetype start, qsizetype limit);

// Where a part that starts at UTF-16 unit `start` ends when it may carry
// `limit` units: one earlier when the limit would cut a surrogate pair.
qsizetype Ucs2PartEnd(QStringView text, qsizetype start, qsizetype limit);

// The parts a concatenated message of `text` takes, each as full as its
// header allows: the very slices EncodeSubmitPduPart makes, counted.
int ConcatPartsNeeded(const QString &text, bool unicode);

// The whole message as one PDU. Empty (nothing to send) when the number or a
// given service centre is not a valid address.
PduResult EncodeSubmitPdu(const QString &text, const QString &number, const QString &serviceCentre,
                          bool unicode, bool flash);

// Part `index` (1-based) of `total`. UCS2 parts carry 66 UTF-16 units, 65 when
// the 66th would split a surrogate pair; GSM parts carry 152 septets, 151 when
// the 152nd is an escape whose character would fall into the next part.
// Gives an empty result (nothing to send) for an index outside 1..total or out
// of order, a total above 255, a part that would carry no text (past the end
// of the text: ConcatPartsNeeded tells how many there are), or an address
// that is not valid. `reference`: the low 16 bits are used.
PduResult EncodeSubmitPduPart(const QString &text, const QString &number, const QString &serviceCentre,
                              bool unicode, bool flash, int total, int index, quint32 reference,
                              CConcatEncoderState &state);

// The process-wide concatenation counter: one step per message, shared by every
// device thread.
class CConcatReference {
public:
    quint32 Next() { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }
    quint32 Current() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<quint32> m_value{0};
};

} // namespace velmo::modem
