#pragma once
// Building blocks of the .xls writer: little-endian record data, a buffered
// temporary file that can patch bytes it already wrote, and the shared-string
// table written as it grows (with its CONTINUE records), so memory stays flat
// however many rows an export has.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace velmo::workbook::detail {

class CRecordData {
public:
    CRecordData &U8(quint8 value);
    CRecordData &U16(quint16 value);
    CRecordData &U32(quint32 value);
    // A text with an 8-bit count (sheet and font names), 8-bit characters if
    // they all fit, else 16-bit.
    CRecordData &ShortString(const QString &text);
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Header and data of one record.
QByteArray Record(quint16 type, const QByteArray &data = {});

// Sequential writing to an open file through a buffer, with patches of bytes
// already written. Errors are sticky: check Ok() at the end.
class CBufferedFile {
public:
    explicit CBufferedFile(QFile &file) : m_file(file) {}
    void Write(const char *data, qint64 size);
    void Write(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }
    void Patch(qint64 position, const QByteArray &bytes);
    bool Flush();
    qint64 Position() const { return m_written + m_buffer.size(); }
    bool Ok() const { return m_ok; }

private:
    QFile &m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_ok = true;
};

// The SST record and its CONTINUE records, streamed to `out` from position 0.
// Strings are not merged: every cell gets its own entry, which the format
// allows and which keeps nothing in memory.
class CSstWriter {
public:
    explicit CSstWriter(CBufferedFile &out);
    // The index of the new entry.
    quint32 Add(const QString &text);
    // Writes the last record and the counts; false on a write error.
    bool Finish();
    quint32 Count() const { return m_count; }
    // The EXTSST record (a sampled index into the table) for a table that
    // starts at `sstOffset` in the Workbook stream; empty when it cannot hold one.
    QByteArray ExtSst(qint64 sstOffset) const;

private:
    struct Sample {
        qint64 position; // of the string in the table's bytes
        quint16 inRecord; // of the string from the start of its record
    };
    void FlushRecord();
    void StartContinue();
    qint64 Room() const;

    CBufferedFile &m_out;
    QByteArray m_record; // data of the record being filled
    bool m_inSst = true; // the record being filled is the SST itself
    qint64 m_recordStart = 0;
    quint32 m_count = 0;
    std::vector<Sample> m_samples; // every m_stride-th string
    quint32 m_stride = 8;
};

} // namespace velmo::workbook::detail
