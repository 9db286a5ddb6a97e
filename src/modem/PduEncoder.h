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

// What one part of a concatenated message carries after its 7-octet header:
// 152 septets (160 less the header's 8) or 66 UCS2 units (132 of 140 octets).
constexpr int kGsmPartSeptets = 152;
constexpr int kUcs2PartUnits = 66;

struct PduResult {
    QString hex;        // empty: nothing to send
    int tpduLength = 0; // octets without the service-centre field (the AT+CMGS argument)
};

// What the concatenated encoder carries from the first part to the last part of one
// message. The first part resets it; later parts must follow in order.
struct CConcatEncoderState {
    QString payload;              // UCS2: the whole text in hex, encoded once at the first part
    std::vector<quint8> septets;  // GSM: the whole text's septets, made once at the first part
    bool oneDataBit = false;      // GSM: the last packed octet of the last part holds a single data bit
    int nextUnit = 0;             // where the next slice starts: UTF-16 units (UCS2), septets (GSM)
    int partsDone = 0;       // parts encoded so far for this message
    bool unicode = false;    // the coding the payload was made with
};

// Length, type (145 with a leading "+", else 129) and the digits swapped in
// pairs, padded with "F". The number is not checked. Empty gives "00".
QString EncodeAddress(const QString &number, bool isServiceCentre);

// One septet per UTF-16 unit, or the escape 27 and a septet for the extension
// characters. Characters without an entry give the low seven bits of their code.
std::vector<quint8> ToGsmSeptets(const QString &text);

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

// The whole message as one PDU.
PduResult EncodeSubmitPdu(const QString &text, const QString &number, const QString &serviceCentre,
                          bool unicode, bool flash);

// Part `index` (1-based) of `total`. UCS2 parts carry 66 UTF-16 units, 65 when
// the 66th would split a surrogate pair; GSM parts carry 152 septets, 151 when
// the 152nd is an escape whose character would fall into the next part. A part past
// the end of the text carries only the header. Gives an empty result for an index
// outside 1..total or out of order. `reference`: the low 16 bits are used.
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
