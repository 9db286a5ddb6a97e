#pragma once
// BIFF8 records of an .xls Workbook stream: the record reader and the
// reader of data that runs on into CONTINUE records (shared strings, long
// texts), where a text split across records restarts with a flag byte.

#include "workbook/ByteSource.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace velmo::workbook::detail {

namespace biff {
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kMulBlank = 0x00BE;
constexpr quint16 kRString = 0x00D6;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kBoolErr = 0x0205;
constexpr quint16 kString = 0x0207;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kBof = 0x0809;
// Older BOF records (BIFF2 to BIFF4), only to recognise old files.
constexpr quint16 kBofBiff2 = 0x0009;
constexpr quint16 kBofBiff3 = 0x0209;
constexpr quint16 kBofBiff4 = 0x0409;

constexpr quint16 kVersionBiff8 = 0x0600;
constexpr quint16 kBofGlobals = 0x0005;
constexpr quint16 kBofWorksheet = 0x0010;

constexpr int kMaxRecordData = 8224;
} // namespace biff

inline quint16 U16At(const QByteArray &data, qsizetype at)
{
    return quint16(uchar(data[at]) | uchar(data[at + 1]) << 8);
}
inline quint32 U32At(const QByteArray &data, qsizetype at)
{
    return quint32(U16At(data, at)) | quint32(U16At(data, at + 2)) << 16;
}
double F64At(const QByteArray &data, qsizetype at);

// The value of an RK number (a packed integer or a shortened double, maybe / 100).
double RkValue(quint32 rk);

struct BiffRecord {
    quint16 type = 0;
    QByteArray data;
    qint64 offset = 0; // of the record header in the stream
};

// Records one after another, read through a buffer.
class CBiffReader {
public:
    explicit CBiffReader(CByteSource &source);
    void Seek(qint64 offset);
    qint64 Position() const { return m_position; }
    // False at the end of the stream, or with Failed() when a record runs past it.
    bool Next(BiffRecord *record);
    // The type of the next record, or -1 at the end.
    int PeekType();
    bool Failed() const { return m_failed; }

private:
    bool Fill(qint64 offset, qint64 count, char *into);

    CByteSource &m_source;
    qint64 m_size;
    qint64 m_position = 0;
    bool m_failed = false;
    QByteArray m_buffer;
    qint64 m_bufferOffset = 0;
};

// Data of one record followed by its CONTINUE records, read in order.
class CContinuedReader {
public:
    CContinuedReader(CBiffReader &reader, QByteArray first);
    bool Ok() const { return m_ok; }
    // True when the current record and every CONTINUE after it are used up.
    bool AtEnd();
    quint8 U8();
    quint16 U16();
    quint32 U32();
    void Skip(qint64 count);
    // `count` characters of a text whose characters are 8-bit or 16-bit as
    // `sixteenBit` says; a new record restarts with its own flag byte.
    QString Chars(int count, bool sixteenBit);
    // An XLUnicodeString: 16-bit count, flags, characters (rich text and
    // phonetic data, when flagged, are skipped).
    QString UnicodeString(bool shortCount = false);

private:
    qint64 Remaining() const { return m_data.size() - m_at; }
    bool NextSegment();

    CBiffReader &m_reader;
    QByteArray m_data;
    qsizetype m_at = 0;
    bool m_ok = true;
};

} // namespace velmo::workbook::detail
