#include "workbook/BiffWriter.h"

#include "workbook/BiffRecords.h"

#include <algorithm>

namespace velmo::workbook::detail {
namespace {

constexpr qint64 kFileBuffer = 256 * 1024;
// Samples kept for EXTSST before thinning them out.
constexpr size_t kMaxSamples = 8192;
// Buckets of an EXTSST: as the application writes it, and the most one record holds.
constexpr quint32 kPreferredBuckets = 128;
constexpr quint32 kMaxBuckets = (biff::kMaxRecordData - 2) / 8;

bool FitsInByte(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void AppendU16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void AppendU32(QByteArray &out, quint32 value)
{
    AppendU16(out, quint16(value & 0xFFFF));
    AppendU16(out, quint16(value >> 16));
}

} // namespace

CRecordData &CRecordData::U8(quint8 value)
{
    m_bytes.append(char(value));
    return *this;
}

CRecordData &CRecordData::U16(quint16 value)
{
    AppendU16(m_bytes, value);
    return *this;
}

CRecordData &CRecordData::U32(quint32 value)
{
    AppendU32(m_bytes, value);
    return *this;
}

CRecordData &CRecordData::ShortString(const QString &text)
{
    const bool narrow = FitsInByte(text);
    U8(quint8(text.size()));
    U8(narrow ? 0 : 1);
    for (QChar c : text) {
        if (narrow)
            U8(quint8(c.unicode()));
        else
            U16(c.unicode());
    }
    return *this;
}

QByteArray Record(quint16 type, const QByteArray &data)
{
    QByteArray out;
    out.reserve(4 + data.size());
    AppendU16(out, type);
    AppendU16(out, quint16(data.size()));
    out.append(data);
    return out;
}

void CBufferedFile::Write(const char *data, qint64 size)
{
    m_buffer.append(data, size);
    if (m_buffer.size() >= kFileBuffer)
        Flush();
}

bool CBufferedFile::Flush()
{
    if (!m_buffer.isEmpty()) {
        if (m_ok && m_file.write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_written += m_buffer.size();
        m_buffer.clear();
    }
    return m_ok;
}

void CBufferedFile::Patch(qint64 position, const QByteArray &bytes)
{
    if (position >= m_written) {
        m_buffer.replace(position - m_written, bytes.size(), bytes);
        return;
    }
    if (!Flush())
        return;
    if (!m_file.seek(position) || m_file.write(bytes) != bytes.size() || !m_file.seek(m_written))
        m_ok = false;
}

CSstWriter::CSstWriter(CBufferedFile &out) : m_out(out)
{
    m_record.reserve(biff::kMaxRecordData);
    AppendU32(m_record, 0); // total references, patched by Finish()
    AppendU32(m_record, 0); // entries
}

qint64 CSstWriter::Room() const
{
    return biff::kMaxRecordData - m_record.size();
}

void CSstWriter::FlushRecord()
{
    m_out.Write(Record(m_inSst ? biff::kSst : biff::kContinue, m_record));
    m_recordStart = m_out.Position();
    m_record.clear();
    m_inSst = false;
}

quint32 CSstWriter::Add(const QString &text)
{
    const bool narrow = FitsInByte(text);
    const int width = narrow ? 1 : 2;
    // A string's header and first character never part: the reader expects
    // the flag byte only where characters carry on. A first character that
    // is a surrogate pair needs room for both halves.
    const int first = text.isEmpty() ? 0 : (text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1);
    if (Room() < 3 + first * width)
        FlushRecord();

    if (m_count % m_stride == 0) {
        m_samples.push_back({m_recordStart + 4 + m_record.size(), quint16(4 + m_record.size())});
        if (m_samples.size() >= kMaxSamples) {
            // Keep every other sample: the table index only needs a few hundred.
            std::vector<Sample> thinned;
            thinned.reserve(m_samples.size() / 2);
            for (size_t i = 0; i < m_samples.size(); i += 2)
                thinned.push_back(m_samples[i]);
            m_samples.swap(thinned);
            m_stride *= 2;
        }
    }

    AppendU16(m_record, quint16(text.size()));
    m_record.append(char(narrow ? 0 : 1));
    qsizetype done = 0;
    while (done < text.size()) {
        if (Room() < width) {
            FlushRecord();
            m_record.append(char(narrow ? 0 : 1)); // the characters carry on
        }
        qsizetype take = std::min<qsizetype>(text.size() - done, Room() / width);
        const QChar *p = text.constData() + done;
        // A surrogate pair stays in one record: other readers decode each
        // record's characters on their own and refuse half a pair.
        if (done + take < text.size() && p[take - 1].isHighSurrogate()) {
            if (--take == 0) {
                FlushRecord();
                m_record.append(char(narrow ? 0 : 1));
                continue;
            }
        }
        for (qsizetype i = 0; i < take; ++i) {
            const char16_t u = p[i].unicode();
            m_record.append(char(u & 0xFF));
            if (!narrow)
                m_record.append(char(u >> 8));
        }
        done += take;
    }
    return m_count++;
}

bool CSstWriter::Finish()
{
    FlushRecord();
    QByteArray counts;
    AppendU32(counts, m_count);
    AppendU32(counts, m_count);
    m_out.Patch(4, counts); // just after the SST record's header
    return m_out.Flush();
}

QByteArray CSstWriter::ExtSst(qint64 sstOffset) const
{
    // Strings per bucket: a multiple of the sampling stride giving at most
    // the usual number of buckets, or more buckets if the count needs it.
    quint32 perBucket = std::max<quint32>(8, (m_count + kPreferredBuckets - 1) / kPreferredBuckets);
    perBucket = (perBucket + m_stride - 1) / m_stride * m_stride;
    while (perBucket <= 0xFFFF && (m_count + perBucket - 1) / perBucket > kMaxBuckets)
        perBucket += m_stride;
    if (perBucket > 0xFFFF)
        return {};
    CRecordData data;
    data.U16(quint16(perBucket));
    for (quint32 first = 0; first < m_count; first += perBucket) {
        const Sample &sample = m_samples[first / m_stride];
        const qint64 position = sstOffset + sample.position;
        if (position > 0xFFFFFFFFll)
            return {};
        data.U32(quint32(position)).U16(sample.inRecord).U16(0);
    }
    return Record(biff::kExtSst, data.Bytes());
}

} // namespace velmo::workbook::detail
