#pragma once
// Received messages (SMS-DELIVER, no service-centre field of their own: "00")
// made for the inbox tests, which need many senders and texts. Single GSM
// 7-bit messages (UCS2 when the text needs it), or UCS2 parts with an 8- or
// 16-bit concatenation header.
// The decoders themselves are held to independent PDUs elsewhere.

#include "modem/PduEncoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velmo::test {

struct ReceivedFields {
    QString sender = QStringLiteral("+447700900123");
    QString text;
    bool ucs2 = false;
    int reference = -1; // >= 0: a part of a long message (then UCS2)
    int total = 0;
    int sequence = 0;
    bool sixteenBit = false;
    // Service-centre time, in its own zone: yymmddhhmmss, zone in quarter hours east.
    QString stamp = QStringLiteral("261213103005");
    int zoneQuarters = 8;
};

inline QString SwappedPairs(const QString &digits)
{
    QString out;
    for (int i = 0; i + 1 < digits.size(); i += 2)
        out += QString(digits[i + 1]) + digits[i];
    return out;
}

inline QByteArray DeliverPdu(const ReceivedFields &fields)
{
    const bool concat = fields.reference >= 0;
    const bool ucs2 = fields.ucs2 || concat || modem::NeedsUnicode(fields.text);
    QString header;
    if (concat)
        header = fields.sixteenBit ? QStringLiteral("060804%1%2%3")
                                       .arg(fields.reference, 4, 16, QLatin1Char('0'))
                                       .arg(fields.total, 2, 16, QLatin1Char('0'))
                                       .arg(fields.sequence, 2, 16, QLatin1Char('0'))
                                 : QStringLiteral("050003%1%2%3")
                                       .arg(fields.reference, 2, 16, QLatin1Char('0'))
                                       .arg(fields.total, 2, 16, QLatin1Char('0'))
                                       .arg(fields.sequence, 2, 16, QLatin1Char('0'));
    QString userData;
    int length = 0;
    if (ucs2) {
        userData = header + modem::ToUcs2Hex(fields.text);
        length = int(userData.size() / 2);
    } else {
        const std::vector<quint8> septets = modem::ToGsmSeptets(fields.text);
        userData = modem::PackSeptets(septets);
        length = int(septets.size());
    }
    const int zone = fields.zoneQuarters < 0 ? (-fields.zoneQuarters) | 0x80 : fields.zoneQuarters;
    QString zoneDigits = QStringLiteral("%1").arg(zone & 0x7F, 2, 10, QLatin1Char('0'));
    // The zone is BCD like the rest, swapped, with the sign in bit 3 of the swapped octet.
    int zoneOctet = ((zoneDigits[1].digitValue()) << 4) | zoneDigits[0].digitValue();
    if (fields.zoneQuarters < 0)
        zoneOctet |= 0x08;
    const QString pdu = QStringLiteral("00") + QStringLiteral("%1").arg(concat ? 0x44 : 0x04, 2, 16, QLatin1Char('0'))
        + modem::EncodeAddress(fields.sender, false) + QStringLiteral("00")
        + (ucs2 ? QStringLiteral("08") : QStringLiteral("00")) + SwappedPairs(fields.stamp)
        + QStringLiteral("%1").arg(zoneOctet, 2, 16, QLatin1Char('0')) + QStringLiteral("%1").arg(length, 2, 16, QLatin1Char('0'))
        + userData;
    return pdu.toUpper().toLatin1();
}

} // namespace velmo::test
