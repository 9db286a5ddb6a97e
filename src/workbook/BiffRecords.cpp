/*
 * Reads BIFF8 records from a byte source, and the data of a record that runs on into CONTINUE
 * records. CBiffReader walks records in order through a buffer of at least 64 KiB, reloaded
 * whenever a request falls outside it. A failed read marks it failed until the next Seek.
 * CContinuedReader starts from one record's data and takes each following CONTINUE from the same
 * CBiffReader when its bytes run out, so that reader's position moves with it. Its errors are
 * sticky: once Ok() is false every read yields zero or short text.
 */
#include "workbook/BiffRecords.h"

#include <cstring>

namespace velmo::workbook::detail {
namespace {

constexpr qint64 kBufferSize = 64 * 1024;

} // namespace

double F64At(const QByteArray &data, qsizetype at)
{
    // The low 32-bit word comes first in the stream. The two words rebuild the bits of a
    // little-endian IEEE double, copied byte for byte rather than cast.
    quint64 bits = quint64(U32At(data, at)) | quint64(U32At(data, at + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double RkValue(quint32 rk)
{
    double value;
    // Bit 1 marks an integer and bit 0 a value scaled by 100. For rk 0x0F both are set: 15 >> 2
    // gives 3, and 3 / 100 gives 0.03.
    if (rk & 0x02) {
        // Shifting the signed value keeps the sign of the 30-bit integer held in the top bits.
        value = double(qint32(rk) >> 2); // 30-bit signed integer
    } else {
        // Otherwise the top 30 bits are the high bits of a double whose low 34 bits are zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

CBiffReader::CBiffReader(CByteSource &source) : m_source(source), m_size(source.Size()) {}

void CBiffReader::Seek(qint64 offset)
{
    m_position = offset;
    // Seeking clears a failure, so reading can go on from a known record.
    m_failed = false;
}

bool CBiffReader::Fill(qint64 offset, qint64 count, char *into)
{
    // Written as count > m_size - offset so that a large count cannot overflow a sum. A request
    // past the end of the source fails without reading.
    if (offset < 0 || count > m_size - offset)
        return false;
    if (offset < m_bufferOffset || offset + count > m_bufferOffset + m_buffer.size()) {
        // The chunk covers the whole request and at least 64 KiB, cut at the end of the source.
        // With 100000 bytes and a 4-byte read at 90000, it loads 10000 bytes.
        const qint64 chunk = std::min(std::max(count, kBufferSize), m_size - offset);
        m_buffer.resize(chunk);
        if (!m_source.ReadAt(offset, chunk, m_buffer.data())) {
            // An empty buffer covers no request, so the next Fill reads again.
            m_buffer.clear();
            return false;
        }
        m_bufferOffset = offset;
    }
    std::memcpy(into, m_buffer.constData() + (offset - m_bufferOffset), size_t(count));
    return true;
}

bool CBiffReader::Next(BiffRecord *record)
{
    // A failure stays until Seek. Fewer than 4 bytes left is a plain end, not a failure.
    if (m_failed || m_position + 4 > m_size)
        return false;
    char header[4];
    if (!Fill(m_position, 4, header)) {
        m_failed = true;
        return false;
    }
    const quint16 type = quint16(uchar(header[0]) | uchar(header[1]) << 8);
    const quint16 length = quint16(uchar(header[2]) | uchar(header[3]) << 8);
    record->type = type;
    record->offset = m_position;
    // Lengths are 16-bit, so one record holds at most 65535 data bytes.
    record->data.resize(length);
    if (!Fill(m_position + 4, length, record->data.data())) {
        m_failed = true;
        return false;
    }
    // The position moves only after the whole record is read, so a failed record leaves it at that
    // record's header.
    m_position += 4 + length;
    return true;
}

int CBiffReader::PeekType()
{
    char header[2];
    // Needs a whole header left, like Next, but reads only the type and moves nothing.
    if (m_failed || m_position + 4 > m_size || !Fill(m_position, 2, header))
        return -1;
    return int(uchar(header[0]) | uchar(header[1]) << 8);
}

CContinuedReader::CContinuedReader(CBiffReader &reader, QByteArray first) : m_reader(reader), m_data(std::move(first)) {}

bool CContinuedReader::NextSegment()
{
    // Only a CONTINUE directly after the current data extends it. Any other record is left for the
    // record reader.
    if (m_reader.PeekType() != biff::kContinue)
        return false;
    BiffRecord record;
    if (!m_reader.Next(&record))
        return false;
    m_data = std::move(record.data);
    m_at = 0;
    return true;
}

bool CContinuedReader::AtEnd()
{
    // Empty CONTINUE records are passed over, so AtEnd is true only when no byte is left in any
    // CONTINUE that follows.
    while (m_ok && Remaining() == 0)
        if (!NextSegment())
            return true;
    return !m_ok;
}

quint8 CContinuedReader::U8()
{
    while (m_ok && Remaining() == 0)
        if (!NextSegment())
            m_ok = false;
    // After a failure every read yields 0 and m_ok stays false.
    return m_ok ? quint8(m_data[m_at++]) : 0;
}

quint16 CContinuedReader::U16()
{
    // Separate statements fix the order of the two reads. An expression holding both calls would
    // leave that order unspecified.
    const quint16 low = U8();
    return quint16(low | U8() << 8);
}

quint32 CContinuedReader::U32()
{
    const quint32 low = U16();
    return low | quint32(U16()) << 16;
}

void CContinuedReader::Skip(qint64 count)
{
    // Skipped bytes cross into CONTINUE records with no flag byte, unlike characters.
    while (m_ok && count > 0) {
        if (Remaining() == 0 && !NextSegment()) {
            m_ok = false;
            break;
        }
        const qint64 step = std::min(count, Remaining());
        m_at += step;
        count -= step;
    }
}

QString CContinuedReader::Chars(int count, bool sixteenBit)
{
    QString text(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype filled = 0;
    while (m_ok && filled < count) {
        // A 16-bit character is not taken from a single byte left at the end of a record; the next
        // record is loaded instead.
        if (Remaining() == 0 || (sixteenBit && Remaining() == 1)) {
            // The characters go on in the next record, which says again
            // whether they are 8-bit or 16-bit.
            if (!NextSegment()) {
                m_ok = false;
                break;
            }
            // An empty CONTINUE carries no flag byte: skip it whole.
            if (Remaining() > 0)
                sixteenBit = (quint8(m_data[m_at++]) & 0x01) != 0;
            continue;
        }
        const qint64 width = sixteenBit ? 2 : 1;
        // Takes as many whole characters as are still wanted and fit in this record. With 5 bytes
        // left in 16-bit mode and 10 characters wanted, 2 are taken.
        const qint64 take = std::min<qint64>(count - filled, Remaining() / width);
        const uchar *p = reinterpret_cast<const uchar *>(m_data.constData() + m_at);
        if (sixteenBit) {
            for (qint64 i = 0; i < take; ++i)
                out[filled + i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        } else {
            for (qint64 i = 0; i < take; ++i)
                out[filled + i] = char16_t(p[i]); // 8-bit: the low bytes of UTF-16
        }
        filled += take;
        m_at += take * width;
    }
    // On failure the characters read so far are returned.
    text.truncate(filled);
    return text;
}

QString CContinuedReader::UnicodeString(bool shortCount)
{
    // Fields come in this order: count, flags, the run count when bit 3 is set, the phonetic size
    // when bit 2 is set, then the characters, 4 bytes per run, and the phonetic bytes.
    const int count = shortCount ? U8() : U16();
    const quint8 flags = U8();
    // Only the long form may carry rich-text runs and phonetic data.
    const int runs = (!shortCount && (flags & 0x08)) ? U16() : 0;
    const qint64 extra = (!shortCount && (flags & 0x04)) ? qint64(U32()) : 0;
    if (!m_ok)
        return {};
    QString text = Chars(count, (flags & 0x01) != 0);
    Skip(qint64(runs) * 4);
    Skip(extra);
    return text;
}

} // namespace velmo::workbook::detail
